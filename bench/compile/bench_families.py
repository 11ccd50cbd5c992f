"""Compilation of models with many constraints or many named keys, at 10^5 and 10^6 constraint
instances or keys, against linopy and PuLP building the same models from the same data.

Run with the benchmark's own virtual environment (linopy, PuLP, NumPy, ommx) and a release
build of this package:

    PYTHONPATH=build/dev/python_pkg /work/benchenv/bin/python bench/compile/bench_families.py

The models (see MODELS), each written in one or more ways that must compile to the same bytes:

- `link`: `x[i, j] <= y[j]` over an m x k grid (m = k), as a family over `bq.product(m, k)`
  (`lambda`) or as an array comparison `x <= bq.genarray(lambda i, j: y[j], (m, k))` (`array`);
- `rows`: one-hot rows of an (n, 4) binary array, as a family over `n` of a sum (`lambda`) or
  as `x.sum(axis=1) == 1` (`array`);
- `label_family`: `c[l] * z[l] <= 1` over the string labels `L` of a category label, `c` a
  placeholder and `z` a binary variable both keyed by `L`;
- `label_sum`: `p.BinaryVar("x", dict_keys=L)` with the objective `bq.sum(L, lambda l: x[l])`,
  L of n strings;
  both with `L` a category label given with the data (`lambda`), or the Python list of the
  labels written into the model (`list`), which declares and types every label;
- `label_pairs`: `x[a, b] <= 1` over `bq.product(A, B)` of two category labels of string labels
  (m x k of them, m = k), `x` a binary variable keyed by both (`dict_keys=(A, B)`);
- `link_mask`: the link family over the grid filtered by a data mask that keeps about half of
  it, `bq.filter(lambda i, j: a[i, j] == 1, bq.product(m, k))` (linopy with the same mask);
- `link_offdiag`: the link family over the grid filtered by its indices, `i != j`;
- `link_loop`: the link constraints as one family per row made in a Python loop, `f"link_{i}"`
  over `k` (`lambda`) or as the row's array comparison `x[i] <= y` (`array`); linopy builds
  the same constraints in one call (its one call per row is far slower);
- `pairs`: `x <= z` of two (m, k) variable arrays (`array`), or the family over
  `bq.product(m, k)` of their elements (`lambda`);
- `range`: `x[i] <= y[i]` over a range of n, as a family over `n` (`lambda`) or as `x <= y` of
  two arrays of shape (n,) (`array`);
- `scalar`: `x[i] <= u` of an array of shape (n,) against one variable, as `x <= u` (`array`)
  or as a family over `n` (`lambda`).

Times are wall-clock seconds, the best of `--repeat` runs (PuLP at 10^6: `--pulp-repeat`). Ours:
`build` is the model's declaration, `compile` is `Problem.eval` up to the instance bytes (the
hand-over to `ommx` replaced by a function that keeps the bytes, so `from_bytes` is left out),
`total` their sum; constraint detection is off unless `--detection` is given (then the hints
found are in the bytes, and the spellings of a model may differ by them). linopy and PuLP build
the model (variables, objective, constraints), without writing a file. The data (lists, arrays, dicts) is made before any timing and shared. `peak MB`
is how far our resident memory rises above what is in use before building and compiling once,
in a process of its own (the instance bytes included).
"""

import argparse
import math
import os
import subprocess
import sys
import time

import numpy as np

import brevanquist as bq
from bench_compile import KeepBytes, best_of, status_mb

# --- models: data, our ways, linopy, PuLP ---------------------------------------------------


def grid_data(instances, rng):
    side = int(round(math.sqrt(instances)))
    return {"m": side, "k": side}


