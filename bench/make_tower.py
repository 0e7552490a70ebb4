#!/usr/bin/env python3
"""Writes input3.txt of the largest model the capacities allow, the tower of bench_steps.

40 columns of 21 storeys on an 8 x 5 plan (grid 4000 mm, storeys 3500 mm), fixed at their
bases, tied by beams at every seventh floor and struts between the column heads until the
model holds 1000 members; the torsion of each column head is held too, which leaves 5000
free equations. Horizontal loads at the column heads.

usage: make_tower.py DIR static|newmark|newmark_plastic|newmark_ulf [STEPS OUTPUTS]
"""
import os
import sys

PX, PY, LV = 8, 5, 22


def node(cx, cy, level):
    return (cy * PX + cx) * LV + level + 1


def tower(dynamic, nstep, nout, plasticity=1, theory=1):
    nn = PX * PY * LV
    xyz = {}
    for cy in range(PY):
        for cx in range(PX):
            for level in range(LV):
                xyz[node(cx, cy, level)] = (4000.0 * cx, 4000.0 * cy, 3500.0 * level)
    members, refs = [], []

    def add(a, b, ref):
        members.append((a, b))
        refs.append(ref)

    for cy in range(PY):
        for cx in range(PX):
            for level in range(LV - 1):
                add(node(cx, cy, level), node(cx, cy, level + 1),
                    (4000.0 * cx + 1000.0, 4000.0 * cy, 3500.0 * level))
    level = 21
    while level >= 1 and len(members) < 1000:
        for cy in range(PY):
            for cx in range(PX - 1):
                if len(members) < 1000:
                    add(node(cx, cy, level), node(cx + 1, cy, level),
                        (4000.0 * cx, 4000.0 * cy, 3500.0 * level + 1000.0))
        for cy in range(PY - 1):
            for cx in range(PX):
                if len(members) < 1000:
                    add(node(cx, cy, level), node(cx, cy + 1, level),
                        (4000.0 * cx, 4000.0 * cy, 3500.0 * level + 1000.0))
        level -= 7
    for cy in range(PY - 1):
        for cx in range(PX - 1):
            if len(members) < 1000:
                add(node(cx, cy, LV - 1), node(cx + 1, cy + 1, LV - 1),
                    (4000.0 * cx, 4000.0 * cy, 3500.0 * (LV - 1) + 1000.0))
    columns = PX * PY
    lines = ["%d %d %d %d" % (len(members), nn, nstep, nout),
             "1 %d 2 %d 1 %d 2 0 0 0" % (theory, plasticity, dynamic),
             "0.25 0.5 0.01",
             "%d %d" % (1000, columns)]
    for c in range(columns):
        lines.append("%d 98000.0 39200.0 0 0 0 0" % (c * LV + LV))
    lines += ["1", "205800.0 0.3 235.2 2058.0 7.85E-6", "8000.0 2.0E8 6.0E7 1.0E6 1.5E6 5.0E5"]
    fixed = []
    for c in range(columns):
        fixed += [(c * LV + 1, k) for k in range(1, 7)]
        fixed.append((c * LV + LV, 6))
    lines.append(str(len(fixed)))
    lines += ["%d %d" % f for f in fixed]
    for e, (a, b) in enumerate(members, 1):
        lines.append("%d %d %d 1" % (a, b, nn + e))
    for n in range(1, nn + 1):
        lines.append("%d %s %s %s" % ((n,) + xyz[n]))
    for e, r in enumerate(refs, 1):
        lines.append("%d %s %s %s" % ((nn + e,) + r))
    return lines


KINDS = {  # analysis code, steps, outputs, plasticity code, incremental theory code
    "static": (1, 6, 3, 1, 1),
    "newmark": (2, 40, 4, 1, 1),
    "newmark_plastic": (2, 30, 3, 2, 1),
    # the frames follow the members, so the mass is assembled anew at every step
    "newmark_ulf": (2, 40, 4, 1, 2),
}


def main():
    if len(sys.argv) not in (3, 5) or sys.argv[2] not in KINDS:
        sys.exit(__doc__)
    dynamic, nstep, nout, plasticity, theory = KINDS[sys.argv[2]]
    if len(sys.argv) == 5:
        nstep, nout = int(sys.argv[3]), int(sys.argv[4])
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], "input3.txt"), "w") as f:
        f.write("\n".join(tower(dynamic, nstep, nout, plasticity, theory)) + "\n")


if __name__ == "__main__":
    main()
