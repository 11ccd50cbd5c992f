"""Compilation of knapsack, assignment and facility-location models, a dense QP, a QUBO over the
edges of a graph and its linear counterpart (`edges`) of 10^4 to 10^6 terms into OMMX instances,
against the same models built and written by PuLP (linear models only) and linopy.

Run with this folder's virtual environment (PuLP, linopy, ommx) and a release build:

    PYTHONPATH=build/release/python_pkg bench/compile/.venv/bin/python bench/compile/bench_compile.py

Every model is written four ways (`lambda`, `array`, `list`, `loop`, see WAYS); every way must
compile to the same bytes. Times are wall-clock seconds of one run each (the best of `--repeat`
runs; the Python ways at 10^6 terms and more: `--python-repeat`). For brevanquist: `build` is
the model declaration (for the Python ways it includes building the terms in Python and adding
them, `p +=`), `compile` is `Problem.eval` up to the instance bytes (the hand-over to `ommx`
replaced by a function that keeps the bytes), `total` their sum, `from_bytes` the real
`ommx.v1.Instance.from_bytes` of those bytes, `eval` the whole `Problem.eval` (so the hand-off is
`eval - compile`; both for the lambda way only), `peak MB` the growth of the peak resident
memory while building and compiling once, in a process of its own. `linopy` is linopy building
and writing the model, `lin bld` linopy building it only; `pulp` is PuLP building and writing the
model, `pulp bld` PuLP building it only (the peer of the Python ways' `total`). Under each row,
the phases of that one compilation as the extension times them (BQ_PHASE_TIMES): evaluation of the objective and constraints into functions, the decision
variables and the instance checks, encoding into bytes, and the hand-off (`from_bytes`).
"""

import argparse
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np
import ommx.v1

import brevanquist as bq

REAL_FROM_BYTES = ommx.v1.Instance.from_bytes


def best_of(repeat, run):
    best, result = math.inf, None
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


class KeepBytes:
    """Replaces the `from_bytes` the hand-over calls, so that `Problem.eval` returns the bytes."""

    def __enter__(self):
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

    def __exit__(self, *exc):
        ommx.v1.Instance.from_bytes = REAL_FROM_BYTES


# --- models -------------------------------------------------------------------------------


def knapsack_data(n, rng):
    return {"n": n, "w": rng.integers(1, 100, n).astype(float), "v": rng.integers(1, 100, n).astype(float),
            "cap": float(n * 10)}


def assignment_data(terms, rng):
    n = int(round(math.sqrt(terms)))
    return {"n": n, "cost": rng.random((n, n))}


# Every way of writing a model: `lambda` (sums of a lambda over a range), `array` (NumPy-style
# arithmetic on whole arrays), `list` (a sum of a Python list of terms, as PuLP's lpSum) and
# `loop` (`e = e + term` in a Python loop). The Python ways write the data into the terms, so
# they need the data to build the model. All four compile to the same bytes.
WAYS = ("lambda", "array", "list", "loop")


def python_sum(way, terms):
    """The terms summed the Python way: one list, or a chain built in a loop."""
    if way == "list":
        return bq.sum(list(terms))
    total = 0
    for term in terms:
        total = total + term
    return total


def bq_knapsack(way, data):
    p = bq.Problem("knapsack", sense=bq.ProblemSense.MAXIMIZE)
    n = p.Length("n")
    w = p.Float("w", shape=(n,))
    v = p.Float("v", shape=(n,))
    cap = p.Float("cap")
    x = p.BinaryVar("x", shape=(n,))
    if way == "lambda":
        p += bq.sum(n, lambda i: v[i] * x[i])
        p += p.Constraint("weight", bq.sum(n, lambda i: w[i] * x[i]) <= cap)
    elif way == "array":
        p += (v * x).sum()
        p += p.Constraint("weight", (w * x).sum() <= cap)
    else:
        size, values, weights = data["n"], data["v"], data["w"]
        p += python_sum(way, (float(values[i]) * x[i] for i in range(size)))
        p += p.Constraint("weight", python_sum(way, (float(weights[i]) * x[i] for i in range(size))) <= cap)
    return p


