"""A sweep of small written models, generated as users of other modelling libraries write them
(rows in Python loops under their own names, `+=`, `sum(...)`, `bq.sum([...])`), looking for cost
cliffs: a case whose cost a row is far above its plain analogue's, whose first compile with
detection is far above the compile without it, or whose cost a row grows with the size.

    PYTHONPATH=build/dev/python_pkg .venv/bin/python bench/compile/sweep_cliffs.py
    ... sweep_cliffs.py --cases 'coef.*,index.*' --sizes 10000,100000 --jobs 2
    ... sweep_cliffs.py --list

Every case and size runs in fresh processes: one builds the model and compiles it without
detection; another builds it and compiles it twice with detection (`on1` runs detection, `on2`
reads back the run kept with the problem). Times leave out `ommx.v1.Instance.from_bytes`.
"""

import argparse
import fnmatch
import gc
import json
import os
import random
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# ---------------------------------------------------------------------------------------------
# Coefficient data: generated once a case and size, the same in every process (seeded).


def periodic(values):
    return lambda n, rng: [values[i % len(values)] for i in range(n)]


def uniform_floats(lo, hi):
    return lambda n, rng: [rng.uniform(lo, hi) for _ in range(n)]


def uniform_ints(lo, hi):
    return lambda n, rng: [rng.randint(lo, hi) for _ in range(n)]


def numpy_of(make, dtype):
    def generate(n, rng):
        import numpy as np

        return np.array(make(n, rng), dtype=dtype)
    return generate


COEFFICIENTS = {
    "float.const": periodic([1.5]),
    "float.one": periodic([1.0]),
    "float.p2": periodic([1.0, 2.0]),
    "float.p3": periodic([1.5, 2.5, 3.5]),
    "float.p7": periodic([0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5]),
    "float.random": uniform_floats(0.5, 9.5),
    "float.negative": uniform_floats(-9.5, -0.5),
    "float.negzero": periodic([-0.0, 1.0]),
    "float.huge": periodic([1e300, 3e299]),
    "float.tiny": periodic([1e-300, 3e-299]),
    "float.whole": uniform_ints(1, 9),  # floats of whole values: made below
    "int.const": periodic([2]),
    "int.one": periodic([1]),
    "int.p2": periodic([1, 2]),
    "int.p2b": periodic([2, 3]),
    "int.p3": periodic([1, 2, 3]),
    "int.p7": periodic([1, 2, 3, 4, 5, 6, 7]),
    "int.zero1": periodic([0, 1]),
    "int.random": uniform_ints(1, 9),
    "int.negative": uniform_ints(-9, -1),
    "int.pm1": periodic([1, -1]),
    "int.big": periodic([2**40, 3]),
    "bool.p2": periodic([True, False]),
    "bool.true": periodic([True]),
    "mixed.p2": periodic([1, 2.5]),
    "mixed.p3": periodic([2, 2.0, True]),
    "npfloat.random": numpy_of(uniform_floats(0.5, 9.5), "float64"),
    "npfloat.p2": numpy_of(periodic([1.0, 2.0]), "float64"),
    "npint.random": numpy_of(uniform_ints(1, 9), "int64"),
    "npint.p2": numpy_of(periodic([1, 2]), "int64"),
}


def coefficients(kind, n, seed=7):
    values = COEFFICIENTS[kind](n, random.Random(seed))
    if kind == "float.whole":
        values = [float(v) for v in values]
    return values


# ---------------------------------------------------------------------------------------------
# Models. A builder takes the number of rows n and gives the problem and its data.


def binaries(bq, name, extra=1, shape=None):
    p = bq.Problem(name)
    size = p.Length("N")
    x = p.BinaryVar("x", shape=shape(size) if shape else (size + extra,))
    return p, x


def rows_of_coefficients(kind):
    """`c[i] * x[i] + x[i + 1] <= 1`, n rows under their own names."""
    def build(n):
        import brevanquist as bq

        c = coefficients(kind, n)
        p, x = binaries(bq, "rows")
        for i in range(n):
            p += p.Constraint(f"pair{i}", c[i] * x[i] + x[i + 1] <= 1)
        return p, {"N": n}
    return build


