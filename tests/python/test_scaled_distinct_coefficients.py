"""Chains scaled at every level whose terms start from distinct coefficients (random floats), so
that every key is scaled on its own: one factor, cycles of two to four in turn, negative and
divided ones, keys that share a coefficient or a variable, on a left spine (`wrapped_chain_scales`)
and on a difference nested on the right (`scaled_trees`), each with several thousand distinct
coefficients. Each compiles to the general road's bytes."""

import json

import pytest

from child_process import ADDRESS_SANITIZER, expect_clean_exit

pytest.importorskip("_bq_testing")

SCRIPT = r"""
import hashlib, json, random
import brevanquist as bq
import _bq_testing
from instance_bytes import instance_bytes

N = LEVELS
rng = random.Random(7)
C = [1 + 99 * rng.random() for _ in range(N)]

def spine(x, step, coefficient=lambda i: C[i], variable=lambda i: i):
    e = 0
    for i in range(N):
        e = step(e, coefficient(i) * x[variable(i)], i)
    return e

def cycle(*factors):
    return lambda e, t, i: (e + t) * factors[i % len(factors)]

CASES = {
    "one factor": lambda x: spine(x, cycle(1.0001)),
    "one factor written first": lambda x: spine(x, lambda e, t, i: 0.9999 * (e + t)),
    "a quotient": lambda x: spine(x, lambda e, t, i: (e + t) / 1.0003),
    "a negative factor": lambda x: spine(x, cycle(-1.0001)),
    "two factors in turn": lambda x: spine(x, cycle(1.0001, 0.9999)),
    "three factors in turn": lambda x: spine(x, cycle(1.0001, 0.9999, 1.0002)),
    "four factors in turn, one negative": lambda x: spine(x, cycle(1.0001, -0.9999, 1.0002, 0.9998)),
    "a cycle broken halfway": lambda x: spine(
        x, lambda e, t, i: (e + t) * ((1.0001, 0.9999)[i % 2] if i < N // 2 else 1.0002)),
    "negations among the scalings": lambda x: spine(
        x, lambda e, t, i: -(e + t) if i % 3 == 0 else (e + t) * 1.0001),
    # Keys that start from one coefficient owing different scalings, and keys met again.
    "coefficients shared by pairs of keys": lambda x: spine(
        x, cycle(1.0001, 0.9999), coefficient=lambda i: C[i % (N // 2)]),
    "variables met again": lambda x: spine(x, cycle(1.0001, 0.9999, 1.0002),
                                           variable=lambda i: i % 3000),
    "a difference on the right and a scaled sum in turn": lambda x: spine(
        x, lambda e, t, i: t - e if i % 2 else (e + t) * 1.0001),
    "a difference on the right and two factors in turn": lambda x: spine(
        x, lambda e, t, i: t - e if i % 2 else (e + t) * (1.0001 if i % 4 == 0 else 0.9999)),
}

def compiled(p, general):
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        return hashlib.sha256(instance_bytes(p, {}, detection=False)).hexdigest()
    finally:
        _bq_testing.set_general_road_only(False)

out = {}
for name, make in CASES.items():
    p = bq.Problem("distinct")
    x = p.BinaryVar("x", shape=(N,))
    p += make(x)
    fast = compiled(p, general=False)
    taken = _bq_testing.fast_roads_taken()
    roads = [r for r in ("wrapped_chain_scales", "scaled_trees") if taken.get(r, 0) > 0]
    out[name] = {"fast": fast, "roads": roads, "general": compiled(p, general=True)}
print(json.dumps(out))
"""


# Several blocks of distinct coefficients; under the address sanitizer fewer levels than the
# general road's recursion holds with its larger frames (past about 1,800).
LEVELS = 1500 if ADDRESS_SANITIZER else 5000


def test_distinct_coefficients_scaled_in_a_chain_compile_as_the_general_road():
    out = json.loads(expect_clean_exit(SCRIPT.replace("N = LEVELS", f"N = {LEVELS}"), timeout=900))
    for name, case in out.items():
        assert case["fast"] == case["general"], name
        assert case["roads"], name


def test_a_long_scaled_chain_compiles_to_its_coefficients_summed_plainly():
    # Keys over many blocks of the map's reading (pages given back behind it): factors 2 and 0.5
    # in turn scale exactly, so each coefficient ends as it started or halved, and the chain
    # compiles to the plain sum of those.
    import random

    import _bq_testing

    import brevanquist as bq
    from instance_bytes import instance_bytes

    n = 300_000
    rng = random.Random(11)
    c = [1 + 99 * rng.random() for _ in range(n)]

    def problem(objective):
        p = bq.Problem("long")
        x = p.BinaryVar("x", shape=(n,))
        p += objective(x)
        return p

    def scaled(x):
        e = 0
        for i in range(n):
            e = (e + c[i] * x[i]) * (2.0 if i % 2 == 0 else 0.5)
        return e

    def plain(x):
        e = 0
        for i in range(n):
            e = e + (c[i] if i % 2 == 0 else c[i] * 0.5) * x[i]
        return e

    _bq_testing.reset_fast_roads_taken()
    got = instance_bytes(problem(scaled), {})
    assert _bq_testing.fast_roads_taken().get("wrapped_chain_scales", 0) > 0
    assert got == instance_bytes(problem(plain), {})
