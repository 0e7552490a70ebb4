#!/usr/bin/env python3
"""Classic benchmarks of geometrically nonlinear and plastic frame analysis, rerun.

Builds each model from the literature as an input3.txt, runs framesolver on it, reads the
results and prints their error against the published or closed-form reference, for 10, 100
and 1000 steps under both incremental theories (T.L.F. and U.L.F.), with finite deformation:

  bend45    the 45-degree bend cantilever under an out-of-plane tip load (Bathe and Bolourchi
            1979; tip position of Simo and Vu-Quoc 1986), 8 and 40 elements
  elastica  a cantilever under a tip load up to PL^2/EI = 10 (Mattiasson 1981), 20 elements,
            and up to PL^2/EI = 1 in 10 elements of four slendernesses; the reference is
            computed here by shooting, and checked against Mattiasson's table
  rollup    a cantilever rolled into a full circle by an end moment 2 pi EI / L, 40 elements
  column    a cantilever column at 0.5 and 0.9 of its Euler load with a small lateral tip load
            (the beam-column amplification of Timoshenko and Gere)
  portal    a fixed-base portal's plastic collapse, elastic-perfectly plastic (mechanism
            method: sway 4 Mp / h, combined 6 Mp / (h + L / 2))
  period    a cantilever's first natural period under Newmark's average acceleration, from a
            suddenly applied tip load (10, 20 and 100 steps a period)
  linear    deformation 1 (infinitesimal) is not a linear analysis: w/L at PL^2/EI = 1 in 1
            step and in 1000

and, in one step each, what a user meets when a model needs what the programs do not do:

  selfweight  a simply supported beam in 6 and 12 elements under its self-weight (lumped at
              the nodes)
  truss       a two-bar truss as structure 1 and 2, and with small I (pin-ended members)
  pointmass   a mass on a column made of short heavy arms, against 2 pi sqrt(M / k)

Units are those of the solver (mm, N, MPa, kg/mm3, s); a model of the literature given in
inches, pounds and psi is entered with the same numbers. Only the Python standard library is
used. The results are read from post.out (the current node coordinates, five digits) and
output.txt (the resultants, four digits).

usage: run_benchmarks.py [FRAMESOLVER] [--only NAME,...] [--steps 10,100,1000]
                         [--jobs N] [--keep DIR] [--verbose]

FRAMESOLVER defaults to build/solver/framesolver of this repository. With --keep every
model's directory (input3.txt and the result files) stays under DIR; --verbose prints the
values behind every error.
"""
import argparse
import concurrent.futures
import functools
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


# ---- Models and runs ------------------------------------------------------------------------

class Model:
    """A model as input3.txt holds it. Nodes are numbered from 1 in the order they are added,
    the reference points after them, one per member."""

    def __init__(self, name):
        self.name = name
        self.nodes = []      # (x, y, z)
        self.members = []    # (node i, node j, reference point (x, y, z), row)
        self.rows = []       # E, nu, sigma_y, Et, rho, A, Ix, Iy, J, Zpx, Zpy
        self.restraints = []
        self.loads = []      # (node, Fx, Fy, Fz, Mx, My, Mz)
        self.steps = 1
        self.outputs = 1
        self.loading_steps = None  # the steps by default
        self.method = 1
        self.theory = 1
        self.deformation = 2
        self.plasticity = 1
        self.mass = 1
        self.analysis = 1
        self.structure = 2
        self.gravity = 0
        self.precision = 0
        self.beta, self.delta, self.dt = 0.25, 0.5, 1.0

    def node(self, x, y, z):
        self.nodes.append((float(x), float(y), float(z)))
        return len(self.nodes)

    def member(self, i, j, ref, row=1):
        self.members.append((i, j, tuple(float(c) for c in ref), row))

    def clamp(self, n):
        self.restraints += [(n, k) for k in range(1, 7)]

    def text(self):
        f = lambda v: repr(float(v))
        nn = len(self.nodes)
        loading = self.steps if self.loading_steps is None else self.loading_steps
        lines = ["%d %d %d %d" % (len(self.members), nn, self.steps, self.outputs),
                 "%d %d %d %d %d %d %d %d 0 %d" % (
                     self.method, self.theory, self.deformation, self.plasticity, self.mass,
                     self.analysis, self.structure, self.gravity, self.precision),
                 "%s %s %s" % (f(self.beta), f(self.delta), f(self.dt)),
                 "%d %d" % (loading, len(self.loads))]
        lines += ["%d %s" % (ld[0], " ".join(f(v) for v in ld[1:])) for ld in self.loads]
        lines.append(str(len(self.rows)))
        lines += [" ".join(f(v) for v in row) for row in self.rows]
        lines.append(str(len(self.restraints)))
        lines.append(" ".join("%d %d" % r for r in self.restraints))
        lines += ["%d %d %d %d" % (i, j, nn + e, row)
                  for e, (i, j, _, row) in enumerate(self.members, 1)]
        lines += ["%d %s %s %s" % ((n,) + tuple(f(c) for c in p))
                  for n, p in enumerate(self.nodes, 1)]
        lines += ["%d %s %s %s" % ((nn + e,) + tuple(f(c) for c in m[2]))
                  for e, m in enumerate(self.members, 1)]
        return "\n".join(lines) + "\n"


