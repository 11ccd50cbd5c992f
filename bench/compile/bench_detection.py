"""What constraint detection adds to a compilation: `Problem.eval` with the default detection
against `constraint_detection=False`, on

  (a) an N x N binary assignment with one-hot row and column families,
  (b) n binary z with sum(z) <= 1, continuous 0 <= y <= M and the family y[i] <= M * z[i],

at about 10^4, 10^5 and 10^6 terms, on (a) written with one constraint definition per row
(a Python loop) for a growing number of rows, and on one-hot over n binary x written as a sum
built term by term in a Python loop (`e = e + x[i]`, kept as one compact sum). Detection works on the symbolic model, so its
cost follows the constraint definitions, not the data: the table gives the added time per
definition and the ratio of the two compile times. Times are the best of `--repeat` runs, up to
the instance bytes (the hand-over to `ommx` is left out); `eval ratio` is the ratio of the whole
`Problem.eval` calls, `ommx.v1.Instance.from_bytes` of the bytes (hints included) counted.

    PYTHONPATH=build/dev/python_pkg .venv/bin/python bench/compile/bench_detection.py
"""

import argparse
import math
import time

import ommx.v1

import brevanquist as bq

REAL_FROM_BYTES = ommx.v1.Instance.from_bytes


def best_of(repeat, run):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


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


def measure(problem, data, repeat):
    def compile_with(detection):
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        try:
            return best_of(repeat, lambda: problem.eval(data, constraint_detection=detection))
        finally:
            ommx.v1.Instance.from_bytes = REAL_FROM_BYTES

    off = compile_with(False)
    on = compile_with(True)
    whole_off = best_of(repeat, lambda: problem.eval(data, constraint_detection=False))
    whole_on = best_of(repeat, lambda: problem.eval(data))
    return off, on, whole_on / whole_off


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--sizes", type=int, nargs="*", default=[10**4, 10**5, 10**6])
    args = parser.parse_args()
    problem, _ = assignment()
    problem.eval({"n": 2})  # the first call imports ommx

    print(f"{'model':<12}{'terms':>10}{'off s':>10}{'default s':>11}{'ratio':>8}{'added ms/def':>14}"
          f"{'eval ratio':>12}")
    for terms in args.sizes:
        for name, build, data in (
            ("assignment", assignment, {"n": round(math.sqrt(terms / 2))}),
            ("big_m", big_m, {"n": terms // 3, "M": 10.0}),
        ):
            problem, definitions = build()
            off, on, whole = measure(problem, data, args.repeat)
            print(f"{name:<12}{terms:>10}{off:>10.4f}{on:>11.4f}{on / off:>8.3f}"
                  f"{1000 * (on - off) / definitions:>14.2f}{whole:>12.3f}")

    print()
    print(f"{'rows':>6}{'columns':>9}{'off s':>10}{'default s':>11}{'ratio':>8}{'added ms/def':>14}"
          f"{'eval ratio':>12}")
    for rows in (10, 100, 1000):
        problem, definitions, data = assignment_rows(rows, 100)
        off, on, whole = measure(problem, data, args.repeat)
        print(f"{rows:>6}{100:>9}{off:>10.4f}{on:>11.4f}{on / off:>8.3f}"
              f"{1000 * (on - off) / definitions:>14.2f}{whole:>12.3f}")

    print()
    print(f"{'loop sum':>10}{'off s':>10}{'default s':>11}{'ratio':>8}{'added ms':>10}{'eval ratio':>12}")
    for terms in (10**4, 5 * 10**4, 2 * 10**5):
        problem, _, data = loop_sum(terms)
        off, on, whole = measure(problem, data, args.repeat)
        print(f"{terms:>10}{off:>10.4f}{on:>11.4f}{on / off:>8.3f}{1000 * (on - off):>10.2f}"
              f"{whole:>12.3f}")


if __name__ == "__main__":
    main()
