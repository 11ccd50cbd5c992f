"""Models written term by term in Python, as users of other modelling libraries write them, against
PuLP and Pyomo building the same written models. See README.md ("Written models") for the cases.

    PYTHONPATH=build/dev/python_pkg /work/benchenv/bin/python bench/compile/bench_written.py
    ... bench_written.py --cases grid,rows2 --sizes 10000,100000 --coefs float,npfloat
    ... bench_written.py --cases 'model.*' --ops        # to_protobuf, from_protobuf, repr and LaTeX too

Every measurement runs in a process of its own (a fresh child), so that "first" is the first
compile of the process; "again" builds the same model once more in that process and compiles
it (best of `--repeat - 1` runs). Ours is the Problem and its expressions built in Python plus
`Problem.eval` up to the instance bytes (`ommx.v1.Instance.from_bytes` left out); a peer's is
its model object built (variables, objective and constraints), nothing solved or written.
"""

import argparse
import fnmatch
import functools
import gc
import json
import math
import os
import subprocess
import sys
import time

# ---------------------------------------------------------------------------------------------
# Coefficients: `unit` writes `x[i]`, the others `c[i] * x[i]` with `c` a list of Python floats or
# ints, or a NumPy array (so that `c[i]` is `np.float64` or `np.int64`). `float` and the others
# take 99 values, so that many terms start from one coefficient; `distinct` is a list of random
# floats, each different (what a scaled chain cannot share scalings over).

COEFS = ("unit", "float", "int", "npfloat", "npint", "distinct")


def coefficients(kind, n, seed=1):
    import numpy as np

    if kind == "distinct":
        return [float(v) for v in 1 + 99 * np.random.default_rng(seed).random(n)]
    values = np.random.default_rng(seed).integers(1, 100, n)
    if kind in ("unit", "float"):
        return [float(v) for v in values]
    if kind == "int":
        return [int(v) for v in values]
    if kind == "npfloat":
        return values.astype(float)
    if kind == "npint":
        return values.astype(np.int64)
    raise ValueError(kind)


def periodic_coefficients(kind, n, period=2):
    """1, 2, ..., period over and over, of the kind's type: a few values, 1 among them."""
    import numpy as np

    values = [1 + i % period for i in range(n)]
    if kind in ("unit", "float", "distinct"):
        return [float(v) for v in values]
    if kind == "int":
        return values
    return np.array(values, dtype=np.int64 if kind == "npint" else float)


def term(kind, c, v):
    return v if kind == "unit" else c * v


# ---------------------------------------------------------------------------------------------
# Spellings of one sum of n terms over `x` (n + 1 binaries). Each returns the expression (or, for
# `both`, the pair of sides).

def s_add(x, c, n, k):
    e = 0
    for i in range(n):
        e = e + term(k, c[i], x[i])
    return e


def s_iadd(x, c, n, k):
    e = 0
    for i in range(n):
        e += term(k, c[i], x[i])
    return e


def s_list(x, c, n, k, bq):
    return bq.sum([term(k, c[i], x[i]) for i in range(n)])


def s_pysum(x, c, n, k):
    return sum(term(k, c[i], x[i]) for i in range(n))


def s_both(x, c, n, k):
    half = n // 2
    return (sum(term(k, c[i], x[i]) for i in range(half)),
            sum(term(k, c[i], x[i]) for i in range(half, n)))


def s_products(x, c, n, k):
    e = 0
    for i in range(n):
        e = e + term(k, c[i], x[i]) * x[i + 1]
    return e


def s_right(x, c, n, k):
    e = 0
    for i in range(n):
        e = term(k, c[i], x[i]) + e
    return e


def s_tree(x, c, n, k):
    level = [term(k, c[i], x[i]) for i in range(n)]
    while len(level) > 1:
        pairs = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)]
        if len(level) % 2:
            pairs.append(level[-1])
        level = pairs
    return level[0]


def s_diff(x, c, n, k):
    e = 0
    for i in range(n):
        e = e - term(k, c[i], x[i])
    return e


def s_const(x, c, n, k):
    e = 0
    for i in range(n):
        e = e + term(k, c[i], x[i]) + 1.5
    return e


def s_neg(x, c, n, k):
    e = 0
    for i in range(n):
        e = -(e + x[i % 10])
    return e


def s_nest(x, c, n, k):
    e = 0
    for i in range(n):
        e = (e + term(k, c[i], x[i])) * 1.0
    return e


def s_rdiff(x, c, n, k):
    e = 0
    for i in range(n):
        e = term(k, c[i], x[i]) - e
    return e


def s_negl(x, c, n, k):
    e = 0
    for i in range(n):
        e = -e + term(k, c[i], x[i])
    return e


def s_lnest(x, c, n, k):
    e = 0
    for i in range(n):
        e = 1.0 * (e + term(k, c[i], x[i]))
    return e


def s_div(x, c, n, k):
    e = 0
    for i in range(n):
        e = (e + term(k, c[i], x[i])) / 1.0
    return e


def s_scaled(x, c, n, k):
    e = 0
    for i in range(n):
        e = (e + term(k, c[i], x[i])) * 1.0001
    return e


def s_drift(x, c, n, k):
    # A factor that changes at every level and repeats only after 1000 levels.
    e = 0
    for i in range(n):
        e = (e + term(k, c[i], x[i])) * (1 + (i % 1000) * 1e-7)
    return e


def s_rdrift(x, c, n, k):
    # A difference nested on the right scaled by the drifting factor.
    e = 0
    for i in range(n):
        e = (term(k, c[i], x[i]) - e) * (1 + (i % 1000) * 1e-7)
    return e


def s_lscaled(x, c, n, k):
    e = 0
    for i in range(n):
        e = 1.0001 * (e + term(k, c[i], x[i]))
    return e


def s_mixed(x, c, n, k):
    # Each step of the loop in another of the shapes above, in turn.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        step = i % 7
        if step == 0:
            e = e + t
        elif step == 1:
            e = t + e
        elif step == 2:
            e = e - t
        elif step == 3:
            e = -(e + x[i % 10])
        elif step == 4:
            e = e + t + 1.5
        elif step == 5:
            e = 1.0 * (e + t)
        else:
            e = t - e
    return e