def rows_of_two_coefficients(kind_a, kind_b):
    """`a[i] * x[i] + b[i] * x[i + 1] <= 1`: two coefficient kinds in one row."""
    def build(n):
        import brevanquist as bq

        a, b = coefficients(kind_a, n), coefficients(kind_b, n, seed=11)
        p, x = binaries(bq, "rows")
        for i in range(n):
            p += p.Constraint(f"pair{i}", a[i] * x[i] + b[i] * x[i + 1] <= 1)
        return p, {"N": n}
    return build


def row_rule(rule, extra=2, shape=None, variable="binary"):
    """n rows `rule(x, i, c) (sense) rhs` under their own names; `c` is float.random."""
    def build(n):
        import brevanquist as bq

        c = coefficients("float.random", n + extra)
        if variable == "binary":
            p, x = binaries(bq, "rows", extra, shape)
        else:
            p = bq.Problem("rows")
            size = p.Length("N")
            maker = p.ContinuousVar if variable == "continuous" else p.IntegerVar
            x = maker("x", shape=(size + extra,), lower_bound=0, upper_bound=10)
        for i in range(n):
            p += p.Constraint(f"r{i}", rule(x, i, c))
        return p, {"N": n}
    return build


def senses_in_turn(i, lhs, rhs):
    k = i % 3
    return lhs <= rhs if k == 0 else (lhs >= rhs if k == 1 else lhs == rhs)


ROWS = {
    # indices
    "index.2d": (lambda x, i, c: x[i, 0] + x[i, 1] <= 1, dict(shape=lambda s: (s, 2))),
    "index.mod10": (lambda x, i, c: x[i % 10] + x[i + 1] <= 1, {}),
    "index.repeat": (lambda x, i, c: x[i] + x[i] + x[i + 1] <= 2, {}),
    "index.double": (lambda x, i, c: x[i] + x[i] <= 1, {}),
    "index.cancel": (lambda x, i, c: 2 * x[i] - x[i] + x[i + 1] <= 1, {}),
    "index.reversed": (lambda x, i, c: x[i + 1] + c[i] * x[i] <= 1, {}),
    # senses and shapes
    "sense.ge": (lambda x, i, c: c[i] * x[i] + x[i + 1] >= 1, {}),
    "sense.eq": (lambda x, i, c: c[i] * x[i] + x[i + 1] == 1, {}),
    "sense.le_ge": (lambda x, i, c: (c[i] * x[i] + x[i + 1] <= 1) if i % 2
                    else (c[i] * x[i] + x[i + 1] >= 1), {}),
    "sense.three": (lambda x, i, c: senses_in_turn(i, c[i] * x[i] + x[i + 1], 1), {}),
    "shape.2_3": (lambda x, i, c: (c[i] * x[i] + x[i + 1] <= 1) if i % 2
                  else (c[i] * x[i] + x[i + 1] + x[i + 2] <= 1), {}),
    "shape.5": (lambda x, i, c: sum(c[i + k] * x[i + k] for k in range(3)) + x[i + 3]
                + x[i + 4] <= 3, dict(extra=5)),
    # constants
    "const.left": (lambda x, i, c: 1 >= c[i] * x[i] + x[i + 1], {}),
    "const.both": (lambda x, i, c: c[i] * x[i] + 1 <= x[i + 1] + 2, {}),
    "const.minus": (lambda x, i, c: c[i] * x[i] + x[i + 1] - 1 <= 0, {}),
    "const.rhs_i": (lambda x, i, c: c[i] * x[i] + x[i + 1] <= i % 5 + 1, {}),
    "const.rhs_float": (lambda x, i, c: c[i] * x[i] + x[i + 1] <= c[i + 1], {}),
    "const.neg": (lambda x, i, c: -x[i] - x[i + 1] >= -1, {}),
    "const.var_right": (lambda x, i, c: c[i] * x[i] <= x[i + 1], {}),
    # variable kinds
    "var.continuous": (lambda x, i, c: c[i] * x[i] + x[i + 1] <= 1,
                       dict(variable="continuous")),
    "var.integer": (lambda x, i, c: 2 * x[i] + 3 * x[i + 1] <= 7, dict(variable="integer")),
    "var.product": (lambda x, i, c: c[i] * x[i] * x[i + 1] + x[i + 1] <= 1, {}),
}


