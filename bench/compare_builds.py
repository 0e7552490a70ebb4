#!/usr/bin/env python3
"""Times two builds of the solver against each other on the largest model, in one run.

Each round runs both builds in turn (the order swaps every round): bench_steps of each
(time per CG iteration, per static step and per Newmark step), then whole framesolver runs
on the tower: static, Newmark, and Newmark under the updated Lagrangian formulation (whose
mass is assembled at every step). Prints the median and the minimum of every figure and the
median of the ratios taken round by round (old / new: above 1 means the new build is faster),
so that a drift of the machine's speed during the run cancels out. With --callgrind, the
instructions of one whole run of each build on each tower follow: a count that the load of
the machine does not move.

usage: compare_builds.py OLD NEW [--rounds N] [--callgrind]
  OLD, NEW: build directories (holding solver/framesolver and bench/bench_steps), or for
  OLD a git revision of this repository, which is then built in a temporary directory.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def build_revision(rev, where):
    src = os.path.join(where, "src")
    os.makedirs(src)
    top = subprocess.run(["git", "-C", HERE, "rev-parse", "--show-toplevel"], check=True,
                         capture_output=True, text=True).stdout.strip()
    archive = subprocess.run(["git", "-C", top, "archive", rev], check=True,
                             capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", src], input=archive, check=True)
    build = os.path.join(where, "build")
    subprocess.run(["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DBUILD_VIEWER=OFF", "-DBUILD_TESTING=OFF"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j8", "--target", "framesolver", "bench_steps"],
                   check=True, stdout=subprocess.DEVNULL)
    return build


def bench_figures(build):
    """Per-iteration and per-step times in microseconds from one bench_steps run."""
    out = subprocess.run([os.path.join(build, "bench", "bench_steps"), "--benchmark_format=json",
                          "--benchmark_filter=^(steps|cg_iterations)/",
                          "--benchmark_min_time=0.5"], check=True, capture_output=True,
                         text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["name"]
        if name.startswith("cg_iterations/") and "iter/s" in b:
            figures["CG iteration, " + name.split("/")[1]] = 1e6 / b["iter/s"]
        elif name.startswith("steps/") and "steps/s" in b:
            figures["step in process, " + name.split("/")[1]] = 1e6 / b["steps/s"]
    return figures


def whole_run(build, model_dir, work):
    """Wall time of one framesolver run in a fresh directory, in microseconds."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(os.path.join(model_dir, "input3.txt"), work)
    start = time.perf_counter()
    subprocess.run([os.path.join(build, "solver", "framesolver")], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1e6


def instructions(build, model_dir, work):
    """Instructions of one framesolver run in a fresh directory, counted by callgrind."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(os.path.join(model_dir, "input3.txt"), work)
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=counts.out",
                    os.path.join(build, "solver", "framesolver")], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(work, "counts.out")) as f:
        for line in f:
            if line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError("callgrind wrote no summary")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args()

    tmp = tempfile.mkdtemp(prefix="compare_builds_")
    try:
        old = args.old
        if not os.path.isdir(old):
            old = build_revision(old, tmp)
        models = {}
        for kind in ("static", "newmark", "newmark_ulf"):
            models[kind] = os.path.join(tmp, "tower_" + kind)
            subprocess.run([sys.executable, os.path.join(HERE, "make_tower.py"), models[kind],
                            kind], check=True)
        # passes of the step loop, step 0 included
        steps = {"static": 7, "newmark": 41, "newmark_ulf": 41}

        samples = {"old": {}, "new": {}}
        builds = {"old": os.path.abspath(old), "new": os.path.abspath(args.new)}
        for r in range(args.rounds):
            order = ("old", "new") if r % 2 == 0 else ("new", "old")
            for which in order:
                figures = bench_figures(builds[which])
                for kind, model in models.items():
                    t = whole_run(builds[which], model, os.path.join(tmp, "run"))
                    figures["whole run per step, " + kind] = t / steps[kind]
                for key, value in figures.items():
                    samples[which].setdefault(key, []).append(value)
            print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)

        print("%-36s %21s %21s %10s" % ("microseconds", "old: median, min", "new: median, min",
                                         "old/new"))
        for key in samples["new"]:
            if key not in samples["old"]:
                continue
            o, n = samples["old"][key], samples["new"][key]
            ratio = statistics.median(a / b for a, b in zip(o, n))
            print("%-36s %10.1f %10.1f %10.1f %10.1f %10.2f" % (
                key, statistics.median(o), min(o), statistics.median(n), min(n), ratio))
        if args.callgrind:
            print("%-36s %21s %21s %10s" % ("instructions, whole run", "old", "new", "old/new"))
            for kind, model in models.items():
                o, n = (instructions(builds[w], model, os.path.join(tmp, "run"))
                        for w in ("old", "new"))
                print("%-36s %21d %21d %10.2f" % (kind, o, n, o / n))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