def bq_link(way, data):
    p = bq.Problem("link")
    m = p.Length("m")
    k = p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    if way == "lambda":
        p += p.Constraint("link", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
    else:
        p += p.Constraint("link", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    return p


def linopy_link(data):
    import linopy

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[range(data["m"]), range(data["k"])], dims=["i", "j"],
                            name="x")
    y = model.add_variables(binary=True, coords=[range(data["k"])], dims=["j"], name="y")
    model.add_constraints(x - y <= 0, name="link")
    return model


def pulp_link(data):
    import pulp

    model = pulp.LpProblem("link", pulp.LpMinimize)
    y = [pulp.LpVariable(f"y_{j}", cat="Binary") for j in range(data["k"])]
    for i in range(data["m"]):
        row = [pulp.LpVariable(f"x_{i}_{j}", cat="Binary") for j in range(data["k"])]
        for j in range(data["k"]):
            model += row[j] <= y[j]
    return model


ROW_WIDTH = 4


def rows_data(instances, rng):
    return {"n": instances}


def bq_rows(way, data):
    p = bq.Problem("rows")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n, ROW_WIDTH))
    if way == "lambda":
        p += p.Constraint("row", lambda i: bq.sum(ROW_WIDTH, lambda j: x[i, j]) == 1, domain=n)
    else:
        p += p.Constraint("row", x.sum(axis=1) == 1)
    return p


def linopy_rows(data):
    import linopy

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[range(data["n"]), range(ROW_WIDTH)], dims=["i", "j"],
                            name="x")
    model.add_constraints(x.sum("j") == 1, name="row")
    return model


def pulp_rows(data):
    import pulp

    model = pulp.LpProblem("rows", pulp.LpMinimize)
    for i in range(data["n"]):
        row = [pulp.LpVariable(f"x_{i}_{j}", cat="Binary") for j in range(ROW_WIDTH)]
        model += pulp.lpSum(row) == 1
    return model


def labels_data(instances, rng):
    labels = [f"site-{i:07d}" for i in range(instances)]
    weights = rng.integers(1, 10, instances).astype(float)
    return {"L": labels, "c": dict(zip(labels, weights.tolist())), "weights": weights}


def bq_label_family(way, data):
    p = bq.Problem("label_family")
    L = p.CategoryLabel("L") if way == "lambda" else data["L"]
    c = p.Float("c", dict_keys=L)
    z = p.BinaryVar("z", dict_keys=L)
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    return p


def linopy_label_family(data):
    import linopy
    import pandas as pd
    import xarray as xr

    index = pd.Index(data["L"], name="l")
    model = linopy.Model()
    z = model.add_variables(binary=True, coords=[index], name="z")
    c = xr.DataArray(data["weights"], coords=[index])
    model.add_constraints(c * z <= 1, name="cap")
    return model


def pulp_label_family(data):
    import pulp

    model = pulp.LpProblem("label_family", pulp.LpMinimize)
    z = pulp.LpVariable.dicts("z", data["L"], cat="Binary")
    c = data["c"]
    for label in data["L"]:
        model += c[label] * z[label] <= 1
    return model


def bq_label_sum(way, data):
    p = bq.Problem("label_sum")
    L = p.CategoryLabel("L") if way == "lambda" else data["L"]
    x = p.BinaryVar("x", dict_keys=L)
    p += bq.sum(L, lambda l: x[l])
    return p


def linopy_label_sum(data):
    import linopy
    import pandas as pd

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[pd.Index(data["L"], name="l")], name="x")
    model.add_objective(x.sum())
    return model


def pulp_label_sum(data):
    import pulp

    model = pulp.LpProblem("label_sum", pulp.LpMinimize)
    x = pulp.LpVariable.dicts("x", data["L"], cat="Binary")
    model += pulp.lpSum(x[label] for label in data["L"])
    return model


def label_pairs_data(instances, rng):
    side = int(round(math.sqrt(instances)))
    return {"A": [f"a-{i:04d}" for i in range(side)], "B": [f"b-{j:04d}" for j in range(side)]}


def bq_label_pairs(way, data):
    p = bq.Problem("label_pairs")
    A = p.CategoryLabel("A")
    B = p.CategoryLabel("B")
    x = p.BinaryVar("x", dict_keys=(A, B))
    p += p.Constraint("c", lambda a, b: x[a, b] <= 1, domain=bq.product(A, B))
    return p