def s_lmixed(x, c, n, k):
    # The steps that nest the sum on the left in turn.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        step = i % 6
        if step == 0:
            e = e + t
        elif step == 1:
            e = e - t
        elif step == 2:
            e = -(e + x[i % 10])
        elif step == 3:
            e = e + t + 1.5
        elif step == 4:
            e = 1.0001 * (e + t)
        else:
            e = -e + t
    return e


def s_rmixed(x, c, n, k):
    # Sums and differences on the right in turn.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        e = t + e if i % 2 == 0 else t - e
    return e


def s_zigzag(x, c, n, k):
    # A term on the left and on the right in turn.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        e = e + t if i % 2 == 0 else t + e
    return e


def s_rneg(x, c, n, k):
    # A negation around a sum nested on the right.
    e = 0
    for i in range(n):
        e = -(term(k, c[i], x[i]) + e)
    return e


def s_rwrap(x, c, n, k):
    # A difference nested on the right and a negated sum nested on the left, in turn.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        e = t - e if i % 2 else -(e + t)
    return e


def s_rscaled(x, c, n, k):
    # A difference nested on the right and a scaled sum nested on the left, in turn.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        e = t - e if i % 2 else (e + t) * 1.0001
    return e


def s_pick(x, c, n, k):
    # Three spellings of the next level built and one kept: every level shares the last three ways.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        e = (t - e, (e + t) * 1.0001, -(e + t))[i % 3]
    return e


def s_pick2(x, c, n, k):
    # Two spellings of the next level built and the later kept: it grows from where the first
    # left the sum's records.
    e = 0
    for i in range(n):
        t = term(k, c[i], x[i])
        e = (e - t, e + t)[1]
    return e


def s_halve(x, c, n, k):
    # Horner's rule with a factor below 1: past about 1,075 levels the first terms' coefficients
    # underflow to 0, which the compile refuses (TE 509, "the coefficient is zero") as it does
    # any product of coefficients that leaves a number the instance cannot hold.
    e = 0
    for i in range(n):
        e = e * 0.5 - term(k, c[i], x[i])
    return e


def s_pairdiff(x, c, n, k):
    # Differences of neighbours with the coefficient on the right, as `(x[i] - x[j]) * c[i]`.
    e = 0
    for i in range(n):
        d = x[i] - x[i + 1]
        e = e + (d if k == "unit" else d * c[i])
    return e


def s_squares(x, c, n, k):
    # Squared differences of neighbours, `c[i] * (x[i] - x[j]) * (x[i] - x[j])`: quadratic.
    e = 0
    for i in range(n):
        d = x[i] - x[i + 1]
        e = e + (d * d if k == "unit" else c[i] * d * d)
    return e


SPELLINGS = {"add": s_add, "iadd": s_iadd, "list": s_list, "pysum": s_pysum, "both": s_both,
             "products": s_products, "right": s_right, "tree": s_tree, "diff": s_diff,
             "const": s_const, "neg": s_neg, "nest": s_nest, "rdiff": s_rdiff, "negl": s_negl,
             "lnest": s_lnest, "div": s_div, "scaled": s_scaled, "drift": s_drift,
             "rdrift": s_rdrift, "lscaled": s_lscaled, "mixed": s_mixed, "lmixed": s_lmixed,
             "rmixed": s_rmixed, "zigzag": s_zigzag, "rneg": s_rneg, "rwrap": s_rwrap,
             "rscaled": s_rscaled, "pick": s_pick, "pick2": s_pick2, "halve": s_halve,
             "pairdiff": s_pairdiff, "squares": s_squares}


def ours_spelling(spelling, role, n, k):
    import brevanquist as bq

    c = coefficients(k, n)
    p = bq.Problem("written")
    size = p.Length("N")
    x = p.BinaryVar("x", shape=(size + 1,))
    fn = SPELLINGS[spelling]
    e = fn(x, c, n, k, bq) if spelling == "list" else fn(x, c, n, k)
    if spelling == "both":
        p += p.Constraint("sides", e[0] <= e[1])
    elif role.startswith("readd"):
        # The same row added again under its name, as a loop run twice adds it: allowed, and
        # compiled once. `readd<k>` adds it k times (past 8 the definitions are hashed).
        for _ in range(int(role[len("readd"):] or 2)):
            p += p.Constraint("row", e <= n)
    elif role.startswith("rebuilt"):
        # The row rebuilt by a loop of its own before each time it is added under its name:
        # equal sums, each typed afresh. `rebuilt<k>` adds it k times.
        for copy in range(int(role[len("rebuilt"):] or 2)):
            if copy > 0:
                e = fn(x, c, n, k, bq) if spelling == "list" else fn(x, c, n, k)
            p += p.Constraint("row", e <= n)
    elif role == "saved":
        p += e
        p += p.Constraint("row", e <= n)
    elif role == "objective":
        p += e
    else:
        p += p.Constraint("row", e <= n)
    return p, {"N": n}


def pulp_spelling(spelling, role, n, k):
    import pulp

    c = coefficients(k, n)
    m = pulp.LpProblem("written", pulp.LpMinimize)
    x = [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(n + 1)]
    if spelling == "both":
        half = n // 2
        m += (pulp.lpSum(term(k, c[i], x[i]) for i in range(half))
              <= pulp.lpSum(term(k, c[i], x[i]) for i in range(half, n))), "sides"
        return m
    e = pulp.lpSum(term(k, c[i], x[i]) for i in range(n))
    if role in ("objective", "saved"):
        m += e
    if role != "objective":
        m += e <= n, "row"
    return m


def pyomo_spelling(spelling, role, n, k):
    import pyomo.environ as pyo

    c = coefficients(k, n)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(n + 1), domain=pyo.Binary)
    x = m.x
    if spelling == "products":
        e = sum(term(k, c[i], x[i]) * x[i + 1] for i in range(n))
    elif spelling in ("pairdiff", "squares"):
        e = SPELLINGS[spelling](x, c, n, k)
    elif spelling == "both":
        half = n // 2
        m.c = pyo.ConstraintList()
        m.c.add(sum(term(k, c[i], x[i]) for i in range(half))
                <= sum(term(k, c[i], x[i]) for i in range(half, n)))
        return m
    else:
        e = sum(term(k, c[i], x[i]) for i in range(n))
    if role in ("objective", "saved"):
        m.obj = pyo.Objective(expr=e)
    if role != "objective":
        m.c = pyo.ConstraintList()
        m.c.add(e <= n)
    return m


# ---------------------------------------------------------------------------------------------
# Many written constraints.