class Result:
    """A run: its exit status, its standard error, the stages of post.out (time and the
    current coordinates of every node) and the resultants of the last block of output.txt."""

    def __init__(self, status, diagnostic, stages, resultants, seconds):
        self.status, self.diagnostic, self.seconds = status, diagnostic, seconds
        self.stages, self.resultants = stages, resultants

    def stop_step(self):
        """The step whose solve did not converge, as standard error names it."""
        for line in self.diagnostic.splitlines():
            words = line.split()
            if len(words) > 2 and words[1] == "step":
                return int(words[2].rstrip(","))
        return None


def number(text):
    """A number as the result files write it: D for E, and an exponent beyond 99 without its
    letter (-0.28520+144)."""
    return float(re.sub(r"(?<=\d)([+-]\d{3})$", r"E\1", text.replace("D", "E")))


def read_stages(path):
    """The stages of post.out: a list of (time, {node: (x, y, z)})."""
    stages = []
    try:
        with open(path) as f:
            lines = [ln.rstrip("\r\n") for ln in f]
    except OSError:
        return stages
    i = 0
    while i < len(lines):
        head = lines[i].split()
        if len(head) != 3:
            break
        ne, nn, t = int(head[0]), int(head[1]), float(head[2])
        i += 1 + (ne + 5) // 6
        xyz = {}
        for line in lines[i:i + nn]:
            w = line.split()
            xyz[int(w[0])] = (number(w[1]), number(w[2]), number(w[3]))
        i += nn
        stages.append((t, xyz))
    return stages


def read_last_resultants(path):
    """Mx, My, N, Mt of every element and point in the last result block of output.txt:
    {(element, point): (Mx, My, N, Mt)}."""
    try:
        with open(path, encoding="latin-1") as f:
            text = f.read()
    except OSError:
        return {}
    at = text.rfind("-- Resultant forces --")
    if at < 0:
        return {}
    out = {}
    for line in text[at:].splitlines()[2:]:
        w = line.split()
        if len(w) != 6:
            break
        out[(int(w[0]), int(w[1]))] = tuple(number(v) for v in w[2:])
    return out


