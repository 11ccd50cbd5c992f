"""Ratios between two measurements of bench_written.py's cases, taken in pairs of fresh processes
in turn, so that a shared machine's drift falls on both sides of each ratio alike:

    PYTHONPATH=$PWD/build/dev/python_pkg /work/benchenv/bin/python bench/compile/paired_figures.py \
        --compare detection --cases 'objective.*' --sizes 100000 --coefs float --pairs 5

- `detection`: the process's first compile with the default detection over the first compile
  without it (each side a fresh process that builds the model and compiles it once);
- `peers`: our build and first compile (detection on) over PuLP's and over Pyomo's build;
- `add`: a case's build and first compile over objective.add's at the same size and coefficients
  (`--detection off` for the compile without detection);
- `scale`: a case's build and first compile per term at the largest size over the smallest
  (`--sizes 10000,1000000`).

Each line gives the median of the pairs' ratios, their least and greatest, and whether the
median is within `--bound`. The order of the two sides is swapped from pair to pair.

With `--callgrind` (not for `peers`) each side counts instructions instead, under valgrind's
callgrind with the instrumentation switched on only around what is measured (the compile for
`detection`, the build and the compile for the others): the import and, for `detection`, the build
run uninstrumented, so that a 10^5-term side takes seconds, not minutes. The counts take in every
thread's instructions but not the kernel's (the page faults of a first compile); one pair is
enough, since they hardly move from run to run.
"""

import argparse
import fnmatch
import gc
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_written  # noqa: E402  (the cases and the peers' builders)

DEFAULT_BOUNDS = {"detection": 1.5, "peers": 0.5, "add": 3.0, "scale": 1.5}

# Switches callgrind's instrumentation on and off from Python, through ctypes: the client
# requests are inline machine code that only C can issue.
MARKS_SOURCE = """
#include <valgrind/callgrind.h>
void marks_start(void) { CALLGRIND_ZERO_STATS; CALLGRIND_START_INSTRUMENTATION; }
void marks_stop(void) { CALLGRIND_STOP_INSTRUMENTATION; }
"""


def build_marks(folder):
    source = os.path.join(folder, "marks.c")
    library = os.path.join(folder, "marks.so")
    with open(source, "w") as out:
        out.write(MARKS_SOURCE)
    subprocess.run(["cc", "-O1", "-shared", "-fPIC", "-o", library, source], check=True)
    return library


class Marks:
    """Around what a callgrind child measures; does nothing in a timed child."""

    def __init__(self, span):
        import ctypes

        library = os.environ.get("AUDIT_MARKS")
        self.lib = ctypes.CDLL(library) if library else None
        self.span = os.environ.get("AUDIT_SPAN") if library else None
        self.measured = span

    def __enter__(self):
        if self.lib and self.span == self.measured:
            self.lib.marks_start()

    def __exit__(self, *exc):
        if self.lib and self.span == self.measured:
            self.lib.marks_stop()


def child_ours(case, n, k, detection):
    """One build and the process's first compile of it."""
    import ommx.v1

    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    build = bench_written.CASES[case][0]
    gc.collect()
    with Marks("total"):
        start = time.perf_counter()
        start_cpu = time.process_time()
        p, data = build(n, k)
        built = time.perf_counter()
        cpu = time.process_time()
        user = resource.getrusage(resource.RUSAGE_SELF).ru_utime
        with Marks("compile"):
            p.eval(data, constraint_detection=detection)
        done = time.perf_counter()
    end_cpu = time.process_time()
    end_user = resource.getrusage(resource.RUSAGE_SELF).ru_utime
    return {"build": built - start, "first": done - built, "first_cpu": end_cpu - cpu,
            "first_user": end_user - user, "total_cpu": end_cpu - start_cpu}


def child_peer(case, peer, n, k):
    builder = bench_written.CASES[case][1 if peer == "pulp" else 2]
    gc.collect()
    start = time.perf_counter()
    model = builder(n, k)
    elapsed = time.perf_counter() - start
    del model
    return {"build": elapsed}