def linopy_label_pairs(data):
    import linopy
    import pandas as pd

    model = linopy.Model()
    coords = [pd.Index(data["A"], name="a"), pd.Index(data["B"], name="b")]
    x = model.add_variables(binary=True, coords=coords, name="x")
    model.add_constraints(x <= 1, name="c")
    return model


def pulp_label_pairs(data):
    import pulp

    model = pulp.LpProblem("label_pairs", pulp.LpMinimize)
    pairs = [(a, b) for a in data["A"] for b in data["B"]]
    x = pulp.LpVariable.dicts("x", pairs, cat="Binary")
    for pair in pairs:
        model += x[pair] <= 1
    return model


def mask_data(instances, rng):
    data = grid_data(instances, rng)
    data["a"] = (rng.random((data["m"], data["k"])) < 0.5).astype(np.int64)
    return data


def bq_link_mask(way, data):
    p = bq.Problem("link_mask")
    m = p.Length("m")
    k = p.Length("k")
    a = p.Binary("a", shape=(m, k))
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    p += p.Constraint("link", lambda i, j: x[i, j] <= y[j],
                      domain=bq.filter(lambda i, j: a[i, j] == 1, bq.product(m, k)))
    return p


def linopy_masked_link(data, mask):
    import linopy
    import xarray as xr

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[range(data["m"]), range(data["k"])], dims=["i", "j"],
                            name="x")
    y = model.add_variables(binary=True, coords=[range(data["k"])], dims=["j"], name="y")
    model.add_constraints(x - y <= 0, name="link", mask=xr.DataArray(mask, dims=["i", "j"]))
    return model


def linopy_link_mask(data):
    return linopy_masked_link(data, data["a"] == 1)


def pulp_masked_link(data, keeps):
    import pulp

    model = pulp.LpProblem("link", pulp.LpMinimize)
    y = [pulp.LpVariable(f"y_{j}", cat="Binary") for j in range(data["k"])]
    for i in range(data["m"]):
        row = [pulp.LpVariable(f"x_{i}_{j}", cat="Binary") for j in range(data["k"])]
        for j in range(data["k"]):
            if keeps(i, j):
                model += row[j] <= y[j]
    return model


def pulp_link_mask(data):
    a = data["a"].tolist()
    return pulp_masked_link(data, lambda i, j: a[i][j] == 1)


def bq_link_offdiag(way, data):
    p = bq.Problem("link_offdiag")
    m = p.Length("m")
    k = p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    p += p.Constraint("link", lambda i, j: x[i, j] <= y[j],
                      domain=bq.filter(lambda i, j: i != j, bq.product(m, k)))
    return p


def linopy_link_offdiag(data):
    i = np.arange(data["m"])[:, None]
    j = np.arange(data["k"])[None, :]
    return linopy_masked_link(data, i != j)


def pulp_link_offdiag(data):
    return pulp_masked_link(data, lambda i, j: i != j)


def bq_link_loop(way, data):
    p = bq.Problem("link_loop")
    m = p.Length("m")
    k = p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    for i in range(data["m"]):
        if way == "lambda":
            p += p.Constraint(f"link_{i}", lambda j: x[i, j] <= y[j], domain=k)
        else:
            p += p.Constraint(f"link_{i}", x[i] <= y)
    return p


def bq_pairs(way, data):
    p = bq.Problem("pairs")
    m = p.Length("m")
    k = p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    z = p.BinaryVar("z", shape=(m, k))
    if way == "array":
        p += p.Constraint("pair", x <= z)
    else:
        p += p.Constraint("pair", lambda i, j: x[i, j] <= z[i, j], domain=bq.product(m, k))
    return p


def linopy_pairs(data):
    import linopy

    model = linopy.Model()
    coords = [range(data["m"]), range(data["k"])]
    x = model.add_variables(binary=True, coords=coords, dims=["i", "j"], name="x")
    z = model.add_variables(binary=True, coords=coords, dims=["i", "j"], name="z")
    model.add_constraints(x - z <= 0, name="pair")
    return model


