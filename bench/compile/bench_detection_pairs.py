"""What constraint detection adds to a first compile, as the median of many pairs in one process.

Each pair compiles two fresh problems built the same way, one with the default detection and
one with `constraint_detection=False`, the two taken in turn (which goes first alternates from
pair to pair); a pair's ratio is on over off. Single runs of a few milliseconds drift with a
shared machine's load, while the two halves of a pair see the same load, so the median of the
pairs' ratios is the steadier figure. A shared machine also runs at one speed for a while and
then at another (a compile off taking 6 ms for a few hundred milliseconds, then 8.3 ms): the
medians of the two sides may then fall in different stretches (off in a fast one, on in a slow
one) and their ratio jump to 1.2 while every pair says 1.05, so the ratio of medians is also
taken within blocks of consecutive pairs, which each see one speed, and the median of the
blocks' ratios is given beside it. Times are `Problem.eval` up to the instance bytes (the
hand-over to `ommx` is left out). `--again` measures repeated compiles of one problem instead
(its detection run kept with it). Each model and size runs in a process of its own: what one
leaves in the allocator and the helper threads moves the next one's times.

    PYTHONPATH=build/dev/python_pkg .venv/bin/python bench/compile/bench_detection_pairs.py \\
        --model big_m --sizes 100000 --pairs 400
"""

import argparse
import statistics
import subprocess
import sys
import time

import ommx.v1

from bench_detection import assignment, big_m

MODELS = {
    "assignment": (assignment, lambda terms: {"n": round((terms / 2) ** 0.5)}),
    "big_m": (big_m, lambda terms: {"n": terms // 3, "M": 10.0}),
}


def timed(problem, data, detection):
    start = time.perf_counter()
    if detection:
        problem.eval(data)
    else:
        problem.eval(data, constraint_detection=False)
    return time.perf_counter() - start


def pairs(build, data, count, again):
    """The (off, on) times of `count` pairs."""
    kept = build()[0]
    kept.eval(data)
    result = []
    for k in range(count):
        times = {}
        for detection in ((True, False) if k % 2 else (False, True)):
            problem = kept if again else build()[0]
            times[detection] = timed(problem, data, detection)
        result.append((times[False], times[True]))
    return result


HEADER = (f"{'model':<12}{'terms':>9}{'kind':>7}{'pairs':>7}{'off ms':>9}{'on ms':>9}"
          f"{'ratio':>8}{'blocks ratio':>14}{'pairs ratio':>13}")
BLOCK = 20  # consecutive pairs: a few tenths of a second at 10^5 terms, a second at 10^6


def blocks_ratio(timed_pairs):
    """The median of the ratios of medians of blocks of BLOCK consecutive pairs."""
    ratios = []
    for start in range(0, len(timed_pairs), BLOCK):
        block = timed_pairs[start:start + BLOCK]
        ratios.append(statistics.median(t for _, t in block)
                      / statistics.median(t for t, _ in block))
    return statistics.median(ratios)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", choices=sorted(MODELS), nargs="*", default=["big_m"])
    parser.add_argument("--sizes", type=int, nargs="*", default=[10**5])
    parser.add_argument("--pairs", type=int, default=300)
    parser.add_argument("--again", action="store_true", help="repeated compiles of one problem")
    args = parser.parse_args()
    kind = "again" if args.again else "first"
    runs = [(name, terms) for name in args.model for terms in args.sizes]
    if len(runs) > 1:
        print(HEADER, flush=True)
        for name, terms in runs:
            command = [sys.executable, __file__, "--model", name, "--sizes", str(terms),
                       "--pairs", str(args.pairs)] + (["--again"] if args.again else [])
            out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
            print(out.splitlines()[-1], flush=True)
        return
    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    name, terms = runs[0]
    build, data_of = MODELS[name]
    data = data_of(terms)
    timed_pairs = pairs(build, data, args.pairs, args.again)
    off = statistics.median(t for t, _ in timed_pairs)
    on = statistics.median(t for _, t in timed_pairs)
    ratio = statistics.median(b / a for a, b in timed_pairs)
    print(HEADER)
    print(f"{name:<12}{terms:>9}{kind:>7}{args.pairs:>7}{1000 * off:>9.3f}"
          f"{1000 * on:>9.3f}{on / off:>8.3f}{blocks_ratio(timed_pairs):>14.3f}{ratio:>13.3f}",
          flush=True)


if __name__ == "__main__":
    main()