def ours_rows2(n, k, values=coefficients):
    """n named constraints of two terms each."""
    import brevanquist as bq

    c = values(k, n + 1)
    p = bq.Problem("rows2")
    size = p.Length("N")
    x = p.BinaryVar("x", shape=(size + 1,))
    for i in range(n):
        p += p.Constraint(f"pair{i}", term(k, c[i], x[i]) + x[i + 1] <= 1)
    p += sum(x[i] for i in range(n + 1))
    return p, {"N": n}


# Other spellings of the rows of two terms: negated, the bound moved left, and a placeholder's
# elements as coefficients (its data given at the compile).
ROW_SPELLINGS = {
    "negated": lambda x, c, i: -x[i] - x[i + 1] >= -1,
    "moved": lambda x, c, i: x[i] + x[i + 1] - 1 <= 0,
    "data": lambda x, c, i: c[i] * x[i] + x[i + 1] <= 1,
}


def ours_rows2_spelled(n, k, spelling):
    """n named constraints of two terms each, spelled as `ROW_SPELLINGS[spelling]`."""
    import brevanquist as bq

    p = bq.Problem("rows2")
    size = p.Length("N")
    x = p.BinaryVar("x", shape=(size + 1,))
    c = p.Float("c", shape=(size + 1,))
    row = ROW_SPELLINGS[spelling]
    for i in range(n):
        p += p.Constraint(f"pair{i}", row(x, c, i))
    p += sum(x[i] for i in range(n + 1))
    return p, {"N": n, "c": periodic_coefficients("float", n + 1)}


def pulp_rows2(n, k, values=coefficients):
    import pulp

    c = values(k, n + 1)
    m = pulp.LpProblem("rows2", pulp.LpMinimize)
    x = [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(n + 1)]
    for i in range(n):
        m += term(k, c[i], x[i]) + x[i + 1] <= 1, f"pair{i}"
    m += pulp.lpSum(x)
    return m


def pyomo_rows2(n, k, values=coefficients):
    import pyomo.environ as pyo

    c = values(k, n + 1)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(n + 1), domain=pyo.Binary)
    m.pair = pyo.ConstraintList()
    for i in range(n):
        m.pair.add(term(k, c[i], m.x[i]) + m.x[i + 1] <= 1)
    m.obj = pyo.Objective(expr=sum(m.x[i] for i in range(n + 1)))
    return m


def grid_side(n):
    return max(1, math.isqrt(n))


def grid_costs(k, side):
    """`C[i, j]`: an ndarray for the NumPy kinds, else a list of lists read as `C[i][j]`."""
    flat = coefficients(k, side * side)
    if k.startswith("np"):
        return flat.reshape(side, side), lambda C, i, j: C[i, j]
    rows = [flat[i * side:(i + 1) * side] for i in range(side)]
    return rows, lambda C, i, j: C[i][j]


def ours_grid(n, k):
    """side rows of side terms, `sum(C[i, j] * x[i, j] for j) <= 50`, and a written objective."""
    import brevanquist as bq

    side = grid_side(n)
    C, at = grid_costs(k, side)
    p = bq.Problem("grid")
    S = p.Length("S")
    x = p.ContinuousVar("x", shape=(S, S), lower_bound=0, upper_bound=10)
    for i in range(side):
        p += p.Constraint(f"supply{i}", sum(term(k, at(C, i, j), x[i, j]) for j in range(side)) <= 50)
    p += sum(term(k, at(C, i, j), x[i, j]) for i in range(side) for j in range(side))
    return p, {"S": side}


def pulp_grid(n, k):
    import pulp

    side = grid_side(n)
    C, at = grid_costs(k, side)
    m = pulp.LpProblem("grid", pulp.LpMinimize)
    x = {(i, j): pulp.LpVariable(f"x_{i}_{j}", 0, 10) for i in range(side) for j in range(side)}
    for i in range(side):
        m += pulp.lpSum(term(k, at(C, i, j), x[i, j]) for j in range(side)) <= 50, f"supply{i}"
    m += pulp.lpSum(term(k, at(C, i, j), x[i, j]) for i in range(side) for j in range(side))
    return m


def pyomo_grid(n, k):
    import pyomo.environ as pyo

    side = grid_side(n)
    C, at = grid_costs(k, side)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(side), range(side), bounds=(0, 10))
    x = m.x
    m.supply = pyo.ConstraintList()
    for i in range(side):
        m.supply.add(sum(term(k, at(C, i, j), x[i, j]) for j in range(side)) <= 50)
    m.obj = pyo.Objective(expr=sum(term(k, at(C, i, j), x[i, j])
                                   for i in range(side) for j in range(side)))
    return m


# ---------------------------------------------------------------------------------------------
# Models written in a loop, as the peers' example folders write them. Sizes are in terms
# (about); the coefficient kind decides how the data are read (Python lists or NumPy arrays).

def data_array(k, shape, seed, low=1, high=100):
    import numpy as np

    values = np.random.default_rng(seed).integers(low, high, shape)
    if k.startswith("np"):
        return values.astype(np.int64 if k == "npint" else float)
    return values.astype(int if k == "int" else float).tolist()


def at2(a, i, j):
    return a[i][j]


