"""How late Ctrl-C is answered in the written models of bench_written.py: each op of each case runs
in a child process, which times it whole (the better of two), then runs it once for each fraction
and is sent SIGINT that fraction of its time in; the figure is the time from the signal to the
child's KeyboardInterrupt (or, when the op ended first, to its next sleep's wake).

    PYTHONPATH=build/dev/python_pkg /work/benchenv/bin/python bench/compile/interrupt_latency.py \
        --cases 'depth.*,rows2,grid,model.*' --sizes 100000,1000000 --ops all

Prints, for each case, size and op, the whole time, the worst latency and the fractions answered
past --late seconds (0.1 by default), then the worst lines overall.
"""

import argparse
import fnmatch
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))

import bench_written  # noqa: E402
import child_process  # noqa: E402

OPS = ("build", "eval_on", "eval_off", "to_protobuf", "from_protobuf", "repr", "latex")

# The child: `model()` builds the case's problem; `run(p)` is the op. A compile needs a fresh
# problem every round (a problem keeps its detection run); the other ops reuse one. `build` is
# the case's Python loops themselves: the model built is kept to the round's end, so that its
# drop is not the build's; a build stopped half-way drops what it made before the answer.
CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
sys.path.insert(0, @HERE@)
import bench_written
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

def model():
    return bench_written.CASES[@CASE@][0](@TERMS@, @COEF@)

OP = @OP@
if OP == "build":
    def next_problem():
        return []
    def run(job):
        job.append(model())
elif OP in ("eval_on", "eval_off"):
    def next_problem():
        return model()
    def run(job):
        job[0].eval(job[1], constraint_detection=OP == "eval_on")
else:
    p, _ = model()
    saved = p.to_protobuf() if OP == "from_protobuf" else None
    def next_problem():
        return p, None
    def run(job):
        if OP == "to_protobuf":
            job[0].to_protobuf()
        elif OP == "from_protobuf":
            bq.from_protobuf(saved)
        elif OP == "repr":
            repr(job[0])
        else:
            job[0]._repr_latex_()

whole = []
for _ in range(2):
    job = next_problem()
    start = time.perf_counter()
    run(job)
    whole.append(time.perf_counter() - start)
    del job
print(min(whole), flush=True)
for _ in range(@ROUNDS@):
    job = next_problem()
    print("ready", flush=True)
    try:
        run(job)
        print("finished", flush=True)
        for _ in range(3000): time.sleep(0.01)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    del job
"""


def measure(case, n, coef, op, fractions):
    script = (CHILD.replace("@HERE@", repr(HERE)).replace("@CASE@", repr(case))
              .replace("@TERMS@", str(n)).replace("@COEF@", repr(coef)).replace("@OP@", repr(op))
              .replace("@ROUNDS@", str(len(fractions))))
    return child_process.signal_at_fractions(script, fractions)[:2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", default="depth.*,rows2,grid,model.*")
    parser.add_argument("--sizes", default="100000")
    parser.add_argument("--coef", default="float")
    parser.add_argument("--ops", default="all", help=f"comma-separated of {', '.join(OPS)}, or all")
    parser.add_argument("--fractions", default="0.1,0.3,0.5,0.7,0.9")
    parser.add_argument("--late", type=float, default=0.1)
    args = parser.parse_args()
    patterns = args.cases.split(",")
    cases = [c for c in bench_written.CASES if any(fnmatch.fnmatchcase(c, p) for p in patterns)]
    ops = OPS if args.ops == "all" else args.ops.split(",")
    fractions = [float(f) for f in args.fractions.split(",")]
    print(f"load average at the start: {os.getloadavg()[0]:.1f}", flush=True)
    print(f"{'case':<20}{'terms':>9} {'op':<14}{'whole':>8}{'worst':>8}  late (fraction: s)")
    worst = []
    for case in cases:
        for n in (int(float(s)) for s in args.sizes.split(",")):
            for op in ops:
                try:
                    whole, late = measure(case, n, args.coef, op, fractions)
                except AssertionError as err:
                    print(f"{case:<20}{n:>9} {op:<14} error: {str(err).splitlines()[-1:]}",
                          flush=True)
                    continue
                top = max(seconds for _, seconds in late)
                slow = [f"{f}: {s}" for f, s in late if s > args.late]
                worst.append((top, case, n, op, whole))
                print(f"{case:<20}{n:>9} {op:<14}{whole:>8.3f}{top:>8.3f}  {', '.join(slow)}",
                      flush=True)
    print(f"load average at the end: {os.getloadavg()[0]:.1f}")
    print("worst:")
    for top, case, n, op, whole in sorted(worst, reverse=True)[:15]:
        print(f"  {top:.3f} s  {case} {n} {op} (whole {whole:.3f} s)")


if __name__ == "__main__":
    main()