def rows_spelt(spelling):
    """Rows of three terms spelt `+=`, `sum(...)` or `bq.sum([...])`."""
    def build(n):
        import brevanquist as bq

        c = coefficients("float.random", n + 3)
        p, x = binaries(bq, "rows", 3)
        for i in range(n):
            if spelling == "iadd":
                e = 0
                for k in range(3):
                    e += c[i + k] * x[i + k]
            elif spelling == "pysum":
                e = sum(c[i + k] * x[i + k] for k in range(3))
            else:
                e = bq.sum([c[i + k] * x[i + k] for k in range(3)])
            p += p.Constraint(f"r{i}", e <= 2)
        return p, {"N": n}
    return build


def rows_of_placeholder(kind):
    """`c[i] * x[i] + x[i + 1] <= 1` with `c` a placeholder given as data."""
    def build(n):
        import brevanquist as bq

        values = coefficients("float.random", n + 1)
        p, x = binaries(bq, "rows")
        if kind == "array":
            c = p.Float("c", shape=(n + 1,))
            data = {"N": n, "c": values}
            at = range(n)
        else:
            # Keyed by strings or by whole numbers, given as a Python dict.
            keys = [f"k{i}" for i in range(n)] if kind == "partial" else list(range(n))
            data = {"N": n, "c": {key: values[i] for i, key in enumerate(keys)}}
            c = p.Float("c", dict_keys=str if kind == "partial" else int, partial_dict=True)
            at = keys
        for i, key in enumerate(at):
            # A string is a sequence to a subscript: a string key is written as a tuple of one.
            index = (key,) if isinstance(key, str) else key
            p += p.Constraint(f"pair{i}", c[index] * x[i] + x[i + 1] <= 1)
        return p, data
    return build


def one_row(spelling):
    """One row of n terms (and the same sum as the objective)."""
    def build(n):
        import brevanquist as bq

        c = coefficients("float.random", n)
        p, x = binaries(bq, "one")
        if spelling == "iadd":
            e = 0
            for i in range(n):
                e += c[i] * x[i]
        elif spelling == "pysum":
            e = sum(c[i] * x[i] for i in range(n))
        elif spelling == "bqsum":
            e = bq.sum([c[i] * x[i] for i in range(n)])
        else:  # a sum over the same few variables again and again
            e = sum(c[i] * x[i % 10] for i in range(n))
        p += e
        p += p.Constraint("row", e <= n)
        return p, {"N": n}
    return build


def empty_loop(n):
    import brevanquist as bq

    p, x = binaries(bq, "empty")
    for i in range(0):
        p += p.Constraint(f"r{i}", x[i] <= 1)
    p += sum(x[i] for i in range(n))
    return p, {"N": n}


PLAIN = "coef.float.random"
CASES = {}  # name -> (builder, plain analogue, rows a size stands for)
for kind in COEFFICIENTS:
    CASES[f"coef.{kind}"] = (rows_of_coefficients(kind), PLAIN)
CASES["coef2.int_float"] = (rows_of_two_coefficients("int.random", "float.random"), PLAIN)
CASES["coef2.float_int"] = (rows_of_two_coefficients("float.random", "int.random"), PLAIN)
CASES["coef2.int_p2_p3"] = (rows_of_two_coefficients("int.p2", "int.p3"), PLAIN)
CASES["coef2.npint_npfloat"] = (rows_of_two_coefficients("npint.random", "npfloat.random"), PLAIN)
for name, (rule, options) in ROWS.items():
    CASES[name] = (row_rule(rule, **options), PLAIN)
for spelling in ("iadd", "pysum", "bqsum"):
    CASES[f"spelt.{spelling}"] = (rows_spelt(spelling), "spelt.pysum")
for kind in ("array", "dict", "partial"):
    CASES[f"placeholder.{kind}"] = (rows_of_placeholder(kind), PLAIN)
for spelling in ("iadd", "pysum", "bqsum", "few"):
    CASES[f"onerow.{spelling}"] = (one_row(spelling), "onerow.pysum")
CASES["empty"] = (empty_loop, "onerow.pysum")


# ---------------------------------------------------------------------------------------------


def child(case, n, detection):
    import ommx.v1

    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    gc.collect()
    start = time.perf_counter()
    p, data = CASES[case][0](n)
    built = time.perf_counter()
    out = {"build": built - start}
    if not detection:
        p.eval(data, constraint_detection=False)
        out["off"] = time.perf_counter() - built
        return out
    p.eval(data)
    first = time.perf_counter()
    p.eval(data)
    out["on1"], out["on2"] = first - built, time.perf_counter() - first
    return out