def run(framesolver, model, keep):
    if keep:
        work = os.path.join(keep, model.name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    else:
        work = tempfile.mkdtemp(prefix="bench-literature-")
    try:
        with open(os.path.join(work, "input3.txt"), "w") as f:
            f.write(model.text())
        start = time.monotonic()
        p = subprocess.run([framesolver], cwd=work, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, errors="replace")
        seconds = time.monotonic() - start
        return Result(p.returncode, p.stderr, read_stages(os.path.join(work, "post.out")),
                      read_last_resultants(os.path.join(work, "output.txt")), seconds)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def square(E, nu, a, rho=0.0):
    """An elastic material-section row of a solid square of side a (J = 0.1406 a^4). The yield
    stress only has to be above 0: an elastic analysis multiplies the capacities by 1e10, but
    a capacity of 0 would make every loaded point yield."""
    A, I = a * a, a ** 4 / 12.0
    return [E, nu, E / 100.0, 0.0, rho, A, I, I, 0.1406 * a ** 4, a ** 3 / 4.0, a ** 3 / 4.0]


def cantilever(name, L, n, row, ref_offset=(0.0, 100.0, 0.0)):
    """A straight cantilever along X from the origin, clamped at node 1, in n elements; each
    reference point lies ref_offset beside the middle of its element."""
    m = Model(name)
    m.rows = [row]
    for i in range(n + 1):
        m.node(L * i / n, 0, 0)
    for i in range(n):
        dx, dy, dz = ref_offset
        m.member(i + 1, i + 2, (L * (i + 0.5) / n + dx, dy, dz))
    m.clamp(1)
    return m


def pct(value, reference, scale=None):
    return 100.0 * (value - reference) / (scale if scale is not None else reference)


THEORIES = {1: "T.L.F.", 2: "U.L.F."}


# ---- References -----------------------------------------------------------------------------

@functools.lru_cache(maxsize=None)
def elastica(k, n=2000):
    """Tip deflection w/L and shortening u/L of a cantilever under a transverse tip load that
    keeps its direction, k = PL^2/EI: theta'' = -k cos(theta), theta(0) = 0, theta'(1) = 0,
    shot on theta'(0) by bisection with fourth-order Runge-Kutta steps along the member."""

    def shoot(kappa0):
        h = 1.0 / n
        th, om, x, w = 0.0, kappa0, 0.0, 0.0
        f = lambda th, om: (om, -k * math.cos(th), math.cos(th), math.sin(th))
        for _ in range(n):
            a = f(th, om)
            b = f(th + 0.5 * h * a[0], om + 0.5 * h * a[1])
            c = f(th + 0.5 * h * b[0], om + 0.5 * h * b[1])
            d = f(th + h * c[0], om + h * c[1])
            th += h / 6 * (a[0] + 2 * b[0] + 2 * c[0] + d[0])
            om += h / 6 * (a[1] + 2 * b[1] + 2 * c[1] + d[1])
            x += h / 6 * (a[2] + 2 * b[2] + 2 * c[2] + d[2])
            w += h / 6 * (a[3] + 2 * b[3] + 2 * c[3] + d[3])
        return om, x, w

    lo, hi = 0.0, k  # theta'(1) < 0 at theta'(0) = 0 and > 0 at theta'(0) = k
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        if shoot(mid)[0] < 0.0:
            lo = mid
        else:
            hi = mid
    _, x, w = shoot(0.5 * (lo + hi))
    return w, 1.0 - x


# Mattiasson's table: PL^2/EI -> (w/L, u/L).
MATTIASSON = {1: (0.30172, 0.05643), 2: (0.49346, 0.16064), 5: (0.71379, 0.38763),
              10: (0.81061, 0.55500)}


def beam_column_amplification(ratio):
    """Lateral tip deflection of a cantilever column under an axial load ratio * Pcr over that
    without it: 3 (tan u - u) / u^3 with u = L sqrt(P / EI) = (pi / 2) sqrt(ratio)."""
    u = 0.5 * math.pi * math.sqrt(ratio)
    return 3.0 * (math.tan(u) - u) / u ** 3


# ---- Benchmarks: each a model builder and a reader of its rows -------------------------------
# A reader returns a list of (quantity, error in %, what was computed), or None when the run
# gave no result.

BEND45_TIP = (47.23, 15.79, 53.37)  # Simo and Vu-Quoc 1986, at P = 600


def bend45_model(elements, steps, theory, precision=0):
    """The 45-degree bend: an arc of radius 100 in the X-Y plane from the origin, tangent to X,
    centre (0, 100, 0), so that the free end lies at (70.71, 29.29, 0), the undeformed tip of
    the published results; a 1 x 1 square (A = 1, I = 1/12, J = 0.1406), E = 1e7, nu = 0;
    clamped at the origin; a tip load of 600 along +Z. Straight elements between points of
    the arc, each reference point 10 above its element's middle."""
    m = Model("bend45_%d_%s_%d_p%d" % (elements, THEORIES[theory][0], steps, precision))
    m.rows = [square(1e7, 0.0, 1.0)]
    R = 100.0
    for i in range(elements + 1):
        a = math.radians(45.0) * i / elements
        m.node(R * math.sin(a), R * (1.0 - math.cos(a)), 0.0)
    for e in range(elements):
        (x1, y1, _), (x2, y2, _) = m.nodes[e], m.nodes[e + 1]
        m.member(e + 1, e + 2, (0.5 * (x1 + x2), 0.5 * (y1 + y2), 10.0))
    m.clamp(1)
    m.loads = [(elements + 1, 0, 0, 600.0, 0, 0, 0)]
    m.steps, m.theory, m.precision = steps, theory, precision
    return m


def bend45_rows(result, elements):
    if result.status != 0 or not result.stages:
        return None
    tip = result.stages[-1][1][elements + 1]
    moved = math.dist(BEND45_TIP, result.stages[0][1][elements + 1])
    shown = "(%.2f, %.2f, %.2f)" % tip
    return [("%d el.: tip position (off by / displacement)" % elements,
             pct(math.dist(tip, BEND45_TIP), 0.0, moved), shown),
            ("%d el.: tip Z (out of plane)" % elements, pct(tip[2], BEND45_TIP[2]), shown)]


ELASTICA_L = 2000.0


def elastica_model(steps, theory, elements=20, k_max=10.0, deformation=2, outputs=10, a=20.0):
    """A cantilever of 2000 mm along X, an a x a steel square (20 mm: as slender as the
    45-degree bend, L / r = 346); a tip load along -Z growing to PL^2/EI = k_max; a stage at
    every tenth of the load."""
    L = ELASTICA_L
    m = cantilever("elastica_%d_%g_%g_%s_%d_d%d" % (elements, a, k_max, THEORIES[theory][0],
                                                    steps, deformation),
                   L, elements, square(205000.0, 0.3, a))
    EI = 205000.0 * a ** 4 / 12.0
    m.loads = [(elements + 1, 0, 0, -k_max * EI / (L * L), 0, 0, 0)]
    m.steps, m.theory, m.deformation = steps, theory, deformation
    m.outputs = min(outputs, steps)
    return m


def elastica_rows(result, elements, steps, k_max, levels, both=True):
    if result.status != 0 or len(result.stages) < 2:
        return None
    rows = []
    for t, xyz in result.stages[1:]:
        k = k_max * t / steps
        level = next((level for level in levels if abs(k - level) < 1e-9), None)
        if level is None:
            continue
        k = level
        x, _, z = xyz[elements + 1]
        w, u = -z / ELASTICA_L, 1.0 - x / ELASTICA_L
        w_ref, u_ref = elastica(k)
        rows.append(("%d el.: w/L at PL2/EI = %g" % (elements, k), pct(w, w_ref), "%.5f" % w))
        if both:
            rows.append(("%d el.: u/L at PL2/EI = %g" % (elements, k), pct(u, u_ref),
                         "%.5f" % u))
    return rows


ROLLUP_L = 1000.0


def rollup_model(steps, theory, elements=40):
    """A cantilever of 1000 mm along X in 40 elements (10 x 10 mm steel square) under an end
    moment about Y growing to 2 pi EI / L; a stage at half of it and at the whole."""
    L = ROLLUP_L
    m = cantilever("rollup_%s_%d" % (THEORIES[theory][0], steps), L, elements,
                   square(205000.0, 0.3, 10.0), (0.0, 20.0, 0.0))
    EI = 205000.0 * 10.0 ** 4 / 12.0
    m.loads = [(elements + 1, 0, 0, 0, 0, -2.0 * math.pi * EI / L, 0)]
    m.steps, m.theory, m.outputs = steps, theory, 2
    return m


def rollup_rows(result, elements, steps):
    if result.status != 0 or len(result.stages) < 2:
        return None
    L = ROLLUP_L
    rows = []
    for t, xyz in result.stages[1:]:
        lam = t / steps
        # A moment lam 2 pi EI / L bends the member into an arc of radius L / (2 pi lam).
        R = L / (2.0 * math.pi * lam)
        ref = (R * math.sin(L / R), 0.0, R * (1.0 - math.cos(L / R)))
        tip = xyz[elements + 1]
        rows.append(("%d el.: tip off its place / L at %g of M" % (elements, lam),
                     pct(math.dist(tip, ref), 0.0, L), "(%.2f, %.2f, %.2f)" % tip))
    return rows


COLUMN_L = 3000.0
COLUMN_EI = 205000.0 * 50.0 ** 4 / 12.0


def column_model(steps, theory, ratio, elements):
    """A cantilever column of 3000 mm along Z, a 50 x 50 mm steel square, clamped at its base;
    an axial load ratio * pi^2 EI / (4 L^2) and a lateral load of 1/1000 of it at the top,
    applied together in equal increments over all the steps."""
    L = COLUMN_L
    m = Model("column_%d_%g_%s_%d" % (elements, ratio, THEORIES[theory][0], steps))
    m.rows = [square(205000.0, 0.3, 50.0)]
    for i in range(elements + 1):
        m.node(0, 0, L * i / elements)
    for i in range(elements):
        m.member(i + 1, i + 2, (0.0, 100.0, L * (i + 0.5) / elements))
    m.clamp(1)
    P = ratio * math.pi ** 2 * COLUMN_EI / (4.0 * L * L)
    m.loads = [(elements + 1, P / 1000.0, 0, -P, 0, 0, 0)]
    m.steps, m.theory = steps, theory
    return m


def column_rows(result, elements, ratio):
    if result.status != 0 or not result.stages:
        return None
    L = COLUMN_L
    P = ratio * math.pi ** 2 * COLUMN_EI / (4.0 * L * L)
    linear = (P / 1000.0) * L ** 3 / (3.0 * COLUMN_EI)
    amp = result.stages[-1][1][elements + 1][0] / linear
    ref = beam_column_amplification(ratio)
    return [("%d el.: P = %.1f Pcr, amplification (exact %.4f)" % (elements, ratio, ref),
             pct(amp, ref), "%.4f" % amp)]


# The section of the examples: Mp = Zpx sigma_y = 1.2737e8 N mm; Et = 0.
PORTAL_ROW = [205000.0, 0.3, 235.0, 0.0, 7.85e-6, 4678.0, 7.21e7, 5.08e6, 1.15e5, 5.42e5,
              1.04e5]
MP = 5.42e5 * 235.0
PORTAL_H, PORTAL_L = 3000.0, 6000.0
PORTAL_OVERLOAD = 1.5


def portal_collapse(vertical):
    """The collapse load of the mechanism method: the horizontal load H at beam level, and with
    a vertical load V = H at mid-span the least of sway (4 Mp / h), beam (8 Mp / L) and
    combined (6 Mp / (h + L / 2)) mechanisms."""
    sway = 4.0 * MP / PORTAL_H
    if not vertical:
        return sway
    return min(sway, 8.0 * MP / PORTAL_L, 6.0 * MP / (PORTAL_H + PORTAL_L / 2.0))


def portal_model(steps, theory, mesh, method, vertical):
    """A fixed-base portal, columns 3 m high, beam 6 m wide, in the X-Z plane and held out of
    it, elastic-perfectly plastic, deformation 1; a horizontal load at the top of the left
    column growing in equal steps to 1.5 times the collapse load of the mechanism method, and
    with `vertical` as much again downwards at mid-span. mesh 'two': two elements per member;
    'ends': 100 mm elements at every member end and on both sides of mid-span."""
    H, L = PORTAL_H, PORTAL_L
    m = Model("portal_%s_m%d_%s_%s_%d" % (mesh, method, "hv" if vertical else "h",
                                          THEORIES[theory][0], steps))
    m.rows = [PORTAL_ROW]

    def stations(length, mid):
        if mesh == "two":
            return [0.0, 0.5, 1.0]
        e = 100.0 / length
        return [0.0, e, 0.5 - e, 0.5, 0.5 + e, 1.0 - e, 1.0] if mid else [0.0, e, 1.0 - e, 1.0]

    def line(a, b, mid, first=None):
        nodes = [first if first else m.node(*a)]
        for s in stations(math.dist(a, b), mid)[1:]:
            nodes.append(m.node(*(a[c] + s * (b[c] - a[c]) for c in range(3))))
        for i, j in zip(nodes, nodes[1:]):
            p, q = m.nodes[i - 1], m.nodes[j - 1]
            m.member(i, j, (0.5 * (p[0] + q[0]), 1000.0, 0.5 * (p[2] + q[2])))
        return nodes

    left = line((0, 0, 0), (0, 0, H), False)
    beam = line((0, 0, H), (L, 0, H), True, left[-1])
    right = line((L, 0, H), (L, 0, 0), False, beam[-1])
    m.clamp(left[0])
    m.clamp(right[-1])
    for n in range(1, len(m.nodes) + 1):
        if n not in (left[0], right[-1]):
            m.restraints += [(n, 2), (n, 4), (n, 6)]
    F = PORTAL_OVERLOAD * portal_collapse(vertical)
    m.loads = [(left[-1], F, 0, 0, 0, 0, 0)]
    if vertical:
        m.loads.append((beam[len(beam) // 2], 0, 0, -F, 0, 0, 0))
    m.steps, m.outputs, m.theory, m.method = steps, steps, theory, method
    m.plasticity, m.deformation, m.precision = 2, 1, 1
    m.top = left[-1]
    return m


def portal_rows(result, model, steps, vertical):
    """The load at which the sway runs away: the first step whose sway increment is more than
    100 times that of the first loaded step, or the step whose solve did not converge."""
    collapse = portal_collapse(vertical)
    per_step = PORTAL_OVERLOAD * collapse / steps
    sway = [xyz[model.top][0] for _, xyz in result.stages]
    at = None
    if len(sway) > 1:
        first = sway[1] - sway[0]
        at = next((s for s in range(2, len(sway)) if sway[s] - sway[s - 1] > 100.0 * first),
                  None)
    how = "sway ran away"
    if at is None and result.status != 0:
        at, how = result.stop_step(), "solve stopped"
    what = "H and V = H: combined mechanism" if vertical else "H alone: sway mechanism"
    if at is None:
        return [(what, None, "no collapse up to %.1f times" % PORTAL_OVERLOAD)]
    load = at * per_step
    return [(what, pct(load, collapse), "%.1f kN of %.1f, step %d: %s"
             % (load / 1000.0, collapse / 1000.0, at, how))]


PERIOD = dict(L=2000.0, a=50.0, rho=7.85e-6, E=205000.0, elements=10, load=100.0)


def period_reference():
    """T1 = 2 pi / 1.8751^2 sqrt(rho A L^4 / EI); with rho in kg/mm3 and E in MPa,
    rho A L^4 / EI is in units of 1e-3 s^2."""
    L, a, rho, E = PERIOD["L"], PERIOD["a"], PERIOD["rho"], PERIOD["E"]
    A, I = a * a, a ** 4 / 12.0
    return 2.0 * math.pi / 1.8751040687 ** 2 * math.sqrt(rho * A * L ** 4 / (E * I) * 1e-3)


def period_model(steps_per_period, theory, mass, periods=10):
    """A steel cantilever of 2000 mm in 10 elements, 50 x 50 mm square; a tip load of 100 N
    applied whole at step 1 and held; Newmark beta = 1/4, delta = 1/2, deformation 1, over
    10 periods."""
    m = cantilever("period_%d_m%d_%s" % (steps_per_period, mass, THEORIES[theory][0]),
                   PERIOD["L"], PERIOD["elements"],
                   square(PERIOD["E"], 0.3, PERIOD["a"], rho=PERIOD["rho"]))
    m.dt = period_reference() / steps_per_period
    m.steps = m.outputs = steps_per_period * periods
    m.loading_steps = 1
    m.loads = [(PERIOD["elements"] + 1, 0, 0, -PERIOD["load"], 0, 0, 0)]
    m.analysis, m.mass, m.theory, m.deformation = 2, mass, theory, 1
    return m


def tip_period(result, node, w_static):
    """The mean time between the tip's downward passes through its static position."""
    t = [s[0] for s in result.stages]
    z = [s[1][node][2] for s in result.stages]
    cross = [t[i - 1] + (w_static - z[i - 1]) / (z[i] - z[i - 1]) * (t[i] - t[i - 1])
             for i in range(1, len(z)) if z[i - 1] > w_static >= z[i]]
    return (cross[-1] - cross[0]) / (len(cross) - 1) if len(cross) > 1 else None


def period_rows(result, mass):
    if result.status != 0 or len(result.stages) < 3:
        return None
    L, a, E = PERIOD["L"], PERIOD["a"], PERIOD["E"]
    w_static = -PERIOD["load"] * L ** 3 / (3.0 * E * a ** 4 / 12.0)
    T = tip_period(result, PERIOD["elements"] + 1, w_static)
    if T is None:
        return None
    ref = period_reference()
    # Nothing damps the swing: its largest deflection in the first and in the last period.
    z = [s[1][PERIOD["elements"] + 1][2] for s in result.stages]
    per = (len(z) - 1) // 10
    first, last = min(z[:per + 1]) / w_static, min(z[-per:]) / w_static
    return [("%s mass: period (%.5f s)" % ("consistent" if mass == 1 else "lumped", ref),
             pct(T, ref), "%.5f s; peaks %.3f and %.3f times static in the first and the"
             " last period" % (T, first, last))]


def linear_rows(result):
    if result.status != 0 or len(result.stages) < 2:
        return None
    w = -result.stages[-1][1][21][2] / ELASTICA_L
    return [("w/L at PL2/EI = 1 against 1/3 (20 el.)", pct(w, 1.0 / 3.0),
             "%.4f" % w)]


# ---- What the programs do not do, each measured in one run -----------------------------------

def selfweight_case(n):
    """A simply supported steel beam of 6 m in n elements (the section of the examples) under
    its self-weight, gravity 1: step 0 alone. Reference 5 q L^4 / (384 E I), q = rho A g with
    g = 9.8 m/s2."""
    L = 6000.0
    m = cantilever("selfweight_%d" % n, L, n, PORTAL_ROW[:3] + [2050.0] + PORTAL_ROW[4:])
    m.restraints = [(1, k) for k in (1, 2, 3, 4, 6)] + [(n + 1, k) for k in (2, 3, 4, 6)]
    m.steps, m.gravity, m.deformation = 0, 1, 1
    q = 7.85e-6 * 4678.0 * 9.8  # N/mm

    def rows(result):
        if result.status != 0 or not result.stages:
            return None
        w = -result.stages[-1][1][n // 2 + 1][2]
        ref = 5.0 * q * L ** 4 / (384.0 * 205000.0 * 7.21e7)
        return [("%d el.: mid-span deflection against 5qL^4/384EI" % n, pct(w, ref),
                 "%.4f mm of %.4f" % (w, ref))]
    return m, rows


def truss_case(structure, I, steps):
    """Two bars of 2500 mm from pinned supports 3000 mm apart to an apex 2000 mm up, 49 kN
    down at the apex over `steps` steps; A = 4678 mm2 and I as given; the apex joint rigid
    (the elements share its rotations). Reference: the bar force of the pin-jointed truss,
    -P / (2 sin a) = -30625 N."""
    m = Model("truss_s%d_I%g_%d" % (structure, I, steps))
    m.rows = [[205000.0, 0.3, 235.0, 2050.0, 0.0, 4678.0, I, I, 1.15e5, 5.42e5, 5.42e5]]
    a, b, c = m.node(0, 0, 0), m.node(3000, 0, 0), m.node(1500, 0, 2000)
    m.member(a, c, (0, 800, 0))
    m.member(b, c, (3000, 800, 0))
    m.restraints = [(n, k) for n in (a, b) for k in (1, 2, 3, 4, 6)] + [(c, 2)]
    m.loads = [(c, 0, 0, -49000.0, 0, 0, 0)]
    m.structure, m.deformation, m.steps = structure, 1, steps

    def rows(result):
        if result.status != 0 or not result.resultants:
            return None
        N = result.resultants[(1, 1)][2]
        M = max(abs(v[0]) for v in result.resultants.values())
        ref = -49000.0 / (2.0 * 0.8)
        return [("structure %d, I = %g mm4, %d step%s: bar force" % (
                    structure, I, steps, "s" if steps > 1 else ""), pct(N, ref),
                 "%.0f N, largest printed moment %.4g N mm" % (N, M))]
    return m, rows


def pointmass_case(arm):
    """A column of 3000 mm (the section of the examples, nearly massless) with a mass of 1000
    kg at its top, made of four arms of `arm` mm in X and Y, swaying in X. Reference:
    2 pi sqrt(M / k) with k = 3 E I / L^3 (I about the axis of the sway)."""
    L, M, n = 3000.0, 1000.0, 6
    m = Model("pointmass_%g" % arm)
    light = [205000.0, 0.3, 235.0, 2050.0, 1e-12, 4678.0, 7.21e7, 5.08e6, 1.15e5, 5.42e5,
             1.04e5]
    area = 100.0
    heavy = [205000.0, 0.3, 235.0, 2050.0, M / 4.0 / (area * arm), area, 1e6, 1e6, 1e6, 1e5,
             1e5]
    m.rows = [light, heavy]
    for i in range(n + 1):
        m.node(0, 0, L * i / n)
    for i in range(n):
        m.member(i + 1, i + 2, (0, 1000.0, L * (i + 0.5) / n), 1)
    top = n + 1
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tip = m.node(dx * arm, dy * arm, L)
        m.member(top, tip, (0.5 * dx * arm, 0.5 * dy * arm, L + 1000.0), 2)
    m.clamp(1)
    k = 3.0 * 205000.0 * 7.21e7 / L ** 3  # N/mm, local axis 1 along Y: bending in X uses Ix
    T = 2.0 * math.pi * math.sqrt(M / k * 1e-3)  # kg / (N/mm) in units of 1e-3 s^2
    m.analysis, m.deformation, m.mass = 2, 1, 1
    m.dt = T / 100.0
    m.steps = m.outputs = 1000
    m.loading_steps = 1
    m.loads = [(top, 1000.0, 0, 0, 0, 0, 0)]

    def rows(result):
        if result.status != 0 or len(result.stages) < 3:
            return None
        t = [s[0] for s in result.stages]
        x = [s[1][top][0] for s in result.stages]
        static = 1000.0 / k
        cross = [t[i - 1] + (static - x[i - 1]) / (x[i] - x[i - 1]) * (t[i] - t[i - 1])
                 for i in range(1, len(x)) if x[i - 1] < static <= x[i]]
        Tm = (cross[-1] - cross[0]) / (len(cross) - 1)
        return [("arms of %g mm: period against 2 pi sqrt(M/k)" % arm, pct(Tm, T),
                 "%.5f s of %.5f" % (Tm, T))]
    return m, rows


# ---- The tables -----------------------------------------------------------------------------

class Case:
    def __init__(self, bench, variant, column, model, reader):
        self.bench, self.variant, self.column = bench, variant, column
        self.model, self.reader = model, reader


def benchmark_cases(steps_list, only):
    out = []
    want = lambda name: not only or name in only
    for theory in (1, 2):
        th = THEORIES[theory]
        for steps in steps_list:
            col = (th, "%d" % steps)
            if want("bend45"):
                for el in (8, 40):
                    out.append(Case("bend45", "", col, bend45_model(el, steps, theory),
                                    lambda r, el=el: bend45_rows(r, el)))
            if want("elastica"):
                out.append(Case("elastica", "to PL2/EI = 10", col,
                                elastica_model(steps, theory),
                                lambda r, s=steps: elastica_rows(r, 20, s, 10.0, (1, 2, 5, 10))))
                # The element's slenderness: its length over the radius of gyration.
                for a in (10.0, 20.0, 50.0, 100.0):
                    variant = "to PL2/EI = 1, 10 el., %g mm square: element L/r = %.0f" % (
                        a, 200.0 * math.sqrt(12.0) / a)
                    out.append(Case("elastica", variant, col,
                                    elastica_model(steps, theory, elements=10, k_max=1.0, a=a),
                                    lambda r, s=steps: elastica_rows(r, 10, s, 1.0,
                                                                     (0.1, 0.3, 1.0), both=False)))
            if want("rollup"):
                out.append(Case("rollup", "", col, rollup_model(steps, theory),
                                lambda r, s=steps: rollup_rows(r, 40, s)))
            if want("column"):
                for el in (10, 20):
                    for ratio in (0.5, 0.9):
                        out.append(Case("column", "", col, column_model(steps, theory, ratio, el),
                                        lambda r, q=ratio, el=el: column_rows(r, el, q)))
            if want("portal"):
                for mesh, method in (("two", 1), ("ends", 1), ("two", 2)):
                    variant = "%s, method %d" % (
                        "two elements a member" if mesh == "two" else "100 mm end elements",
                        method)
                    for vertical in (False, True):
                        m = portal_model(steps, theory, mesh, method, vertical)
                        out.append(Case("portal", variant, col, m,
                                        lambda r, m=m, s=steps, v=vertical:
                                        portal_rows(r, m, s, v)))
        if want("period"):
            for spp in (10, 20, 100):
                for mass in (1, 2):
                    out.append(Case("period", "", (th, "T/%d" % spp),
                                    period_model(spp, theory, mass),
                                    lambda r, mass=mass: period_rows(r, mass)))
        if want("linear"):
            for steps in (1, 1000):
                out.append(Case("linear", "", (th, "%d" % steps),
                                elastica_model(steps, theory, k_max=1.0, deformation=1,
                                               outputs=1),
                                linear_rows))
    return out


def limit_cases(only):
    out = []
    if not only or "selfweight" in only:
        for n in (6, 12):
            out.append(Case("selfweight", "", None, *selfweight_case(n)))
    if not only or "truss" in only:
        for structure, I, steps in ((1, 7.21e7, 1), (2, 7.21e7, 1), (1, 7.21e7, 10),
                                    (1, 7.21e7 / 1e4, 1)):
            out.append(Case("truss", "", None, *truss_case(structure, I, steps)))
    if not only or "pointmass" in only:
        for arm in (50.0, 200.0, 1000.0):
            out.append(Case("pointmass", "", None, *pointmass_case(arm)))
    return out


TITLES = {
    "bend45": "45-degree bend, tip load 600, published tip (47.23, 15.79, 53.37)",
    "elastica": "elastica: cantilever under a tip load (Mattiasson)",
    "rollup": "cantilever rolled into a circle by an end moment 2 pi EI / L",
    "column": "cantilever column with a lateral load of P / 1000 at the top",
    "portal": "portal collapse load (runaway of the sway) against the mechanism method",
    "period": "first period of a cantilever, Newmark, suddenly applied tip load",
    "linear": "deformation 1 is not a linear analysis",
}


def print_tables(cases, results, verbose):
    benches = []
    for c in cases:
        if c.bench not in benches:
            benches.append(c.bench)
    for bench in benches:
        mine = [(c, r) for c, r in zip(cases, results) if c.bench == bench]
        columns = []
        for c, _ in mine:
            if c.column not in columns:
                columns.append(c.column)
        print("\n== %s: error in %%" % TITLES[bench])
        header = "  %-50s" % "" + "".join("%9s" % ("%s %s" % (th[0], s)) for th, s in columns)
        print(header)
        table = {}   # (variant, quantity) -> {column: text}
        order = []
        stops = []
        for c, r in mine:
            rows = c.reader(r) or []
            if r.status != 0:
                stops.append("%s at step %s" % (c.model.name, r.stop_step()))
            if not rows:
                rows = [("(no result)", None, None)]
            for quantity, err, shown in rows:
                if quantity == "(no result)" and any(k[0] == c.variant for k in order):
                    continue
                key = (c.variant, quantity)
                if key not in table:
                    table[key] = {}
                    order.append(key)
                text = "%+.2f" % err if err is not None else "stop"
                # A collapse found by a stopped solve, not by the sway running away.
                if bench == "portal" and r.status != 0 and shown and "stop" in shown:
                    text += "*"
                table[key][c.column] = text
                if verbose and shown:
                    print("    %s %s %s %s: %s" % (c.variant, quantity, c.column[0],
                                                  c.column[1], shown))
        # A variant of which some runs gave results needs no row for the others.
        order = [k for k in order if k[1] != "(no result)" or
                 not any(o[0] == k[0] and o[1] != "(no result)" for o in order)]
        variant = None
        for key in order:
            if key[0] != variant and key[0]:
                print("  %s" % key[0])
            variant = key[0]
            print("  %-50s" % ((" " if key[0] else "") + key[1])[:50] +
                  "".join("%9s" % table[key].get(col, "stop") for col in columns))
        if bench == "portal":
            print("  *: the collapse is the step whose solve stopped")
        elif stops:
            print("  runs that stopped: " + "; ".join(stops))


def print_limits(cases, results):
    print("\n== what the programs do not do, one run each: error in %")
    for c, r in zip(cases, results):
        rows = c.reader(r)
        if rows is None:
            print("  %-10s no result (status %d)" % (c.bench, r.status))
            continue
        for quantity, err, shown in rows:
            print("  %-10s %-50s %+7.2f   %s" % (c.bench, quantity, err, shown))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("framesolver", nargs="?",
                        default=os.path.join(REPO, "build", "solver", "framesolver"))
    parser.add_argument("--only", default="", help="comma-separated benchmark names")
    parser.add_argument("--steps", default="10,100,1000")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", default="", help="keep every model's directory here")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    framesolver = os.path.abspath(args.framesolver)
    if not os.access(framesolver, os.X_OK):
        sys.exit("%s: no such program (build it, or name it as the first argument)" % framesolver)
    only = set(filter(None, args.only.split(",")))
    steps_list = [int(s) for s in args.steps.split(",")]
    keep = os.path.abspath(args.keep) if args.keep else ""

    if not only or "elastica" in only:
        print("The elastica by shooting, against Mattiasson's table (w/L, u/L):")
        for k, (w_ref, u_ref) in sorted(MATTIASSON.items()):
            w, u = elastica(float(k))
            print("  PL2/EI = %2d: %.5f %.5f   table %.5f %.5f" % (k, w, u, w_ref, u_ref))

    bench = benchmark_cases(steps_list, only)
    limits = limit_cases(only)
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda c: run(framesolver, c.model, keep), bench + limits))
    if bench:
        print("\nColumns: theory (T.L.F., U.L.F.) and steps (for the period: steps a period).")
        print_tables(bench, results[:len(bench)], args.verbose)
    if limits:
        print_limits(limits, results[len(bench):])
    print("\n%d runs in %.1f s" % (len(bench) + len(limits), time.monotonic() - start))


if __name__ == "__main__":
    main()