def bq_assignment(way, data):
    p = bq.Problem("assignment")
    n = p.Length("n")
    cost = p.Float("cost", shape=(n, n))
    x = p.BinaryVar("x", shape=(n, n))
    if way == "lambda":
        p += bq.sum(n, lambda i: bq.sum(n, lambda j: cost[i, j] * x[i, j]))
        p += p.Constraint("row", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
        p += p.Constraint("col", lambda j: bq.sum(n, lambda i: x[i, j]) == 1, domain=bq.range(n))
    elif way == "array":
        p += (cost * x).sum()
        p += p.Constraint("row", x.sum(axis=1) == 1)
        p += p.Constraint("col", x.sum(axis=0) == 1)
    else:
        size, c = data["n"], data["cost"]
        p += python_sum(way, (float(c[i, j]) * x[i, j] for i in range(size) for j in range(size)))
        p += p.Constraint("row", lambda i: python_sum(way, (x[i, j] for j in range(size))) == 1,
                          domain=bq.range(n))
        p += p.Constraint("col", lambda j: python_sum(way, (x[i, j] for i in range(size))) == 1,
                          domain=bq.range(n))
    return p


def facility_data(terms, rng):
    # n facilities serve m customers: n * m assignment terms.
    n = max(2, int(round(math.sqrt(terms) / 4)))
    m = max(2, int(round(terms / n)))
    demand = rng.integers(1, 20, m).astype(float)
    return {"n": n, "m": m, "fixed": rng.integers(100, 1000, n).astype(float),
            "cost": rng.random((n, m)) * 10, "demand": demand,
            "cap": np.full(n, 2.0 * demand.sum() / n)}


def bq_facility(way, data):
    p = bq.Problem("facility")
    n = p.Length("n")
    m = p.Length("m")
    fixed = p.Float("fixed", shape=(n,))
    cost = p.Float("cost", shape=(n, m))
    demand = p.Float("demand", shape=(m,))
    cap = p.Float("cap", shape=(n,))
    y = p.BinaryVar("y", shape=(n,))
    x = p.BinaryVar("x", shape=(n, m))
    if way == "lambda":
        p += bq.sum(n, lambda f: fixed[f] * y[f]) + bq.sum(n, lambda f: bq.sum(m, lambda c: cost[f, c] * x[f, c]))
        p += p.Constraint("serve", lambda c: bq.sum(n, lambda f: x[f, c]) == 1, domain=bq.range(m))
        p += p.Constraint("capacity", lambda f: bq.sum(m, lambda c: demand[c] * x[f, c]) <= cap[f] * y[f],
                          domain=bq.range(n))
    elif way == "array":
        p += (fixed * y).sum() + (cost * x).sum()
        p += p.Constraint("serve", x.sum(axis=0) == 1)
        # An (m,) array does not broadcast against an (n, m) one: the rows are taken one by one.
        p += p.Constraint("capacity", lambda f: (demand * x[f]).sum() <= cap[f] * y[f], domain=bq.range(n))
    else:
        nf, nc, fx, c, d = data["n"], data["m"], data["fixed"], data["cost"], data["demand"]
        p += python_sum(way, (float(fx[f]) * y[f] for f in range(nf))) + python_sum(
            way, (float(c[f, k]) * x[f, k] for f in range(nf) for k in range(nc)))
        p += p.Constraint("serve", lambda k: python_sum(way, (x[f, k] for f in range(nf))) == 1,
                          domain=bq.range(m))
        p += p.Constraint("capacity", lambda f: python_sum(way, (float(d[k]) * x[f, k] for k in range(nc)))
                          <= cap[f] * y[f], domain=bq.range(n))
    return p


def qp_data(terms, rng):
    n = int(round(math.sqrt(terms)))
    return {"n": n, "Q": rng.random((n, n)), "mu": rng.random(n)}


def bq_qp(way, data):
    """A dense QP: sum over i, j of Q[i, j] x[i] x[j] minus mu . x, with a budget."""
    p = bq.Problem("qp")
    n = p.Length("n")
    Q = p.Float("Q", shape=(n, n))
    mu = p.Float("mu", shape=(n,))
    x = p.ContinuousVar("x", shape=(n,), lower_bound=0, upper_bound=1)
    if way == "lambda":
        p += bq.sum(n, lambda i: bq.sum(n, lambda j: Q[i, j] * x[i] * x[j])) - bq.sum(n, lambda i: mu[i] * x[i])
        p += p.Constraint("budget", bq.sum(n, lambda i: x[i]) == 1)
    elif way == "array":
        p += (Q * bq.genarray(lambda i, j: x[i] * x[j], (n, n))).sum() - (mu * x).sum()
        p += p.Constraint("budget", x.sum() == 1)
    else:
        size, q, m = data["n"], data["Q"], data["mu"]
        p += python_sum(way, (float(q[i, j]) * x[i] * x[j] for i in range(size) for j in range(size))) - python_sum(
            way, (float(m[i]) * x[i] for i in range(size)))
        p += p.Constraint("budget", python_sum(way, (x[i] for i in range(size))) == 1)
    return p


def edges_data(terms, rng):
    # `terms` edges over a hundredth as many binaries (10^4 at 10^6 edges).
    nodes = max(2, terms // 100)
    return {"n": nodes, "m": terms, "w": rng.random(terms), "u": rng.integers(0, nodes, terms),
            "v": rng.integers(0, nodes, terms)}


def bq_graph(way, data, quadratic):
    """A QUBO over the edges of a graph, sum over e of w[e] x[u[e]] x[v[e]] (`quadratic`), or
    the linear model of the same spelling, sum over e of w[e] x[u[e]]."""
    p = bq.Problem("qubo" if quadratic else "edges")
    n = p.Length("n")
    m = p.Length("m")
    w = p.Float("w", shape=(m,))
    u = p.Natural("u", shape=(m,), less_than=n)
    v = p.Natural("v", shape=(m,), less_than=n)
    x = p.BinaryVar("x", shape=(n,))
    if way == "lambda":
        p += bq.sum(m, lambda e: w[e] * x[u[e]] * x[v[e]]) if quadratic else bq.sum(m, lambda e: w[e] * x[u[e]])
    elif way == "array":
        p += (w * bq.genarray((lambda e: x[u[e]] * x[v[e]]) if quadratic else (lambda e: x[u[e]]), m)).sum()
    else:
        wd, ud, vd = data["w"], data["u"], data["v"]
        if quadratic:
            p += python_sum(way, (float(wd[e]) * x[int(ud[e])] * x[int(vd[e])] for e in range(len(wd))))
        else:
            p += python_sum(way, (float(wd[e]) * x[int(ud[e])] for e in range(len(wd))))
    return p


def pulp_knapsack(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import pulp

    n = data["n"]
    m = pulp.LpProblem("knapsack", pulp.LpMaximize)
    x = [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(n)]
    m += pulp.lpSum(data["v"][i] * x[i] for i in range(n))
    m += pulp.lpSum(data["w"][i] * x[i] for i in range(n)) <= data["cap"]
    if path is not None:
        m.writeLP(path)


def pulp_assignment(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import pulp

    n, cost = data["n"], data["cost"]
    m = pulp.LpProblem("assignment", pulp.LpMinimize)
    x = [[pulp.LpVariable(f"x{i}_{j}", cat="Binary") for j in range(n)] for i in range(n)]
    m += pulp.lpSum(cost[i, j] * x[i][j] for i in range(n) for j in range(n))
    for i in range(n):
        m += pulp.lpSum(x[i][j] for j in range(n)) == 1
    for j in range(n):
        m += pulp.lpSum(x[i][j] for i in range(n)) == 1
    if path is not None:
        m.writeLP(path)


def pulp_edges(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import pulp

    x = [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(data["n"])]
    model = pulp.LpProblem("edges", pulp.LpMinimize)
    model += pulp.lpSum(float(w) * x[u] for w, u in zip(data["w"], data["u"]))
    if path is not None:
        model.writeLP(path)


def linopy_qp(data, path=None):
    import linopy
    import xarray as xr

    n = data["n"]
    model = linopy.Model()
    x = model.add_variables(lower=0, upper=1, coords=[range(n)], dims=["i"], name="x")
    q = xr.DataArray(data["Q"], coords=[range(n), range(n)], dims=["i", "j"])
    mu = xr.DataArray(data["mu"], coords=[range(n)], dims=["i"])
    model.add_objective((q * x * x.rename(i="j")).sum() - (mu * x).sum())
    model.add_constraints(x.sum() == 1, name="budget")
    if path is not None:
        model.to_file(path, io_api="lp", progress=False)


def linopy_graph(data, path, quadratic):
    import linopy
    import xarray as xr

    model = linopy.Model()
    x = model.add_variables(binary=True, coords=[range(data["n"])], dims=["i"], name="x")

    def at(ends):
        """x at each edge's end, along the edges (the coordinate of x dropped)."""
        picked = x.to_linexpr().isel(i=xr.DataArray(ends, dims="e"))
        return linopy.LinearExpression(picked.data.drop_vars("i"), model)

    w = xr.DataArray(data["w"], dims=["e"])
    model.add_objective((w * at(data["u"]) * at(data["v"])).sum() if quadratic else (w * at(data["u"])).sum())
    if path is not None:
        model.to_file(path, io_api="lp", progress=False)


def linopy_knapsack(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import linopy
    import xarray as xr

    n = data["n"]
    m = linopy.Model()
    x = m.add_variables(binary=True, coords=[range(n)], name="x")
    w = xr.DataArray(data["w"], coords=[range(n)])
    v = xr.DataArray(data["v"], coords=[range(n)])
    m.add_objective((v * x).sum(), sense="max")
    m.add_constraints((w * x).sum() <= data["cap"], name="weight")
    if path is not None:
        m.to_file(path, io_api="lp", progress=False)


def linopy_assignment(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import linopy
    import xarray as xr

    n = data["n"]
    m = linopy.Model()
    x = m.add_variables(binary=True, coords=[range(n), range(n)], dims=["i", "j"], name="x")
    cost = xr.DataArray(data["cost"], coords=[range(n), range(n)], dims=["i", "j"])
    m.add_objective((cost * x).sum())
    m.add_constraints(x.sum("j") == 1, name="row")
    m.add_constraints(x.sum("i") == 1, name="col")
    if path is not None:
        m.to_file(path, io_api="lp", progress=False)


def pulp_facility(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import pulp

    n, m, cost, demand = data["n"], data["m"], data["cost"], data["demand"]
    model = pulp.LpProblem("facility", pulp.LpMinimize)
    y = [pulp.LpVariable(f"y{f}", cat="Binary") for f in range(n)]
    x = [[pulp.LpVariable(f"x{f}_{c}", cat="Binary") for c in range(m)] for f in range(n)]
    model += pulp.lpSum(data["fixed"][f] * y[f] for f in range(n)) + pulp.lpSum(
        cost[f, c] * x[f][c] for f in range(n) for c in range(m))
    for c in range(m):
        model += pulp.lpSum(x[f][c] for f in range(n)) == 1
    for f in range(n):
        model += pulp.lpSum(demand[c] * x[f][c] for c in range(m)) <= data["cap"][f] * y[f]
    if path is not None:
        model.writeLP(path)


def linopy_facility(data, path=None):
    """The model built, and written as an LP file when a path is given."""
    import linopy
    import xarray as xr

    n, m = data["n"], data["m"]
    model = linopy.Model()
    y = model.add_variables(binary=True, coords=[range(n)], dims=["f"], name="y")
    x = model.add_variables(binary=True, coords=[range(n), range(m)], dims=["f", "c"], name="x")
    fixed = xr.DataArray(data["fixed"], coords=[range(n)], dims=["f"])
    cost = xr.DataArray(data["cost"], coords=[range(n), range(m)], dims=["f", "c"])
    demand = xr.DataArray(data["demand"], coords=[range(m)], dims=["c"])
    cap = xr.DataArray(data["cap"], coords=[range(n)], dims=["f"])
    model.add_objective((fixed * y).sum() + (cost * x).sum())
    model.add_constraints(x.sum("f") == 1, name="serve")
    model.add_constraints((demand * x).sum("c") - cap * y <= 0, name="capacity")
    if path is not None:
        model.to_file(path, io_api="lp", progress=False)


# Each model: its data, its brevanquist problem, its PuLP build (None for quadratic models: PuLP
# builds linear ones only) and its linopy build (written as an LP file when given a path).
MODELS = {
    "knapsack": (knapsack_data, bq_knapsack, pulp_knapsack, linopy_knapsack),
    "assignment": (assignment_data, bq_assignment, pulp_assignment, linopy_assignment),
    "facility": (facility_data, bq_facility, pulp_facility, linopy_facility),
    "qp": (qp_data, bq_qp, None, linopy_qp),
    "qubo": (edges_data, lambda way, data: bq_graph(way, data, True), None,
             lambda data, path=None: linopy_graph(data, path, True)),
    "edges": (edges_data, lambda way, data: bq_graph(way, data, False), pulp_edges,
              lambda data, path=None: linopy_graph(data, path, False)),
}


def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def status_mb(field):
    """A memory line of /proc/self/status (the rusage peak survives exec, this one does not)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise RuntimeError(f"no {field} in /proc/self/status")


def compile_memory(name, way, terms):
    """Run in a process of its own: how far the peak resident memory rises above the memory in
    use before building (the Python ways build their terms then) and compiling once."""
    make_data, make_bq = MODELS[name][:2]
    data = make_data(terms, np.random.default_rng(0))
    before = status_mb("VmRSS")
    problem = make_bq(way, data)
    with KeepBytes():
        raw = problem.eval(data, constraint_detection=False)
    print(f"{status_mb('VmHWM') - before:.0f} {len(raw) / 1e6:.2f}")


def measured_memory_and_phases(name, way, terms):
    """The peak memory of one build and compilation in a process of its own, and the times of
    the compilation's phases as the extension reports them with BQ_PHASE_TIMES set."""
    run = subprocess.run([sys.executable, __file__, "--memory-of", name, way, str(terms)], check=True,
                         capture_output=True, text=True,
                         env=dict(os.environ, BQ_PHASE_TIMES="1"))
    line = next(text for text in run.stderr.splitlines() if text.startswith("compile:"))
    phases = {}
    for item in line.removeprefix("compile:").split(","):
        phase, seconds, _ = item.rsplit(" ", 2)
        phases[phase.strip()] = float(seconds)
    return float(run.stdout.split()[0]), phases


def phase_line(build, phases, from_bytes):
    """Construction, compilation, encoding and hand-off, the way the table's columns split."""
    evaluation = phases["objective"] + phases["constraints"] + phases["named functions"]
    instance = phases["decision variables"] + phases["assembly"]
    return (f"    phases: construction {build:.3f}, evaluation {evaluation:.3f} (objective "
            f"{phases['objective']:.3f}, constraints {phases['constraints']:.3f}), variables and "
            f"checks {instance:.3f}, encoding {phases['encoding']:.3f}, hand-off (from_bytes) "
            f"{from_bytes:.3f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--memory-of", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--python-repeat", type=int, default=1,
                        help="runs of the Python ways (and PuLP's build) at 10^6 terms and more")
    parser.add_argument("--pulp-max", type=int, default=100000, help="largest size PuLP writes")
    parser.add_argument("--models", default=",".join(MODELS))
    parser.add_argument("--ways", default=",".join(WAYS))
    args = parser.parse_args()
    if args.memory_of:
        compile_memory(args.memory_of[0], args.memory_of[1], int(args.memory_of[2]))
        return
    # The peers' imports are not part of what is timed.
    import linopy  # noqa: F401
    import pulp  # noqa: F401
    import xarray  # noqa: F401

    rng = np.random.default_rng(0)
    tmp = tempfile.mkdtemp()
    print(f"{'model':<11}{'way':<7}{'terms':>9} {'build':>8} {'compile':>8} {'total':>8} {'bytes MB':>9} "
          f"{'from_bytes':>10} {'eval':>8} {'linopy':>8} {'lin bld':>8} {'pulp':>8} {'pulp bld':>8} "
          f"{'lin/comp':>8} {'bld/comp':>8} {'pulp/tot':>8} {'eval/fb':>8} {'peak MB':>8}")
    for name in args.models.split(","):
        make_data, make_bq, run_pulp, run_linopy = MODELS[name]
        for terms in (int(s) for s in args.sizes.split(",")):
            data = make_data(terms, rng)
            large = terms >= 1000000
            linopy_time, _ = best_of(args.repeat, lambda: run_linopy(data, os.path.join(tmp, "m.lp")))
            linopy_build, _ = best_of(args.repeat, lambda: run_linopy(data))
            pulp_time = pulp_build = math.nan
            if run_pulp is not None:
                if terms <= args.pulp_max:
                    pulp_time, _ = best_of(1, lambda: run_pulp(data, os.path.join(tmp, "p.lp")))
                pulp_build, _ = best_of(args.python_repeat if large else args.repeat, lambda: run_pulp(data))
            reference = None
            for way in args.ways.split(","):
                python_way = way in ("list", "loop")
                repeat = args.python_repeat if python_way and large else args.repeat
                build, problem = best_of(repeat, lambda: make_bq(way, data))
                with KeepBytes():
                    compile_time, raw = best_of(repeat,
                                                lambda: problem.eval(data, constraint_detection=False))
                if reference is None:
                    reference = raw
                elif raw != reference:
                    raise SystemExit(f"{name} {terms}: the {way} way compiles to other bytes")
                from_bytes = eval_time = math.nan
                if way == "lambda":
                    from_bytes, _ = best_of(args.repeat, lambda: REAL_FROM_BYTES(raw))
                    eval_time, _ = best_of(args.repeat,
                                           lambda: problem.eval(data, constraint_detection=False))
                del problem
                memory, phases = measured_memory_and_phases(name, way, terms)
                total = build + compile_time
                print(f"{name:<11}{way:<7}{terms:>9} {build:>8.3f} {compile_time:>8.3f} {total:>8.3f} "
                      f"{len(raw) / 1e6:>9.2f} {from_bytes:>10.3f} {eval_time:>8.3f} {linopy_time:>8.3f} "
                      f"{linopy_build:>8.3f} {pulp_time:>8.3f} {pulp_build:>8.3f} "
                      f"{linopy_time / compile_time:>8.1f} {linopy_build / compile_time:>8.1f} "
                      f"{pulp_build / total:>8.1f} {eval_time / from_bytes:>8.2f} {memory:>8.0f}", flush=True)
                print(phase_line(build, phases, from_bytes), flush=True)
    print(f"peak resident memory of the whole run: {peak_rss_mb():.0f} MB")


if __name__ == "__main__":
    main()