CALLGRIND = {}  # "marks": the library, "span": what a child instruments, when counting


def run_child(*args):
    command = [sys.executable, os.path.abspath(__file__), "--one", json.dumps(args)]
    env = dict(os.environ)
    folder = None
    if CALLGRIND and args[0] == "ours":
        folder = tempfile.mkdtemp()
        out = os.path.join(folder, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                   f"--callgrind-out-file={out}"] + command
        # One hash seed: dictionaries and sets of another take other paths.
        env.update(PYTHONHASHSEED="0", OPENBLAS_NUM_THREADS="1",
                   AUDIT_MARKS=CALLGRIND["marks"], AUDIT_SPAN=CALLGRIND["span"])
    run = subprocess.run(command, capture_output=True, text=True, env=env)
    if folder:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    if run.returncode != 0:
        raise RuntimeError((run.stderr.strip().splitlines() or ["failed"])[-1])
    result = json.loads(run.stdout.strip().splitlines()[-1])
    if folder:
        # The instructions stand in for the seconds of what was instrumented.
        collected = int(re.search(r"Collected : (\d+)", run.stderr).group(1))
        result.update(build=0.0, first=float(collected), first_cpu=float(collected),
                      total_cpu=float(collected))
    return result


def amount(value, digits=4):
    """Seconds, or millions of instructions when counting."""
    return f"{value / 1e6:.1f} M" if CALLGRIND else f"{value:.{digits}f} s"


def per_term(value):
    return f"{value:.0f} instructions" if CALLGRIND else f"{value * 1e6:.2f} us"


def total(r):
    return r["build"] + r["first"]


def median(values):
    values = sorted(values)
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def pairs(sides, count):
    """Runs each side once per pair, in an order that turns from pair to pair."""
    seen = [[] for _ in sides]
    for i in range(count):
        order = list(range(len(sides)))
        shift = i % len(sides)
        for j in order[shift:] + order[:shift]:
            seen[j].append(sides[j]())
    return seen


def report(label, ratios, bound, detail):
    m = median(ratios)
    verdict = "pass" if m <= bound else "FAIL"
    print(f"{label:<44} {m:7.2f}  [{min(ratios):.2f}, {max(ratios):.2f}]  <= {bound:<4} "
          f"{verdict}  {detail}", flush=True)


BASES = {}


def base_run(n, k, detection):
    """objective.add's side: counted once a size when counting instructions, which barely move."""
    if not CALLGRIND:
        return run_child("ours", "objective.add", n, k, detection)
    key = (n, k, detection)
    if key not in BASES:
        BASES[key] = run_child("ours", "objective.add", n, k, detection)
    return BASES[key]


def compare(args, case, n, k):
    bound = args.bound or DEFAULT_BOUNDS[args.compare]
    label = f"{case} {k} {n}"
    if args.compare == "detection":
        on, off = pairs([lambda: run_child("ours", case, n, k, True),
                         lambda: run_child("ours", case, n, k, False)], args.pairs)
        ratios = [a["first"] / b["first"] for a, b in zip(on, off)]
        cpu = [a["first_cpu"] / b["first_cpu"] for a, b in zip(on, off) if b["first_cpu"]]
        # User time leaves out the kernel's, whose page faults and reclaim move with the
        # machine's load more than the compile's own work does.
        user = [a["first_user"] / b["first_user"] for a, b in zip(on, off) if b["first_user"]]
        user_part = "" if CALLGRIND else \
            f", user ratio {median(user) if user else float('nan'):.2f}"
        report(label, ratios, bound,
               f"on {amount(median([r['first'] for r in on]))}, off "
               f"{amount(median([r['first'] for r in off]))}; cpu ratio {median(cpu):.2f}"
               f"{user_part}")
    elif args.compare == "peers":
        _, pulp_build, pyomo_build, _ = bench_written.CASES[case]
        peers = [(name, fn) for name, fn in (("pulp", pulp_build), ("pyomo", pyomo_build))
                 if fn is not None]
        sides = [lambda: run_child("ours", case, n, k, True)]
        sides += [lambda name=name: run_child("peer", case, name, n, k) for name, _ in peers]
        ours, *theirs = pairs(sides, args.pairs)
        for (name, _), runs in zip(peers, theirs):
            ratios = [total(a) / b["build"] for a, b in zip(ours, runs)]
            report(f"{label} /{name}", ratios, bound,
                   f"ours {median([total(r) for r in ours]):.3f} s, {name} "
                   f"{median([r['build'] for r in runs]):.3f} s")
    elif args.compare == "add":
        detection = args.detection == "on"
        this, base = pairs([lambda: run_child("ours", case, n, k, detection),
                            lambda: base_run(n, k, detection)],
                           args.pairs)
        ratios = [total(a) / total(b) for a, b in zip(this, base)]
        cpu = [a["total_cpu"] / b["total_cpu"] for a, b in zip(this, base) if b["total_cpu"]]
        report(f"{label} det={args.detection}", ratios, bound,
               f"total {amount(median([total(r) for r in this]))}, objective.add "
               f"{amount(median([total(r) for r in base]))}; cpu ratio {median(cpu):.2f}")
    else:
        raise ValueError(args.compare)