def pulp_pairs(data):
    import pulp

    model = pulp.LpProblem("pairs", pulp.LpMinimize)
    for i in range(data["m"]):
        for j in range(data["k"]):
            model += (pulp.LpVariable(f"x_{i}_{j}", cat="Binary")
                      <= pulp.LpVariable(f"z_{i}_{j}", cat="Binary"))
    return model


def bq_range(way, data):
    p = bq.Problem("range")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    y = p.BinaryVar("y", shape=(n,))
    if way == "lambda":
        p += p.Constraint("pair", lambda i: x[i] <= y[i], domain=n)
    else:
        p += p.Constraint("pair", x <= y)
    return p


def linopy_range(data):
    import linopy

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[range(data["n"])], dims=["i"], name="x")
    y = model.add_variables(binary=True, coords=[range(data["n"])], dims=["i"], name="y")
    model.add_constraints(x - y <= 0, name="pair")
    return model


def pulp_range(data):
    import pulp

    model = pulp.LpProblem("range", pulp.LpMinimize)
    for i in range(data["n"]):
        model += pulp.LpVariable(f"x_{i}", cat="Binary") <= pulp.LpVariable(f"y_{i}", cat="Binary")
    return model


def bq_scalar(way, data):
    p = bq.Problem("scalar")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    u = p.BinaryVar("u")
    if way == "array":
        p += p.Constraint("cap", x <= u)
    else:
        p += p.Constraint("cap", lambda i: x[i] <= u, domain=n)
    return p


def linopy_scalar(data):
    import linopy

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[range(data["n"])], dims=["i"], name="x")
    u = model.add_variables(binary=True, name="u")
    model.add_constraints(x - u <= 0, name="cap")
    return model


def pulp_scalar(data):
    import pulp

    model = pulp.LpProblem("scalar", pulp.LpMinimize)
    u = pulp.LpVariable("u", cat="Binary")
    for i in range(data["n"]):
        model += pulp.LpVariable(f"x_{i}", cat="Binary") <= u
    return model


# name: (data, ours, ways, linopy, PuLP)
MODELS = {
    "link": (grid_data, bq_link, ("lambda", "array"), linopy_link, pulp_link),
    "rows": (rows_data, bq_rows, ("lambda", "array"), linopy_rows, pulp_rows),
    "label_family": (labels_data, bq_label_family, ("lambda", "list"), linopy_label_family, pulp_label_family),
    "label_sum": (labels_data, bq_label_sum, ("lambda", "list"), linopy_label_sum, pulp_label_sum),
    "label_pairs": (label_pairs_data, bq_label_pairs, ("lambda",), linopy_label_pairs, pulp_label_pairs),
    "link_mask": (mask_data, bq_link_mask, ("filter",), linopy_link_mask, pulp_link_mask),
    "link_offdiag": (grid_data, bq_link_offdiag, ("filter",), linopy_link_offdiag, pulp_link_offdiag),
    "link_loop": (grid_data, bq_link_loop, ("lambda", "array"), linopy_link, pulp_link),
    "pairs": (grid_data, bq_pairs, ("array", "lambda"), linopy_pairs, pulp_pairs),
    "range": (rows_data, bq_range, ("lambda", "array"), linopy_range, pulp_range),
    "scalar": (rows_data, bq_scalar, ("array", "lambda"), linopy_scalar, pulp_scalar),
}


def instance_data(name, way, data):
    """What our model reads of the data: the labels models take the labels (and the weights'
    dict; `label_pairs` its two labels), unless the labels are written into the model as a
    Python list (`list`); the others their sizes."""
    if name == "label_pairs":
        return {"A": data["A"], "B": data["B"]}
    if name not in ("label_family", "label_sum"):
        return data
    labels = {"L": data["L"]} if way != "list" else {}
    return {**labels, "c": data["c"]} if name == "label_family" else labels


