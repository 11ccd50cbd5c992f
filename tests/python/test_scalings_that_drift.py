"""Chains scaled at every level by factors that never settle into a short cycle (`e = (e + t) *
f[i]`, the factors repeating after 5, 7, 1,000 levels or never), on the `wrapped_chain_scales`
road, and differences nested on the right so scaled (`(t - e) * f[i]`, `scaled_trees`): each
key's coefficient brought up through a log of the factors, a block of keys at a time.
Each compiles to the general road's bytes, as an objective, a constraint's side (detection on),
under `t - e` and `-(e + t)`; a factor of -0.0, 1.0 or a subnormal one among them, variables met
again and a drift before or after one repeated factor included."""

import json

import pytest

from child_process import ADDRESS_SANITIZER, expect_clean_exit

pytest.importorskip("_bq_testing")

SCRIPT = r"""
import hashlib, json
import brevanquist as bq
import _bq_testing
from instance_bytes import compiled_with_roads

N = LEVELS

def spine(x, factor, variable=lambda i: i, coefficient=lambda i: 2.5 + (i % 13) * 0.37,
          step=lambda e, t: e + t):
    e = 0
    for i in range(N):
        e = step(e, coefficient(i) * x[variable(i)]) * factor(i)
    return e

def repeating(period):
    return lambda i: 1 + (i % period) * 1e-7

NEVER = lambda i: 1 + i * 1e-7
CASES = {
    "never repeating": lambda x: spine(x, NEVER),
    "repeating after 5 levels": lambda x: spine(x, repeating(5)),
    "repeating after 7 levels": lambda x: spine(x, repeating(7)),
    "repeating after 1000 levels": lambda x: spine(x, repeating(1000)),
    "one coefficient": lambda x: spine(x, repeating(1000), coefficient=lambda i: 2.5),
    "negative and divided": lambda x: spine(
        x, lambda i: -NEVER(i) if i % 3 == 0 else 1 / NEVER(i)),
    "a factor of 1.0 every 9 levels": lambda x: spine(
        x, lambda i: 1.0 if i % 9 == 0 else NEVER(i)),
    "a factor of -0.0 halfway": lambda x: spine(x, lambda i: -0.0 if i == N // 2 else NEVER(i)),
    "a subnormal factor halfway": lambda x: spine(
        x, lambda i: 1e-310 if i == N // 2 else NEVER(i)),
    # Down to subnormal coefficients and back: each rounding kept.
    "coefficients subnormal on the way": lambda x: spine(
        x, lambda i: 1e-10 if 0 <= i - N // 2 < 31 else 1e10 if 31 <= i - N // 2 < 61
        else NEVER(i)),
    "coefficients that overflow": lambda x: spine(
        x, lambda i: 1e155 if i in (N // 2, N // 2 + 1) else NEVER(i)),
    "variables met again": lambda x: spine(x, NEVER, variable=lambda i: i % 300),
    # Logs that go round: owed as a long cycle, shared by the terms that start from one
    # coefficient at one place of it, or brought up each on its own when few are.
    "repeating after 50 levels, three coefficients": lambda x: spine(
        x, repeating(50), coefficient=lambda i: (1.5, 2.25, 3.0)[i % 3]),
    "repeating after 1000 levels, variables met again": lambda x: spine(
        x, repeating(1000), variable=lambda i: i % 300),
    "a round of negatives, 1.0, ints and floats": lambda x: spine(
        x, lambda i: (-1.0001, 1.0, 2, 0.5, 0.9999, -3, 1 / 3, 1.0002, 0.9998)[i % 9],
        coefficient=lambda i: (2.5, 1.0)[i % 2]),
    "a round, then a drift": lambda x: spine(
        x, lambda i: repeating(300)(i) if i < 3 * N // 4 else NEVER(i)),
    "a round with one coefficient, then a drift": lambda x: spine(
        x, lambda i: repeating(300)(i) if i < 3 * N // 4 else NEVER(i),
        coefficient=lambda i: 2.5),
    "a round, then one factor": lambda x: spine(
        x, lambda i: repeating(60)(i) if i < 3 * N // 4 else 1.0001, coefficient=lambda i: 2.5),
    "a round broken by -0.0": lambda x: spine(
        x, lambda i: -0.0 if i == 3 * N // 4 else repeating(50)(i), coefficient=lambda i: 2.5),
    "a round broken by 0": lambda x: spine(
        x, lambda i: 0 if i == 3 * N // 4 else repeating(50)(i), coefficient=lambda i: 2.5),
    "a round broken by inf": lambda x: spine(
        x, lambda i: float("inf") if i == 3 * N // 4 else repeating(50)(i),
        coefficient=lambda i: 2.5),
    "a round whose coefficients overflow": lambda x: spine(
        x, lambda i: 1e155 if i in (3 * N // 4, 3 * N // 4 + 50) else repeating(50)(i),
        coefficient=lambda i: 2.5),
    "a drift, then one factor": lambda x: spine(
        x, lambda i: NEVER(i) if i < N // 2 else 1.0001),
    "one factor, then a drift": lambda x: spine(
        x, lambda i: 1.0001 if i < N // 2 else NEVER(i)),
    # A difference nested on the right, scaled: a tree's map owes the factors.
    "on the right, never repeating": lambda x: spine(x, NEVER, step=lambda e, t: t - e),
    "on the right, repeating after 5 levels": lambda x: spine(
        x, repeating(5), step=lambda e, t: t - e),
    "on the right, variables met again": lambda x: spine(
        x, NEVER, variable=lambda i: i % 300, step=lambda e, t: t - e),
    "on the right, one factor, then a drift": lambda x: spine(
        x, lambda i: 1.0001 if i < N // 2 else NEVER(i), step=lambda e, t: t - e),
    "on the right, repeating after 50 levels, three coefficients": lambda x: spine(
        x, repeating(50), coefficient=lambda i: (1.5, 2.25, 3.0)[i % 3], step=lambda e, t: t - e),
    "on the right, repeating after 1000 levels, variables met again": lambda x: spine(
        x, repeating(1000), variable=lambda i: i % 300, step=lambda e, t: t - e),
    "on the right, a round, then a drift": lambda x: spine(
        x, lambda i: repeating(300)(i) if i < 3 * N // 4 else NEVER(i), step=lambda e, t: t - e),
    "on the right, a round with one coefficient, then one factor": lambda x: spine(
        x, lambda i: repeating(60)(i) if i < 3 * N // 4 else 1.0001, coefficient=lambda i: 2.5,
        step=lambda e, t: t - e),
    "on the right, coefficients that overflow": lambda x: spine(
        x, lambda i: 1e155 if i in (N // 2, N // 2 + 1) else NEVER(i), step=lambda e, t: t - e),
}
SIDES = {
    "objective": lambda p, x, e: p.__iadd__(e),
    "constraint": lambda p, x, e: p.__iadd__(p.Constraint("c", e <= 5)),
    "t - e": lambda p, x, e: p.__iadd__(x[0] - e),
    "-(e + t)": lambda p, x, e: p.__iadd__(-(e + x[0])),
}

def compiled(p, general):
    try:
        return hashlib.sha256(compiled_with_roads(lambda: (p, {}), general)[0]).hexdigest()
    except Exception as error:  # compared between the roads
        return type(error).__name__ + ": " + str(error)

out = {}
for name, make in CASES.items():
    for side, put in SIDES.items():
        if side != "objective" and name not in ("never repeating", "variables met again"):
            continue
        p = bq.Problem("drift")
        x = p.BinaryVar("x", shape=(N,))
        put(p, x, make(x))
        fast = compiled(p, general=False)
        taken = [road for road in ("wrapped_chain_scales", "scaled_trees")
                 if _bq_testing.fast_roads_taken().get(road, 0) > 0]
        out[f"{name}, {side}"] = {"fast": fast, "taken": taken,
                                  "general": compiled(p, general=True)}
# One prefix grown into two chains, one the objective and one a constraint's side: the map of
# each reads the prefix's records.
def two_chains(first, second):
    p = bq.Problem("drift")
    x = p.BinaryVar("x", shape=(N,))
    e = 0
    for i in range(N // 2):
        e = (e + (1.5, 2.25)[i % 2] * x[i]) * repeating(40)(i)
    a, b = e, e
    for i in range(N // 2, N):
        a = (a + 2.5 * x[i]) * first(i)
        b = (b + 2.5 * x[i]) * second(i)
    p += a
    p += p.Constraint("c", b <= 5)
    return p

for name, first, second in (("one round in both", repeating(40), repeating(40)),
                            ("another round in one", repeating(40), repeating(70)),
                            ("a drift in one", repeating(40), NEVER)):
    p = two_chains(first, second)
    out[f"a shared prefix, {name}"] = {"fast": compiled(p, general=False),
                                       "taken": ["wrapped_chain_scales"],
                                       "general": compiled(p, general=True)}
print(json.dumps(out))
"""

# Past the factors logged before every key is brought up (2,048) and several blocks of keys;
# under the address sanitizer fewer levels than the general road's recursion holds.
LEVELS = 1500 if ADDRESS_SANITIZER else 5000


# Factors the chain's records do not scale by (their conversion is no product by a number), and
# a tree whose coefficients overflow (its road counted only when it ends): left to the other
# roads.
NOT_TAKEN = {"a factor of -0.0 halfway, objective", "a subnormal factor halfway, objective",
             "a round broken by -0.0, objective", "a round broken by 0, objective",
             "a round broken by inf, objective",
             "on the right, coefficients that overflow, objective"}


def test_drifting_scalings_compile_as_the_general_road():
    out = json.loads(expect_clean_exit(SCRIPT.replace("N = LEVELS", f"N = {LEVELS}"), timeout=900))
    for name, case in out.items():
        assert case["fast"] == case["general"], name
        road = "scaled_trees" if name.startswith("on the right") else "wrapped_chain_scales"
        assert case["taken"] == ([] if name in NOT_TAKEN else [road]), name