def compare_scale(args, case, k):
    bound = args.bound or DEFAULT_BOUNDS["scale"]
    small, large = min(args.sizes), max(args.sizes)
    detection = args.detection == "on"
    lo, hi = pairs([lambda: run_child("ours", case, small, k, detection),
                    lambda: run_child("ours", case, large, k, detection)], args.pairs)
    ratios = [(total(b) / large) / (total(a) / small) for a, b in zip(lo, hi)]
    # Work on the library's helper threads shows in the processor time, not in the wall time.
    cpu = [(b["total_cpu"] / large) / (a["total_cpu"] / small) for a, b in zip(lo, hi)
           if a["total_cpu"]]
    report(f"{case} {k} {large}/{small} det={args.detection}", ratios, bound,
           f"a term {per_term(median([total(r) for r in lo]) / small)} at {small}, "
           f"{per_term(median([total(r) for r in hi]) / large)} at {large}; cpu ratio "
           f"{median(cpu):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--one", help=argparse.SUPPRESS)
    parser.add_argument("--compare", choices=sorted(DEFAULT_BOUNDS), default="detection")
    parser.add_argument("--cases", default="objective.add")
    parser.add_argument("--sizes", default="100000")
    parser.add_argument("--coefs", default="float")
    parser.add_argument("--detection", choices=("on", "off"), default="on",
                        help="for add and scale")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--bound", type=float, help="the bound on the median ratio")
    parser.add_argument("--callgrind", action="store_true",
                        help="count instructions under callgrind instead of timing")
    args = parser.parse_args()
    if args.one:
        kind, *rest = json.loads(args.one)
        print(json.dumps({"ours": child_ours, "peer": child_peer}[kind](*rest)))
        return
    args.sizes = [int(float(s)) for s in args.sizes.split(",")]
    patterns = args.cases.split(",")
    cases = [c for c in bench_written.CASES if any(fnmatch.fnmatchcase(c, p) for p in patterns)]
    if not cases:
        raise SystemExit(f"no case matches {args.cases}")
    if args.callgrind:
        if args.compare == "peers":
            parser.error("--callgrind counts ours alone: not for peers")
        folder = tempfile.mkdtemp()
        CALLGRIND.update(marks=build_marks(folder),
                         span="compile" if args.compare == "detection" else "total")
    unit = "instructions" if args.callgrind else "seconds"
    print(f"load average at the start: {os.getloadavg()[0]:.1f}; median of {args.pairs} pairs' "
          f"ratios [least, greatest] ({unit})", flush=True)
    for case in cases:
        for k in args.coefs.split(","):
            try:
                if args.compare == "scale":
                    compare_scale(args, case, k)
                    continue
                for n in args.sizes:
                    compare(args, case, n, k)
            except RuntimeError as err:
                print(f"{case} {k}: error: {err}", flush=True)
    print(f"load average at the end: {os.getloadavg()[0]:.1f}", flush=True)


if __name__ == "__main__":
    main()