def fresh_compile(repeat, build, values):
    """The best time of `Problem.eval` with detection over `repeat` problems, each built anew."""
    best, raw = math.inf, None
    for _ in range(repeat):
        problem = build()
        start = time.perf_counter()
        raw = problem.eval(values)
        best = min(best, time.perf_counter() - start)
        del problem
    return best, raw


def compile_memory(name, way, instances, detection):
    """Run in a process of its own: how far the peak resident memory rises above the memory in
    use before building and compiling once."""
    make_data, make_bq = MODELS[name][:2]
    data = make_data(instances, np.random.default_rng(0))
    values = instance_data(name, way, data)
    before = status_mb("VmRSS")
    problem = make_bq(way, data)
    with KeepBytes():
        raw = problem.eval(values, constraint_detection=detection)
    print(f"{status_mb('VmHWM') - before:.0f} {len(raw) / 1e6:.2f}")


def measured_memory(name, way, instances, detection):
    command = [sys.executable, __file__, "--memory-of", name, way, str(instances)]
    if detection:
        command.append("--detection")
    run = subprocess.run(command, check=True, capture_output=True, text=True)
    return float(run.stdout.split()[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--memory-of", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--pulp-repeat", type=int, default=1, help="runs of PuLP at 10^6 and more")
    parser.add_argument("--pulp-max", type=int, default=1000000, help="largest size PuLP builds")
    parser.add_argument("--models", default=",".join(MODELS))
    parser.add_argument("--detection", action="store_true",
                        help="compile with constraint detection, as Problem.eval does by default")
    args = parser.parse_args()
    if args.memory_of:
        compile_memory(args.memory_of[0], args.memory_of[1], int(args.memory_of[2]), args.detection)
        return
    # The peers' imports are not part of what is timed.
    import linopy  # noqa: F401
    import pandas  # noqa: F401
    import pulp  # noqa: F401
    import xarray  # noqa: F401

    print(f"{'model':<13}{'way':<7}{'size':>8} {'build':>7} {'compile':>8} {'total':>7} {'bytes MB':>9} "
          f"{'linopy':>7} {'pulp':>7} {'lin/tot':>8} {'pulp/tot':>8} {'peak MB':>8}")
    for name in args.models.split(","):
        make_data, make_bq, ways, run_linopy, run_pulp = MODELS[name]
        for instances in (int(s) for s in args.sizes.split(",")):
            data = make_data(instances, np.random.default_rng(0))
            linopy_time, _ = best_of(args.repeat, lambda: run_linopy(data))
            pulp_time = math.nan
            if instances <= args.pulp_max:
                pulp_time, _ = best_of(args.pulp_repeat if instances >= 1000000 else args.repeat,
                                       lambda: run_pulp(data))
            reference = None
            for way in ways:
                values = instance_data(name, way, data)
                build, problem = best_of(args.repeat, lambda: make_bq(way, data))
                with KeepBytes():
                    if args.detection:
                        # A problem remembers its hints: each run compiles a model built afresh.
                        compile_time, raw = fresh_compile(args.repeat, lambda: make_bq(way, data), values)
                    else:
                        compile_time, raw = best_of(
                            args.repeat, lambda: problem.eval(values, constraint_detection=False))
                # With detection, each spelling carries the hints found in it.
                if reference is None:
                    reference = raw
                elif raw != reference and not args.detection:
                    raise SystemExit(f"{name} {instances}: the {way} way compiles to other bytes")
                del problem
                memory = measured_memory(name, way, instances, args.detection)
                total = build + compile_time
                print(f"{name:<13}{way:<7}{instances:>8} {build:>7.3f} {compile_time:>8.3f} {total:>7.3f} "
                      f"{len(raw) / 1e6:>9.2f} {linopy_time:>7.3f} {pulp_time:>7.3f} "
                      f"{linopy_time / total:>8.2f} {pulp_time / total:>8.2f} {memory:>8.0f}", flush=True)
            del reference, data


if __name__ == "__main__":
    main()
