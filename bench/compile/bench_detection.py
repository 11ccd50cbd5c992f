"""What constraint detection adds to a compilation: `Problem.eval` with the default detection
against `constraint_detection=False`, on

  (a) an N x N binary assignment with one-hot row and column families,
  (b) n binary z with sum(z) <= 1, continuous 0 <= y <= M and the family y[i] <= M * z[i],

at about 10^4, 10^5 and 10^6 terms, on (a) written with one constraint definition per row
(a Python loop) for a growing number of rows, and on one-hot over n binary x written as a sum
built term by term in a Python loop (`e = e + x[i]`, kept as one compact sum). Detection works
on the symbolic model, so its cost follows the constraint definitions, not the data: the table
gives the added time per definition and the ratio of the compile times. "first" compiles a
problem for the first time, so detection runs; "again" compiles the same problem once more,
which reads back the detection run kept with it. Times are the medians of `--repeat` runs (the
kinds taken in turn), up to the instance bytes (the hand-over to `ommx` is left out);
`eval ratio` is the first-time ratio of the whole `Problem.eval` calls,
`ommx.v1.Instance.from_bytes` of the bytes (hints included) counted.

    PYTHONPATH=build/dev/python_pkg .venv/bin/python bench/compile/bench_detection.py
"""

import argparse
import math
import statistics
import time

import ommx.v1

import brevanquist as bq

REAL_FROM_BYTES = ommx.v1.Instance.from_bytes


def assignment():
    p = bq.Problem("assignment")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n, n))
    p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
    p += p.Constraint("col", lambda j: bq.sum(n, lambda i: x[i, j]) == 1, domain=bq.range(n))
    return p, 2


def big_m():
    p = bq.Problem("big_m")
    n = p.Length("n")
    m = p.Float("M")
    z = p.BinaryVar("z", shape=(n,))
    y = p.ContinuousVar("y", shape=(n,), lower_bound=0, upper_bound=m)
    p += p.Constraint("pick", bq.sum(n, lambda i: z[i]) <= 1)
    p += p.Constraint("big_m", lambda i: y[i] <= m * z[i], domain=bq.range(n))
    return p, 2


def assignment_rows(rows, columns):
    p = bq.Problem("rows")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(rows, n))
    for i in range(rows):
        p += p.Constraint(f"row{i}", bq.sum(n, lambda j: x[i, j]) == 1)
    return p, rows, {"n": columns}


def loop_sum(terms):
    p = bq.Problem("loop_sum")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    e = x[0]
    for i in range(1, terms):
        e = e + x[i]
    p += p.Constraint("one", e == 1)
    return p, 1, {"n": terms}


def interleaved(repeat, runs):
    """The median time of each run, the runs taken in turn: a run's time depends on what the
    allocator kept from the run before it, so each kind of run follows the other kinds alike,
    and a shared machine's drift reaches every kind alike."""
    times = [[] for _ in runs]
    for _ in range(repeat):
        for k, run in enumerate(runs):
            start = time.perf_counter()
            run()
            times[k].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def measure(make, data, repeat):
    """Compile times without detection, with it on a problem compiled for the first time (a
    fresh problem each run), and with it on the same problem again (the detection run is kept
    with the problem); then the first-time ratio of whole `Problem.eval` calls."""
    kept = make()
    fresh = [make() for _ in range(2 * repeat)]

    def off():
        kept.eval(data, constraint_detection=False)

    def first():
        fresh.pop().eval(data)

    def again():
        kept.eval(data)

    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    try:
        kept.eval(data)
        compile_off, compile_first, compile_again = interleaved(repeat, [off, first, again])
    finally:
        ommx.v1.Instance.from_bytes = REAL_FROM_BYTES
    whole_off, whole_first = interleaved(repeat, [off, first])
    return compile_off, compile_first, compile_again, whole_first / whole_off


HEADER = (f"{'off s':>9}{'first s':>9}{'ratio':>7}{'added ms/def':>13}"
          f"{'again s':>9}{'ratio':>7}{'eval ratio':>11}")


def row(times, definitions):
    off, first, again, whole = times
    return (f"{off:>9.4f}{first:>9.4f}{first / off:>7.3f}{1000 * (first - off) / definitions:>13.2f}"
            f"{again:>9.4f}{again / off:>7.3f}{whole:>11.3f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="*", default=[10**4, 10**5, 10**6])
    parser.add_argument("--models-only", action="store_true",
                        help="only the assignment and big-M table")
    args = parser.parse_args()
    problem, _ = assignment()
    problem.eval({"n": 2})  # the first call imports ommx

    print(f"{'model':<12}{'terms':>9}" + HEADER)
    for terms in args.sizes:
        for name, build, data in (
            ("assignment", assignment, {"n": round(math.sqrt(terms / 2))}),
            ("big_m", big_m, {"n": terms // 3, "M": 10.0}),
        ):
            definitions = build()[1]
            times = measure(lambda: build()[0], data, args.repeat)
            print(f"{name:<12}{terms:>9}" + row(times, definitions), flush=True)
    if args.models_only:
        return

    print()
    print(f"{'rows':>6}{'columns':>9}" + HEADER)
    for rows in (10, 100, 1000):
        _, definitions, data = assignment_rows(rows, 100)
        times = measure(lambda: assignment_rows(rows, 100)[0], data, args.repeat)
        print(f"{rows:>6}{100:>9}" + row(times, definitions))

    print()
    print(f"{'loop sum':>15}" + HEADER)
    for terms in (10**4, 5 * 10**4, 2 * 10**5):
        _, definitions, data = loop_sum(terms)
        times = measure(lambda: loop_sum(terms)[0], data, args.repeat)
        print(f"{terms:>15}" + row(times, definitions))


if __name__ == "__main__":
    main()