def run_child(case, n, detection):
    run = subprocess.run([sys.executable, os.path.abspath(__file__), "--one",
                          json.dumps([case, n, detection])],
                         capture_output=True, text=True, env=os.environ)
    if run.returncode != 0:
        return {"error": (run.stderr.strip().splitlines() or ["failed"])[-1]}
    return json.loads(run.stdout)


def measure(case, n, repeat):
    """The best of `repeat` runs of each kind (a shared machine's times only err upwards)."""
    best = {}
    for _ in range(repeat):
        for detection in (False, True):
            got = run_child(case, n, detection)
            if "error" in got:
                return got
            for key, value in got.items():
                if key == "build" and detection:
                    continue
                best[key] = min(best.get(key, value), value)
    return best


def fmt(v, width=8):
    return f"{'-':>{width}}" if v is None else f"{v:>{width}.3f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--one", help=argparse.SUPPRESS)
    parser.add_argument("--cases", default="*", help="comma-separated names or globs")
    parser.add_argument("--sizes", default="10000,100000", help="rows (terms for onerow.*)")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each kind, the best kept")
    parser.add_argument("--jobs", type=int, default=1, help="cases measured at once")
    parser.add_argument("--row-ratio", type=float, default=2.5,
                        help="flag a total a row above this times the plain analogue's")
    parser.add_argument("--detection-ratio", type=float, default=1.5,
                        help="flag a first compile with detection above this times without")
    parser.add_argument("--growth", type=float, default=2.0,
                        help="flag a cost a row that grows by more than this from size to size")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.one:
        print(json.dumps(child(*json.loads(args.one))))
        return
    if args.list:
        for name, (_, plain) in CASES.items():
            print(f"{name:24} plain: {plain}")
        return
    patterns = args.cases.split(",")
    names = [c for c in CASES if any(fnmatch.fnmatch(c, pat) for pat in patterns)]
    wanted = set(names) | {CASES[c][1] for c in names}
    names = [c for c in CASES if c in wanted]
    sizes = [int(s) for s in args.sizes.split(",")]
    jobs = [(c, n) for c in names for n in sizes]
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        got = dict(zip(jobs, pool.map(lambda job: measure(*job, args.repeat), jobs)))

    print(f"{'case':24} {'n':>7} {'build':>8} {'off':>8} {'on1':>8} {'on2':>8} "
          f"{'us/row':>7} {'x plain':>7} {'on1/off':>7}")
    flags = []
    for case in names:
        plain = CASES[case][1]
        previous = None
        for n in sizes:
            r = got[(case, n)]
            if "error" in r:
                print(f"{case:24} {n:>7} error: {r['error']}")
                flags.append(f"{case} n={n}: error {r['error']}")
                continue
            total = r["build"] + r["off"]
            per_row = total / n * 1e6
            p = got.get((plain, n), {})
            plain_row = (p["build"] + p["off"]) / n * 1e6 if "off" in p else None
            vs_plain = per_row / plain_row if plain_row else None
            on_off = r["on1"] / r["off"] if r["off"] > 0 else None
            print(f"{case:24} {n:>7} {fmt(r['build'])} {fmt(r['off'])} {fmt(r['on1'])} "
                  f"{fmt(r['on2'])} {per_row:>7.2f} {fmt(vs_plain, 7)} {fmt(on_off, 7)}")
            if vs_plain and vs_plain > args.row_ratio:
                flags.append(f"{case} n={n}: {vs_plain:.2f}x {plain} a row")
            # A millisecond's compile is all fixed cost: only a compile worth timing is judged.
            if on_off and on_off > args.detection_ratio and r["on1"] > 0.02:
                flags.append(f"{case} n={n}: detection's first compile {on_off:.2f}x without")
            costs = {"build+off": per_row, "on1": r["on1"] / n * 1e6, "on2": r["on2"] / n * 1e6}
            if previous:
                for kind, cost in costs.items():
                    # Tens of microseconds are fixed costs at the smaller size: not judged.
                    before = previous[1][kind]
                    if cost / before > args.growth and cost * n > 0.05e6:
                        flags.append(f"{case} n={n}: {kind} {cost / before:.2f}x its cost a row "
                                     f"at n={previous[0]}")
            previous = (n, costs)
    print("\nflagged:" if flags else "\nflagged: none")
    for line in flags:
        print("  " + line)


if __name__ == "__main__":
    main()