def transport_data(n, k):
    side = max(2, math.isqrt(n // 3))
    cost = data_array(k, (side, side), 1)
    supply = [side * 60] * side
    demand = [side * 40] * side
    return side, cost, supply, demand


def ours_transport(n, k):
    import brevanquist as bq

    side, cost, supply, demand = transport_data(n, k)
    p = bq.Problem("transport")
    S = p.Length("S")
    x = p.ContinuousVar("x", shape=(S, S), lower_bound=0, upper_bound=1e6)
    p += sum(at2(cost, i, j) * x[i, j] for i in range(side) for j in range(side))
    for i in range(side):
        p += p.Constraint(f"supply{i}", sum(x[i, j] for j in range(side)) <= supply[i])
    for j in range(side):
        p += p.Constraint(f"demand{j}", sum(x[i, j] for i in range(side)) >= demand[j])
    return p, {"S": side}


def pulp_transport(n, k):
    import pulp

    side, cost, supply, demand = transport_data(n, k)
    m = pulp.LpProblem("transport", pulp.LpMinimize)
    x = pulp.LpVariable.dicts("x", (range(side), range(side)), 0, 1e6)
    m += pulp.lpSum(at2(cost, i, j) * x[i][j] for i in range(side) for j in range(side))
    for i in range(side):
        m += pulp.lpSum(x[i][j] for j in range(side)) <= supply[i], f"supply{i}"
    for j in range(side):
        m += pulp.lpSum(x[i][j] for i in range(side)) >= demand[j], f"demand{j}"
    return m


def pyomo_transport(n, k):
    import pyomo.environ as pyo

    side, cost, supply, demand = transport_data(n, k)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(side), range(side), bounds=(0, 1e6))
    m.obj = pyo.Objective(expr=sum(at2(cost, i, j) * m.x[i, j]
                                   for i in range(side) for j in range(side)))
    m.supply = pyo.Constraint(range(side), rule=lambda m, i: sum(m.x[i, j] for j in range(side))
                              <= supply[i])
    m.demand = pyo.Constraint(range(side), rule=lambda m, j: sum(m.x[i, j] for i in range(side))
                              >= demand[j])
    return m


BLEND_NUTRIENTS = 10


def blend_data(n, k):
    ingredients = max(2, n // (BLEND_NUTRIENTS + 2))
    cost = data_array(k, ingredients, 2)
    content = data_array(k, (BLEND_NUTRIENTS, ingredients), 3, 0, 20)
    need = [5.0 * ingredients] * BLEND_NUTRIENTS
    return ingredients, cost, content, need


def ours_blend(n, k):
    import brevanquist as bq

    ingredients, cost, content, need = blend_data(n, k)
    p = bq.Problem("blend")
    K = p.Length("K")
    x = p.ContinuousVar("x", shape=(K,), lower_bound=0, upper_bound=100)
    p += sum(cost[i] * x[i] for i in range(ingredients))
    p += p.Constraint("total", sum(x[i] for i in range(ingredients)) == 100)
    for r in range(BLEND_NUTRIENTS):
        p += p.Constraint(f"nutrient{r}",
                          sum(at2(content, r, i) * x[i] for i in range(ingredients)) >= need[r])
    return p, {"K": ingredients}


def pulp_blend(n, k):
    import pulp

    ingredients, cost, content, need = blend_data(n, k)
    m = pulp.LpProblem("blend", pulp.LpMinimize)
    x = [pulp.LpVariable(f"x{i}", 0, 100) for i in range(ingredients)]
    m += pulp.lpSum(cost[i] * x[i] for i in range(ingredients))
    m += pulp.lpSum(x[i] for i in range(ingredients)) == 100, "total"
    for r in range(BLEND_NUTRIENTS):
        m += pulp.lpSum(at2(content, r, i) * x[i] for i in range(ingredients)) >= need[r], \
            f"nutrient{r}"
    return m


def pyomo_blend(n, k):
    import pyomo.environ as pyo

    ingredients, cost, content, need = blend_data(n, k)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(ingredients), bounds=(0, 100))
    m.obj = pyo.Objective(expr=sum(cost[i] * m.x[i] for i in range(ingredients)))
    m.total = pyo.Constraint(expr=sum(m.x[i] for i in range(ingredients)) == 100)
    m.nutrient = pyo.Constraint(range(BLEND_NUTRIENTS), rule=lambda m, r: sum(
        at2(content, r, i) * m.x[i] for i in range(ingredients)) >= need[r])
    return m


KNAPSACKS = 4


def knapsack_data(n, k):
    items = max(2, n // (KNAPSACKS + 1))
    value = data_array(k, items, 4)
    weight = data_array(k, (KNAPSACKS, items), 5)
    capacity = [25.0 * items] * KNAPSACKS
    return items, value, weight, capacity


def ours_knapsack(n, k):
    """A knapsack with several weights."""
    import brevanquist as bq

    items, value, weight, capacity = knapsack_data(n, k)
    p = bq.Problem("knapsack", sense=bq.ProblemSense.MAXIMIZE)
    N = p.Length("N")
    x = p.BinaryVar("x", shape=(N,))
    e = 0
    for i in range(items):
        e += value[i] * x[i]
    p += e
    for d in range(KNAPSACKS):
        w = 0
        for i in range(items):
            w += at2(weight, d, i) * x[i]
        p += p.Constraint(f"weight{d}", w <= capacity[d])
    return p, {"N": items}


def pulp_knapsack(n, k):
    import pulp

    items, value, weight, capacity = knapsack_data(n, k)
    m = pulp.LpProblem("knapsack", pulp.LpMaximize)
    x = [pulp.LpVariable(f"x{i}", cat="Binary") for i in range(items)]
    m += pulp.lpSum(value[i] * x[i] for i in range(items))
    for d in range(KNAPSACKS):
        m += pulp.lpSum(at2(weight, d, i) * x[i] for i in range(items)) <= capacity[d], f"weight{d}"
    return m


def pyomo_knapsack(n, k):
    import pyomo.environ as pyo

    items, value, weight, capacity = knapsack_data(n, k)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(items), domain=pyo.Binary)
    m.obj = pyo.Objective(expr=sum(value[i] * m.x[i] for i in range(items)), sense=pyo.maximize)
    m.weight = pyo.Constraint(range(KNAPSACKS), rule=lambda m, d: sum(
        at2(weight, d, i) * m.x[i] for i in range(items)) <= capacity[d])
    return m


def pmedian_data(n, k):
    side = max(2, math.isqrt(n // 4))
    return side, data_array(k, (side, side), 6), max(1, side // 10)


def ours_pmedian(n, k):
    import brevanquist as bq

    side, dist, medians = pmedian_data(n, k)
    p = bq.Problem("pmedian")
    N = p.Length("N")
    x = p.ContinuousVar("x", shape=(N, N), lower_bound=0, upper_bound=1)
    y = p.BinaryVar("y", shape=(N,))
    p += sum(at2(dist, i, j) * x[i, j] for i in range(side) for j in range(side))
    for i in range(side):
        p += p.Constraint(f"single{i}", sum(x[i, j] for j in range(side)) == 1)
    for i in range(side):
        for j in range(side):
            p += p.Constraint(f"open{i}_{j}", x[i, j] <= y[j])
    p += p.Constraint("count", sum(y[j] for j in range(side)) == medians)
    return p, {"N": side}


def pulp_pmedian(n, k):
    import pulp

    side, dist, medians = pmedian_data(n, k)
    m = pulp.LpProblem("pmedian", pulp.LpMinimize)
    x = pulp.LpVariable.dicts("x", (range(side), range(side)), 0, 1)
    y = pulp.LpVariable.dicts("y", range(side), cat="Binary")
    m += pulp.lpSum(at2(dist, i, j) * x[i][j] for i in range(side) for j in range(side))
    for i in range(side):
        m += pulp.lpSum(x[i][j] for j in range(side)) == 1, f"single{i}"
    for i in range(side):
        for j in range(side):
            m += x[i][j] <= y[j], f"open{i}_{j}"
    m += pulp.lpSum(y[j] for j in range(side)) == medians, "count"
    return m


def pyomo_pmedian(n, k):
    import pyomo.environ as pyo

    side, dist, medians = pmedian_data(n, k)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(side), range(side), bounds=(0, 1))
    m.y = pyo.Var(range(side), domain=pyo.Binary)
    m.obj = pyo.Objective(expr=sum(at2(dist, i, j) * m.x[i, j]
                                   for i in range(side) for j in range(side)))
    m.single = pyo.Constraint(range(side), rule=lambda m, i: sum(m.x[i, j] for j in range(side)) == 1)
    m.open = pyo.Constraint(range(side), range(side), rule=lambda m, i, j: m.x[i, j] <= m.y[j])
    m.count = pyo.Constraint(expr=sum(m.y[j] for j in range(side)) == medians)
    return m


def warehouse_data(n, k):
    customers = max(2, math.isqrt(n // 3) * 2)
    warehouses = max(1, customers // 4)
    fixed = data_array(k, warehouses, 7, 100, 1000)
    cost = data_array(k, (warehouses, customers), 8)
    demand = data_array(k, customers, 9, 1, 20)
    capacity = [10.0 * customers] * warehouses
    return warehouses, customers, fixed, cost, demand, capacity


def ours_warehouse(n, k):
    """Capacitated warehouse location: open warehouses, serve every customer's demand."""
    import brevanquist as bq

    W_, C_, fixed, cost, demand, capacity = warehouse_data(n, k)
    p = bq.Problem("warehouse")
    W = p.Length("W")
    C = p.Length("C")
    y = p.BinaryVar("y", shape=(W,))
    x = p.ContinuousVar("x", shape=(W, C), lower_bound=0, upper_bound=1)
    e = 0
    for w in range(W_):
        e += fixed[w] * y[w]
        for c in range(C_):
            e += at2(cost, w, c) * x[w, c]
    p += e
    for c in range(C_):
        p += p.Constraint(f"served{c}", sum(x[w, c] for w in range(W_)) == 1)
    for w in range(W_):
        p += p.Constraint(f"capacity{w}",
                          sum(demand[c] * x[w, c] for c in range(C_)) <= capacity[w] * y[w])
    return p, {"W": W_, "C": C_}


def pulp_warehouse(n, k):
    import pulp

    W_, C_, fixed, cost, demand, capacity = warehouse_data(n, k)
    m = pulp.LpProblem("warehouse", pulp.LpMinimize)
    y = pulp.LpVariable.dicts("y", range(W_), cat="Binary")
    x = pulp.LpVariable.dicts("x", (range(W_), range(C_)), 0, 1)
    m += (pulp.lpSum(fixed[w] * y[w] for w in range(W_))
          + pulp.lpSum(at2(cost, w, c) * x[w][c] for w in range(W_) for c in range(C_)))
    for c in range(C_):
        m += pulp.lpSum(x[w][c] for w in range(W_)) == 1, f"served{c}"
    for w in range(W_):
        m += pulp.lpSum(demand[c] * x[w][c] for c in range(C_)) <= capacity[w] * y[w], \
            f"capacity{w}"
    return m


def pyomo_warehouse(n, k):
    import pyomo.environ as pyo

    W_, C_, fixed, cost, demand, capacity = warehouse_data(n, k)
    m = pyo.ConcreteModel()
    m.y = pyo.Var(range(W_), domain=pyo.Binary)
    m.x = pyo.Var(range(W_), range(C_), bounds=(0, 1))
    m.obj = pyo.Objective(expr=sum(fixed[w] * m.y[w] for w in range(W_))
                          + sum(at2(cost, w, c) * m.x[w, c] for w in range(W_) for c in range(C_)))
    m.served = pyo.Constraint(range(C_), rule=lambda m, c: sum(m.x[w, c] for w in range(W_)) == 1)
    m.capacity = pyo.Constraint(range(W_), rule=lambda m, w: sum(
        demand[c] * m.x[w, c] for c in range(C_)) <= capacity[w] * m.y[w])
    return m


LOT_PRODUCTS = 10


def lotsizing_data(n, k):
    periods = max(2, n // (9 * LOT_PRODUCTS))
    demand = data_array(k, (LOT_PRODUCTS, periods), 10, 0, 50)
    setup = data_array(k, (LOT_PRODUCTS, periods), 11, 50, 200)
    hold = data_array(k, (LOT_PRODUCTS, periods), 12, 1, 5)
    return periods, demand, setup, hold, 200.0 * LOT_PRODUCTS


def lotsizing_problem(cap):
    """The lot sizing problem's variables: production, stock and set-ups of products over periods."""
    import brevanquist as bq

    p = bq.Problem("lotsizing")
    P = p.Length("P")
    T = p.Length("T")
    make = p.ContinuousVar("make", shape=(P, T), lower_bound=0, upper_bound=cap)
    stock = p.ContinuousVar("stock", shape=(P, T), lower_bound=0, upper_bound=1e6)
    on = p.BinaryVar("on", shape=(P, T))
    return p, make, stock, on


def ours_lotsizing(n, k):
    """Capacitated lot sizing: production, stock and set-ups of several products over periods."""
    T_, demand, setup, hold, cap = lotsizing_data(n, k)
    P_ = LOT_PRODUCTS
    p, make, stock, on = lotsizing_problem(cap)
    e = 0
    for q in range(P_):
        for t in range(T_):
            e = e + at2(setup, q, t) * on[q, t] + at2(hold, q, t) * stock[q, t]
    p += e
    for q in range(P_):
        for t in range(T_):
            before = stock[q, t - 1] if t > 0 else 0
            p += p.Constraint(f"balance{q}_{t}",
                              before + make[q, t] - stock[q, t] == at2(demand, q, t))
            p += p.Constraint(f"setup{q}_{t}", make[q, t] <= cap * on[q, t])
    for t in range(T_):
        p += p.Constraint(f"capacity{t}", sum(make[q, t] for q in range(P_)) <= cap)
    return p, {"P": P_, "T": T_}


def pulp_lotsizing(n, k):
    import pulp

    T_, demand, setup, hold, cap = lotsizing_data(n, k)
    P_ = LOT_PRODUCTS
    m = pulp.LpProblem("lotsizing", pulp.LpMinimize)
    make = pulp.LpVariable.dicts("make", (range(P_), range(T_)), 0, cap)
    stock = pulp.LpVariable.dicts("stock", (range(P_), range(T_)), 0, 1e6)
    on = pulp.LpVariable.dicts("on", (range(P_), range(T_)), cat="Binary")
    m += pulp.lpSum(at2(setup, q, t) * on[q][t] + at2(hold, q, t) * stock[q][t]
                    for q in range(P_) for t in range(T_))
    for q in range(P_):
        for t in range(T_):
            before = stock[q][t - 1] if t > 0 else 0
            m += before + make[q][t] - stock[q][t] == at2(demand, q, t), f"balance{q}_{t}"
            m += make[q][t] <= cap * on[q][t], f"setup{q}_{t}"
    for t in range(T_):
        m += pulp.lpSum(make[q][t] for q in range(P_)) <= cap, f"capacity{t}"
    return m


def pyomo_lotsizing(n, k):
    import pyomo.environ as pyo

    T_, demand, setup, hold, cap = lotsizing_data(n, k)
    P_ = LOT_PRODUCTS
    m = pyo.ConcreteModel()
    m.make = pyo.Var(range(P_), range(T_), bounds=(0, cap))
    m.stock = pyo.Var(range(P_), range(T_), bounds=(0, 1e6))
    m.on = pyo.Var(range(P_), range(T_), domain=pyo.Binary)
    m.obj = pyo.Objective(expr=sum(at2(setup, q, t) * m.on[q, t] + at2(hold, q, t) * m.stock[q, t]
                                   for q in range(P_) for t in range(T_)))
    m.balance = pyo.Constraint(range(P_), range(T_), rule=lambda m, q, t: (
        m.stock[q, t - 1] if t > 0 else 0) + m.make[q, t] - m.stock[q, t] == at2(demand, q, t))
    m.setup = pyo.Constraint(range(P_), range(T_), rule=lambda m, q, t: m.make[q, t]
                             <= cap * m.on[q, t])
    m.capacity = pyo.Constraint(range(T_), rule=lambda m, t: sum(m.make[q, t] for q in range(P_))
                                <= cap)
    return m


COLOURS = 5


def colouring_data(n):
    """A graph of about n / COLOURS edges (each node joined to the next and to two others), so
    that the conflicts number about n."""
    import numpy as np

    nodes = max(3, n // (3 * COLOURS))
    rng = np.random.default_rng(13)
    edges = set()
    for u in range(nodes):
        for v in (u + 1, *rng.integers(0, nodes, 2).tolist()):
            v %= nodes
            if u != v:
                edges.add((min(u, v), max(u, v)))
    return nodes, sorted(edges)


def ours_colouring(n, k):
    """Graph colouring: one colour a node, conflicts written one by one, fewest colours used."""
    import brevanquist as bq

    nodes, edges = colouring_data(n)
    p = bq.Problem("colouring")
    V = p.Length("V")
    C = p.Length("C")
    x = p.BinaryVar("x", shape=(V, C))
    w = p.BinaryVar("w", shape=(C,))
    p += sum(w[c] for c in range(COLOURS))
    for v in range(nodes):
        p += p.Constraint(f"one_{v}", sum(x[v, c] for c in range(COLOURS)) == 1)
    for u, v in edges:
        for c in range(COLOURS):
            p += p.Constraint(f"conf_{u}_{v}_{c}", x[u, c] + x[v, c] <= 1)
    for v in range(nodes):
        for c in range(COLOURS):
            p += p.Constraint(f"used_{v}_{c}", x[v, c] <= w[c])
    return p, {"V": nodes, "C": COLOURS}


def pulp_colouring(n, k):
    import pulp

    nodes, edges = colouring_data(n)
    m = pulp.LpProblem("colouring", pulp.LpMinimize)
    x = pulp.LpVariable.dicts("x", (range(nodes), range(COLOURS)), cat="Binary")
    w = pulp.LpVariable.dicts("w", range(COLOURS), cat="Binary")
    m += pulp.lpSum(w[c] for c in range(COLOURS))
    for v in range(nodes):
        m += pulp.lpSum(x[v][c] for c in range(COLOURS)) == 1, f"one_{v}"
    for u, v in edges:
        for c in range(COLOURS):
            m += x[u][c] + x[v][c] <= 1, f"conf_{u}_{v}_{c}"
    for v in range(nodes):
        for c in range(COLOURS):
            m += x[v][c] <= w[c], f"used_{v}_{c}"
    return m


def pyomo_colouring(n, k):
    import pyomo.environ as pyo

    nodes, edges = colouring_data(n)
    m = pyo.ConcreteModel()
    m.x = pyo.Var(range(nodes), range(COLOURS), domain=pyo.Binary)
    m.w = pyo.Var(range(COLOURS), domain=pyo.Binary)
    m.obj = pyo.Objective(expr=sum(m.w[c] for c in range(COLOURS)))
    m.one = pyo.Constraint(range(nodes), rule=lambda m, v: sum(m.x[v, c] for c in range(COLOURS))
                           == 1)
    m.conf = pyo.ConstraintList()
    for u, v in edges:
        for c in range(COLOURS):
            m.conf.add(m.x[u, c] + m.x[v, c] <= 1)
    m.used = pyo.Constraint(range(nodes), range(COLOURS), rule=lambda m, v, c: m.x[v, c] <= m.w[c])
    return m


# ---------------------------------------------------------------------------------------------
# The cases: name -> (ours, pulp, pyomo, quick sizes, description). A case's builders take
# (n, coefficient kind) and return (Problem, data) or the peer's model.

def spelling_case(spelling, role, sizes, pulp=True):
    def ours(n, k):
        return ours_spelling(spelling, role, n, k)

    def pulp_build(n, k):
        return pulp_spelling(spelling, role, n, k)

    def pyomo_build(n, k):
        return pyomo_spelling(spelling, role, n, k)

    return ours, (pulp_build if pulp else None), pyomo_build, sizes


QUICK = (10_000,)
CASES = {}
for _role in ("objective", "constraint"):
    for _s in ("add", "iadd", "list", "pysum", "products"):
        CASES[f"{_role}.{_s}"] = spelling_case(_s, _role, QUICK, pulp=_s != "products")
CASES["constraint.both"] = spelling_case("both", "constraint", QUICK)
# The written chain as objective and constraint at once: what --ops saves, reads and shows.
CASES["saved.chain"] = spelling_case("add", "saved", (300_000,))
DEPTH_SPELLINGS = ("right", "tree", "diff", "const", "neg", "nest", "rdiff", "negl", "lnest",
                   "div", "scaled", "drift", "rdrift", "lscaled", "mixed", "lmixed", "rmixed",
                   "zigzag", "pick", "pick2")
for _s in DEPTH_SPELLINGS:
    # The association and depth spellings: no peer (the peers' builds are the same sums).
    CASES[f"depth.{_s}"] = spelling_case(_s, "objective", QUICK)[:1] + (None, None, QUICK)
    # The same sum as the one constraint's side: what detection reads.
    CASES[f"constraint.{_s}"] = spelling_case(_s, "constraint", QUICK)[:1] + (None, None, QUICK)
# The chain's row added twice under its name: the repeat is found by hashing both definitions.
CASES["constraint.readd"] = spelling_case("add", "readd", QUICK)[:1] + (None, None, QUICK)
for _times in (9, 20):
    CASES[f"constraint.readd{_times}"] = (spelling_case("add", f"readd{_times}", QUICK)[:1]
                                          + (None, None, QUICK))
# The chain's row rebuilt by its loop and added again, 20 times: equal sums typed afresh.
CASES["constraint.rebuilt20"] = (spelling_case("add", "rebuilt20", QUICK)[:1]
                                 + (None, None, QUICK))
# Terms that are themselves small sums, scaled or squared: Pyomo builds the same loops.
for _s in ("pairdiff", "squares"):
    CASES[f"objective.{_s}"] = spelling_case(_s, "objective", QUICK, pulp=False)
# depth.halve only at sizes its coefficients stay above 0.
CASES["depth.halve"] = spelling_case("halve", "objective", (1000,))[:1] + (None, None, (1000,))
# Depth spellings compiled a node per level, apart from `depth.*`: at 10^6 one touches gigabytes,
# another takes about an hour.
for _s in ("rneg", "rwrap", "rscaled"):
    CASES[f"slow.{_s}"] = spelling_case(_s, "objective", QUICK)[:1] + (None, None, QUICK)
CASES["rows2"] = (ours_rows2, pulp_rows2, pyomo_rows2, (10_000,))
# Coefficients 1 and 2 in turn: the rows of 1 may be sides, those of 2 are none.
CASES["rows2.periodic"] = tuple(
    functools.partial(build, values=periodic_coefficients)
    for build in (ours_rows2, pulp_rows2, pyomo_rows2)) + ((10_000,),)
for _s in ROW_SPELLINGS:
    CASES[f"rows2.{_s}"] = (functools.partial(ours_rows2_spelled, spelling=_s), None, None,
                            (10_000,))
CASES["grid"] = (ours_grid, pulp_grid, pyomo_grid, (90_000,))
for _name in ("transport", "blend", "knapsack", "pmedian", "warehouse", "lotsizing",
              "colouring"):
    CASES[f"model.{_name}"] = (globals()[f"ours_{_name}"], globals()[f"pulp_{_name}"],
                               globals()[f"pyomo_{_name}"], (10_000,))

OPS = ("to_protobuf", "from_protobuf", "repr", "to_latex")


# ---------------------------------------------------------------------------------------------
# One measurement in a child process.

def status_kb(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field)


def reset_peak():
    """Sets the peak resident size back to the current one (Linux), so the next peak is an op's."""
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        return True
    except OSError:
        return False


def child_ours(case, n, k, detection, repeat):
    import ommx.v1

    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    ours = CASES[case][0]
    runs = []
    digest = None
    for _ in range(max(2, repeat)):
        gc.collect()
        start = time.perf_counter()
        p, data = ours(n, k)
        built = time.perf_counter()
        raw = p.eval(data, constraint_detection=detection)
        done = time.perf_counter()
        runs.append((built - start, done - built))
        if digest is None:
            import hashlib

            digest = hashlib.sha256(raw).hexdigest()
        del p, raw
    again = min(runs[1:], key=sum)
    return {"build": runs[0][0], "first": runs[0][1], "build_again": again[0],
            "again": again[1], "digest": digest}


def child_peer(case, peer, n, k, repeat):
    builder = CASES[case][1 if peer == "pulp" else 2]
    best = None
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        m = builder(n, k)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        del m
    return {"build": best}


def resident_kb():
    """The resident size once the allocator handed back what is free (glibc), after a moment
    for values dropped on a background thread."""
    import ctypes

    try:
        trim = ctypes.CDLL("libc.so.6").malloc_trim
    except (OSError, AttributeError):
        return status_kb("VmRSS")
    gc.collect()
    trim(0)
    time.sleep(0.2)
    trim(0)
    return status_kb("VmRSS")


def child_op(case, n, k, op):
    import brevanquist as bq

    start_kb = resident_kb()
    p, _ = CASES[case][0](n, k)
    model_kb = resident_kb() - start_kb
    buf = p.to_protobuf() if op == "from_protobuf" else None
    if op == "from_protobuf":
        # The problem read back is set beside the one built in Python, alone in the process.
        del p
    gc.collect()
    resident_kb()
    exact = reset_peak()
    before = status_kb("VmRSS")
    start = time.perf_counter()
    if op == "to_protobuf":
        out = p.to_protobuf()
    elif op == "from_protobuf":
        out = bq.from_protobuf(buf)
    elif op == "repr":
        out = repr(p)
    else:
        out = p._repr_latex_()
    elapsed = time.perf_counter() - start
    # The result stays alive here, so the peak above what is resident after the op is the
    # op's transient share alone (beside the peak above the model, which holds the result too).
    high = status_kb("VmHWM")
    peak = high - before
    kept = resident_kb()
    size = len(out) if isinstance(out, (bytes, str)) else len(buf)
    return {"time": elapsed, "peak_mb": peak / 1024, "transient_mb": (high - kept) / 1024,
            "result_mb": (kept - before) / 1024, "model_mb": model_kb / 1024,
            "exact_peak": exact, "size": size}


def run_child(*args):
    run = subprocess.run([sys.executable, os.path.abspath(__file__), "--one", json.dumps(args)],
                         capture_output=True, text=True, env=os.environ)
    if run.returncode != 0:
        return {"error": (run.stderr.strip().splitlines() or ["failed"])[-1]}
    return json.loads(run.stdout)


# ---------------------------------------------------------------------------------------------

def fmt(v, width=8, digits=3):
    return f"{'-':>{width}}" if v is None else f"{v:>{width}.{digits}f}"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--one", help=argparse.SUPPRESS)
    parser.add_argument("--cases", default="grid,rows2,objective.add,objective.list,model.transport",
                        help="comma-separated case names or globs ('all', 'model.*', 'depth.*')")
    parser.add_argument("--sizes", help="terms, comma-separated (default: each case's quick size)")
    parser.add_argument("--coefs", default="float,npfloat", help=f"of {', '.join(COEFS)}")
    parser.add_argument("--detection", default="both", choices=("on", "off", "both"))
    parser.add_argument("--repeat", type=int, default=3, help="runs in each process")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--ops", action="store_true", help="time to_protobuf, from_protobuf, repr, to_latex")
    parser.add_argument("--list", action="store_true", help="list the cases")
    args = parser.parse_args()
    if args.one:
        kind, *rest = json.loads(args.one)
        result = {"ours": child_ours, "peer": child_peer, "op": child_op}[kind](*rest)
        print(json.dumps(result))
        return
    if args.list:
        for name, (ours, *_rest, sizes) in CASES.items():
            # A partial's own docstring describes functools.partial, not the case.
            build = ours.func if isinstance(ours, functools.partial) else ours
            print(f"{name:<22} {sizes[0]:>8}  {(build.__doc__ or '').strip()}")
        return
    patterns = ["*"] if args.cases == "all" else args.cases.split(",")
    cases = [c for c in CASES if any(fnmatch.fnmatchcase(c, pat) for pat in patterns)]
    if not cases:
        raise SystemExit(f"no case matches {args.cases}; --list lists them")
    coefs = args.coefs.split(",")
    detections = {"on": [True], "off": [False], "both": [True, False]}[args.detection]
    print(f"load average at the start: {os.getloadavg()[0]:.1f}")
    header = (f"{'case':<20}{'coef':<8}{'terms':>8} {'build':>7} {'first':>7} {'again':>7} "
              f"{'total':>7} {'off 1st':>7} {'off tot':>7} {'on/off':>7} {'pulp':>7} {'pyomo':>7} "
              f"{'/pulp':>6} {'/pyomo':>6} {'off/pulp':>8} {'off/pyo':>7}")
    print("seconds; total = build + first compile; off 1st = the first compile without detection;"
          " ratios: ours' total / the peer's build")
    print(header)
    digests = {}
    for case in cases:
        ours, pulp_build, pyomo_build, quick = CASES[case]
        sizes = [int(float(s)) for s in args.sizes.split(",")] if args.sizes else quick
        for n in sizes:
            for k in coefs:
                results = {d: run_child("ours", case, n, k, d, args.repeat) for d in detections}
                peers = {}
                if not args.no_peers:
                    for peer, fn in (("pulp", pulp_build), ("pyomo", pyomo_build)):
                        if fn is not None:
                            peers[peer] = run_child("peer", case, peer, n, k, args.repeat)
                errors = [r["error"] for r in list(results.values()) + list(peers.values())
                          if "error" in r]
                if errors:
                    print(f"{case:<20}{k:<8}{n:>8} error: {errors[0]}", flush=True)
                    continue
                for d, r in results.items():
                    # NumPy and Python coefficients of one value must compile to the same bytes.
                    values = k if k in ("unit", "distinct") else "drawn"
                    digests.setdefault((case, n, d, values), set()).add(r["digest"])
                main_run = results.get(True) or results[False]
                total = main_run["build"] + main_run["first"]
                off = results.get(False)
                off_total = off["build"] + off["first"] if off else None
                on_off = ratio(total, off_total) if True in results and off else None
                pulp_t = peers.get("pulp", {}).get("build")
                pyomo_t = peers.get("pyomo", {}).get("build")
                print(f"{case:<20}{k:<8}{n:>8} {fmt(main_run['build'], 7)} "
                      f"{fmt(main_run['first'], 7)} {fmt(main_run['again'], 7)} {fmt(total, 7)} "
                      f"{fmt(off and off['first'], 7)} {fmt(off_total, 7)} {fmt(on_off, 7, 2)} {fmt(pulp_t, 7)} {fmt(pyomo_t, 7)} "
                      f"{fmt(ratio(total, pulp_t), 6, 2)} {fmt(ratio(total, pyomo_t), 6, 2)} "
                      f"{fmt(ratio(off_total, pulp_t), 8, 2)} {fmt(ratio(off_total, pyomo_t), 7, 2)}",
                      flush=True)
                if args.ops:
                    # Set against the compile without detection (the first of its process) and
                    # the size written or read: the peak above the model per byte or character.
                    compile_off = (off or main_run)["first"]
                    for op in OPS:
                        r = run_child("op", case, n, k, op)
                        if "error" in r:
                            print(f"    {op:<14} error: {r['error']}")
                            continue
                        unit = "chars" if op in ("repr", "to_latex") else "bytes"
                        per_size = r["peak_mb"] * 2**20 / r["size"] if r["size"] else None
                        per_transient = (r["transient_mb"] * 2**20 / r["size"]
                                         if r["size"] else None)
                        print(f"    {op:<14} {r['time']:>8.3f} s ({fmt(ratio(r['time'], compile_off), 5, 1)}"
                              f" x compile)  peak {r['peak_mb']:>7.1f} MB"
                              f"{'' if r['exact_peak'] else ' (above the peak so far)'}"
                              f" ({fmt(per_size, 4, 2)} x size)"
                              f"  above the result {r['transient_mb']:>7.1f} MB"
                              f" ({fmt(per_transient, 4, 2)} x size)  {r['size']} {unit}", flush=True)
                        if op == "from_protobuf":
                            print(f"    {'':<14} the problem read keeps {r['result_mb']:>7.1f} MB,"
                                  f" built in Python {r['model_mb']:>7.1f} MB", flush=True)
    print(f"load average at the end: {os.getloadavg()[0]:.1f}")
    split = [key for key, found in digests.items() if len(found) != 1]
    if split:
        raise SystemExit(f"coefficient kinds compiled to other bytes: {split}")


if __name__ == "__main__":
    main()
