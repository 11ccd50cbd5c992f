"""Compact trees of sums, differences and sign wraps (BQ_TREE_WRAPS=1) evaluated as sums of
signed records (the `signed_trees` road): each compiles to the bytes of the general road and of
the same sums written as plain nodes, failing alike; its objective at random points is the value
the same Python expression computes with numbers for the variables; and a tree the fold cannot
follow (two operands of several terms joined, a scaling other than a sign, a sign that cannot be
turned) is left to the general road."""

import json

import pytest

from child_process import expect_clean_exit

pytest.importorskip("_bq_testing")

SCRIPT = r"""
import hashlib, json, math, random
import brevanquist as bq
import _bq_testing
from instance_bytes import instance_bytes, REAL_FROM_BYTES

K = 5  # few variables: each one's coefficient is a fold of many terms

def coefficient(i):
    return (-0.0, 0.1 * (i % 7) + 0.3, -(0.7 * (i % 5) + 0.2), 3)[i % 4]

def pairs(terms):
    while len(terms) > 1:
        terms = [terms[i] + terms[i + 1] if i + 1 < len(terms) else terms[i]
                 for i in range(0, len(terms), 2)]
    return terms[0]

def tree(x, k, first=0):
    return pairs([coefficient(first + i) * x[(first + i) % K] for i in range(k)])

def loop(x, n, steps, first=None):
    # A tree first: the steps then grow it (from 0 only some spellings make one).
    e = tree(x, 40) if first is None else first
    for i in range(n):
        t = coefficient(i) * x[i % K]
        e = steps[i % len(steps)](e, t, x, i)
    return e

MIXED = [lambda e, t, x, i: e + t, lambda e, t, x, i: t + e, lambda e, t, x, i: e - t,
         lambda e, t, x, i: -(e + x[i % K]), lambda e, t, x, i: e + t + 1.5,
         lambda e, t, x, i: 1.0 * (e + t), lambda e, t, x, i: t - e]
SIGNS = [lambda e, t, x, i: -(e + t), lambda e, t, x, i: (e - t) / -1,
         lambda e, t, x, i: t - -1 * e, lambda e, t, x, i: e / 1 + t,
         lambda e, t, x, i: -1.0 * (t + e), lambda e, t, x, i: 2 - e,
         lambda e, t, x, i: t + (e * -1)]
BEFORE_THE_LEAD = [lambda e, t, x, i: -e, lambda e, t, x, i: t + e, lambda e, t, x, i: e - t,
                   lambda e, t, x, i: -e, lambda e, t, x, i: t + e, lambda e, t, x, i: e + t]
# A sum's third entry added before its negated operand, on the variable of the term before:
# two terms of one key summed before the operand's fold joins them.
THIRD_ENTRY = [lambda e, t, x, i: -e, lambda e, t, x, i: t + e,
               lambda e, t, x, i: x[(i - 1) % K] + e]
GROWING = [lambda e, t, x, i: 1.0 * (e + t), lambda e, t, x, i: e + 1e308 * x[1]]
PRODUCTS = [lambda e, t, x, i: -(e + t * x[(i + 1) % K]), lambda e, t, x, i: x[i % K] * x[0] - e,
            lambda e, t, x, i: e + 2.5 * x[i % K] * x[(i + 2) % K]]

def scaled(c):
    return [lambda e, t, x, i: e + t, lambda e, t, x, i: -(e - t), lambda e, t, x, i: c * (e + t)]

def with_term(steps, term):
    return steps + [lambda e, t, x, i: e + term * x[1]]


# Each sum, whether the signed road takes it and whether it fails to compile (on every road).
CASES = {
    "the mixed loop": (lambda x: loop(x, 400, MIXED, first=0), True, False),
    "the mixed loop past a tree's copy limit": (lambda x: loop(x, 5000, MIXED, first=0), True,
                                                 False),
    "signs of every spelling": (lambda x: loop(x, 300, SIGNS), True, False),
    "terms added before a negated sum": (lambda x: loop(x, 300, BEFORE_THE_LEAD), True, False),
    "a third entry added before a negated sum": (lambda x: loop(x, 300, THIRD_ENTRY), False,
                                                 False),
    "products of two variables": (lambda x: loop(x, 200, PRODUCTS), True, False),
    "over a constant": (lambda x: loop(x, 200, MIXED, first=2.5), True, False),
    "a negated tree added on both sides": (lambda x: x[1] + (-tree(x, 20) + x[1]), True, False),
    "a difference around it all": (lambda x: x[2] - (x[3] - -(tree(x, 20) - x[2])), True, False),
    "two negated trees added": (lambda x: -tree(x, 20) + -tree(x, 17, 3), False, False),
    "a tree less a negated tree": (lambda x: tree(x, 20) - (-tree(x, 17, 3)), False, False),
    "a term added after a negated sum's second entry": (
        lambda x: x[1] + (x[1] + -tree(x, 20)), False, False),
    "a scaling by 2.0": (lambda x: loop(x, 100, scaled(2.0)), False, False),
    "a scaling by -0.0": (lambda x: loop(x, 100, scaled(-0.0)), False, False),
    "a quotient by 0": (lambda x: loop(x, 100, [lambda e, t, x, i: (e + t) / 0.0]), False, True),
    "a quotient by 0 after the tree": (lambda x: loop(x, 100, SIGNS) / 0, True, True),
    "large coefficients": (lambda x: loop(x, 100, with_term(SIGNS, 1e308)), True, False),
    "coefficients that overflow": (lambda x: loop(x, 100, GROWING), True, True),
    "the least integer": (lambda x: loop(x, 100, with_term(SIGNS, -2**63)), True, False),
    "large integers": (lambda x: loop(x, 100, with_term(SIGNS, 2**62 + 1)), True, False),
}

# Coefficients whose sums lose the other terms to rounding: their values at points depend on
# the order of the additions, which no independent evaluation shares.
HUGE = {"large coefficients", "the least integer", "large integers"}

# Wraps around sums nested on the right, and on the left in turn, from a number: the levels below
# the first compact tree are written nodes under wraps. Whether the signed road takes each.
RIGHT_NESTED = {
    "-(t + e)": ([lambda e, t, x, i: -(t + e)], True),
    "-(e + t) and t - e in turn": ([lambda e, t, x, i: -(e + t), lambda e, t, x, i: t - e], True),
    "(e + t) * 1.0001 and t - e in turn": (
        [lambda e, t, x, i: (e + t) * 1.0001, lambda e, t, x, i: t - e], False),
}
FAULTS = {
    "a coefficient that is not finite": lambda x: math.inf * x[1],
    "an index out of bounds": lambda x: 2.5 * x[K + 2],
    "a type error": lambda x: 2.5 * x[1, 2],
}

def faulty(steps, level, fault):
    # The steps, the term at `level` replaced by the fault's.
    return [lambda e, t, x, i, step=step: step(e, FAULTS[fault](x) if i == level else t, x, i)
            for step in steps]

for spelling, (steps, road) in RIGHT_NESTED.items():
    for n in (40, 5000):
        CASES[f"{spelling}, {n} levels"] = (
            lambda x, steps=steps, n=n: loop(x, n, steps, first=0), road, False)
    # Below the first tree, where it starts, and deep in it.
    for fault in FAULTS:
        for level in (5, 15, 700):
            CASES[f"{spelling}, {fault} at level {level}"] = (
                lambda x, steps=steps, fault=fault, level=level: loop(
                    x, 1000, faulty(steps, level, fault), first=0), None, True)

def digest(v):
    return hashlib.sha256(v if isinstance(v, bytes) else v.encode()).hexdigest()

def compiled(p, general):
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        return instance_bytes(p, {}, detection=True), None
    except Exception as error:  # compared between the roads
        return None, type(error).__name__ + ": " + str(error)
    finally:
        _bq_testing.set_general_road_only(False)

out = {}
for name, (make, road, fails) in CASES.items():
    p = bq.Problem("signed")
    x = p.BinaryVar("x", shape=(K,))
    try:
        e = make(x)
        p += e
        p += p.Constraint("row", e <= 3)
    except Exception as error:  # a type error: compared with the plain nodes' one
        message = type(error).__name__ + ": " + str(error)
        out[name] = {"instance": message, "taken": 0, "fails": True, "expected": [None, fails],
                     "general": message, "points": []}
        continue
    raw, error = compiled(p, general=False)
    taken = _bq_testing.fast_roads_taken().get("signed_trees", 0)
    general, general_error = compiled(p, general=True)
    case = {"instance": digest(raw) if raw else error, "taken": taken, "fails": raw is None,
            "expected": [road, fails],
            "general": digest(general) if general else general_error, "points": []}
    if raw and name not in HUGE:
        instance = REAL_FROM_BYTES(raw)
        ids = {v.subscripts[0]: v.id for v in instance.decision_variables if v.name == "x"}
        rng = random.Random(len(name))
        for _ in range(3):
            point = [float(rng.randrange(2)) for _ in range(K)]
            solution = instance.evaluate({ids[k]: point[k] for k in range(K)})
            case["points"].append([solution.objective, make(point)])
    out[name] = case
print(json.dumps(out))
"""


def built(**env):  # a setting of None: unset in the child
    return json.loads(expect_clean_exit(SCRIPT, timeout=600, settings=env))


def test_signed_trees_compile_as_the_general_road_and_plain_nodes_do():
    signed = built(BQ_TREE_WRAPS="1", BQ_COMPACT_SUMS="1")
    plain = built(BQ_TREE_WRAPS="0", BQ_COMPACT_SUMS="0")
    for name, case in signed.items():
        road, fails = case["expected"]
        assert case["instance"] == case["general"], name
        assert case["instance"] == plain[name]["instance"], name
        if road is not None:
            assert (case["taken"] > 0) == road, name
        assert case["fails"] == fails, name
        for value, independent in case["points"]:
            assert value == pytest.approx(independent, rel=1e-9, abs=1e-9), name
