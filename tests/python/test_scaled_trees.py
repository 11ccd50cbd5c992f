"""Compact trees whose wraps scale (`(a + b) * 1.0001`, `2 * (a + b)`, `(a + b) / 3` at every
level of pairs summed level by level, or on a spine nested on either side) evaluated in one pass
(the `scaled_trees` road): each compiles to the bytes of the general road and of the same sums
written as plain nodes (BQ_COMPACT_SUMS=0), failing alike, and a tree the pass cannot follow
(a product that is 0 or not finite, two numbers combined, a product written first around
another) is left to the other roads."""

import json

import pytest

from child_process import expect_clean_exit

pytest.importorskip("_bq_testing")

SCRIPT = r"""
import hashlib, json
import brevanquist as bq
import _bq_testing
from instance_bytes import instance_bytes

def level_by_level(terms, wraps):
    # Pairs summed level by level, the level's wrap (or none) around each sum of a pair.
    level, depth = list(terms), 0
    while len(level) > 1:
        wrap = wraps[depth % len(wraps)]
        level = [wrap(level[i] + level[i + 1]) if i + 1 < len(level) else level[i]
                 for i in range(0, len(level), 2)]
        depth += 1
    return level[0]

def mixed_levels(terms, steps):
    # Pairs joined level by level by the level's step (an addition, a difference, a wrap).
    level, depth = list(terms), 0
    while len(level) > 1:
        step = steps[depth % len(steps)]
        level = [step(level[i], level[i + 1]) if i + 1 < len(level) else level[i]
                 for i in range(0, len(level), 2)]
        depth += 1
    return level[0]

def spine(base, terms, step):
    e = base
    for i, t in enumerate(terms):
        e = step(e, t, i)
    return e

def floats(x, n, keys=None):
    return [(0.1 * (i % 7) + 0.3) * x[i % (keys or n)] for i in range(n)]

def integers(x, n, keys=None):
    return [(i % 5 + 1) * x[i % (keys or n)] for i in range(n)]

def growing(x, n, keys):
    # Coefficients scattered: differences of repeated variables do not cancel to 0.
    return [(0.3 + (i * 7919) % 1009 / 1013) * x[i % keys] for i in range(n)]

def with_constants(x, n):
    return [2.5 if i % 9 == 4 else (0.2 * (i % 3) + 0.7) * x[i % 10] for i in range(n)]

def base(x):
    return level_by_level(floats(x, 40, 10), [lambda s: s])

SCALE = lambda s: s * 1.0001
TWICE = lambda s: 2 * s
THIRD = lambda s: s / 3
PLAIN = lambda s: s
NEG = lambda s: -s
N = 1100  # past a tree's copy bound at the top levels and the groups' few keys

CASES = {
    "(a + b) * 1.0001 at every level": lambda x: level_by_level(floats(x, N), [SCALE]),
    "2 * (a + b) at every level": lambda x: level_by_level(floats(x, N), [TWICE]),
    "(a + b) / 3 at every level": lambda x: level_by_level(floats(x, N), [THIRD]),
    "scaled at every other level": lambda x: level_by_level(floats(x, N), [SCALE, PLAIN]),
    "scaled at every other level from the first": lambda x: level_by_level(floats(x, N),
                                                                           [PLAIN, TWICE]),
    "factors changing by level": lambda x: level_by_level(floats(x, N), [SCALE, THIRD, TWICE]),
    "scaled and negated": lambda x: level_by_level(floats(x, N), [SCALE, NEG, TWICE, PLAIN]),
    "differences among the levels": lambda x: mixed_levels(
        floats(x, N), [lambda a, b: (a + b) * 1.0001, lambda a, b: a - b,
                       lambda a, b: 2 * (a - b), lambda a, b: -(a + b)]),
    "integer coefficients": lambda x: level_by_level(integers(x, N), [TWICE, THIRD]),
    "repeated variables": lambda x: level_by_level(floats(x, N, 10), [SCALE]),
    "repeated variables every other level": lambda x: level_by_level(floats(x, N, 10),
                                                                      [PLAIN, SCALE]),
    "repeated variables with differences": lambda x: mixed_levels(
        growing(x, N, 10), [lambda a, b: (a - b) / 3, lambda a, b: a + b]),
    "constants among the terms": lambda x: level_by_level(with_constants(x, N), [SCALE, PLAIN]),
    "a spine on the left": lambda x: spine(base(x), floats(x, 600, 10),
                                           lambda e, t, i: (e + t) * 1.0001),
    "a spine on the right": lambda x: spine(base(x), floats(x, 600, 10),
                                            lambda e, t, i: (t + e) * 1.0001),
    "a spine turning": lambda x: spine(base(x), integers(x, 600, 10),
                                       lambda e, t, i: ((e + t) / 3, 2 * (t - e), -(e + t))[i % 3]),
    "a spine over distinct variables": lambda x: spine(base(x), floats(x, 600),
                                                       lambda e, t, i: (e + t) * 1.0001),
    "a spine added to a scaled tree": lambda x: spine(base(x), floats(x, 600, 10),
        lambda e, t, i: (e + t) * 1.0001 if i % 2 else level_by_level(
            [t, 2 * x[i % 7], e], [THIRD])),
    # A difference nested on the right, its right operand scaled: `t - e` at the tree's top.
    "a difference on the right, scaled": lambda x: spine(base(x), floats(x, 600, 10),
                                                     lambda e, t, i: (t - e) * 1.0001),
    "a difference on the right, scaled first": lambda x: spine(
        base(x), floats(x, 600), lambda e, t, i: 1.0001 * (t - e)),
    "a difference on the right, divided": lambda x: spine(base(x), floats(x, 600, 10),
                                                      lambda e, t, i: (t - e) / 3),
    "a difference on the right, negated and scaled": lambda x: spine(
        base(x), floats(x, 600, 10), lambda e, t, i: -(t - e) * 1.0001),
    "a difference on the right and a scaled sum in turn": lambda x: spine(
        0, floats(x, 601), lambda e, t, i: t - e if i % 2 else (e + t) * 1.0001),
    "a scaled difference and a negated sum in turn": lambda x: spine(
        0, floats(x, 600, 10), lambda e, t, i: 2 * (t - e) if i % 2 else -(e + t)),
    "a difference of a scaled operand": lambda x: spine(base(x), floats(x, 600, 10),
                                                      lambda e, t, i: t - e * 1.0001),
    "a difference of a scaled sum": lambda x: spine(base(x), floats(x, 600, 10),
                                                  lambda e, t, i: t - (e + t) * 1.0001),
    # Factors in a short cycle are owed as the cycle; a longer one settles the map as it turns.
    "a difference divided and a sum scaled in turn": lambda x: spine(
        0, floats(x, 600), lambda e, t, i: (t - e) / 1.0001 if i % 2 else (e + t) * 1.0001),
    "factors in a cycle of five": lambda x: spine(
        base(x), floats(x, 600), lambda e, t, i: (t - e) * (1 + i % 6 / 8)),
    "a cycle of factors, then another": lambda x: spine(
        base(x), floats(x, 600, 10),
        lambda e, t, i: (t - e) * ((1.0001, 3)[i % 2] if i < 300 else (0.5, 1.5, 0.7)[i % 3])),
    "differences of pairs, scaled": lambda x: mixed_levels(
        floats(x, N), [lambda a, b: (a - b) * 1.0001, lambda a, b: -(a - b) / 3,
                       lambda a, b: a - 2 * b]),
    "trees past the copying bound": lambda x: level_by_level(floats(x, 5000, 10),
                                                             [SCALE, PLAIN, THIRD]),
    "a tree of scaled trees added": lambda x: level_by_level(floats(x, N, 10), [SCALE]) +
                                              level_by_level(integers(x, N, 10), [THIRD]),
    # Each scaled tree of one variable taken whole before the next of that variable is read:
    # the next tree's terms join their own, not the one taken.
    "scaled trees of one variable each, added": lambda x: level_by_level(
        [(0.1 * (i % 7) + 0.3) * x[(i // 64) % 3] for i in range(N)], [SCALE] * 6 + [PLAIN] * 5),
    "scaled trees of one variable each, in differences": lambda x: mixed_levels(
        [(0.1 * (i % 7) + 0.3) * x[(i // 32) % 5] for i in range(N)],
        [lambda a, b: (a + b) * 1.0001] * 4 + [lambda a, b: 2 * (a - b), lambda a, b: a + b]),
    # One tree taken in several places: its terms read again for each.
    "a shared scaled tree": lambda x: (lambda s: 3 * (s - s * 1.0001) + -(s + x[2]))(
        level_by_level(floats(x, 300, 10), [SCALE, TWICE])),
    # Small trees added on a spine, each read into the spine's sum as its map's records.
    "scaled differences added": lambda x: spine(
        0, range(N - 1), lambda e, t, i: e + (x[i] - x[i + 1]) * (0.1 * (i % 7) + 0.3)),
    "differences scaled first, added": lambda x: spine(
        base(x), range(600), lambda e, t, i: e + (i % 5 + 1) * (x[i] - x[i + 1])),
    "differences added": lambda x: spine(0, range(600), lambda e, t, i: e + (x[i] - x[i + 1])),
    "negated differences added": lambda x: spine(
        0, range(600), lambda e, t, i: e + -(x[i] - x[i + 3])),
    "scaled sums and differences added, repeated variables": lambda x: spine(
        0, range(900), lambda e, t, i: e + ((x[i % 10] + x[(i + 3) % 10]) * 1.0001,
                                            (x[i % 10] - 2 * x[(i + 1) % 10]) / 3,
                                            -(x[i % 7] - x[7 + i % 3]) * 2.5)[i % 3]),
    "scaled differences and terms added in turn": lambda x: spine(
        0, floats(x, 600), lambda e, t, i: e + (t if i % 2 else (x[i] - x[i + 2] + t) * 1.5)),
    "scaled differences with constants added": lambda x: spine(
        0, range(600), lambda e, t, i: e + (x[i] - 2 + x[i + 1]) * 0.75),
    "scaled trees of many terms added": lambda x: spine(
        0, range(40), lambda e, t, i: e + level_by_level(floats(x, 24, 50), [PLAIN]) * (1 + i)),
    "scaled differences whose coefficients cancel": lambda x: spine(
        0, range(600), lambda e, t, i: e + (x[i % 2] - x[1 - i % 2]) * 1.5),
    "a scaled difference that cancels a variable": lambda x: spine(
        0, range(300), lambda e, t, i: e + (x[i] + x[i + 1] - (x[i] if i == 150 else x[i + 2])) * 3),
    "a scaled difference that overflows": lambda x: spine(
        0, range(300), lambda e, t, i: e + (x[i] - 2 * x[i + 1]) * (1e308 if i == 150 else 3)),
    "a factor of 0": lambda x: level_by_level(floats(x, 300), [SCALE, lambda s: s * 0.0]),
    "a factor of -0.0": lambda x: level_by_level(floats(x, 300), [lambda s: -0.0 * s]),
    "a quotient by 0": lambda x: level_by_level(floats(x, 300), [SCALE, lambda s: s / 0]),
    "coefficients that overflow": lambda x: level_by_level(floats(x, 300), [lambda s: s * 1e200]),
    "coefficients that vanish": lambda x: level_by_level(floats(x, 300), [lambda s: s * 1e-200]),
    "a difference on the right times 0": lambda x: spine(
        base(x), floats(x, 300), lambda e, t, i: (t - e) * (0.0 if i == 150 else 1.0001)),
    "a difference on the right times -0.0": lambda x: spine(
        base(x), floats(x, 300), lambda e, t, i: -0.0 * (t - e) if i == 150 else (t - e) * 3),
    "a difference on the right that overflows": lambda x: spine(
        base(x), floats(x, 300), lambda e, t, i: (t - e) * 1e10),
    "a difference on the right of a term not finite": lambda x: spine(
        base(x), [float("inf") * x[1] if i == 150 else t for i, t in enumerate(floats(x, 300))],
        lambda e, t, i: (t - e) * 1.0001),
    "a product first around another": lambda x: level_by_level(floats(x, 300),
                                                               [lambda s: 3 * (s * 1.1)]),
    # x[0] in the first half, -x[0] in the second: their scaled coefficients cancel at the top.
    "a sum of exactly 0": lambda x: level_by_level(
        [x[0]] + floats(x, 600)[1:256] + [-1 * x[0]] + floats(x, 600)[257:], [SCALE]),
}

def digest(v):
    return hashlib.sha256(v).hexdigest()

def compiled(p, general):
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        return digest(instance_bytes(p, {}, detection=True))
    except Exception as error:  # compared between the roads
        return type(error).__name__ + ": " + str(error)
    finally:
        _bq_testing.set_general_road_only(False)

out = {}
for name, make in CASES.items():
    p = bq.Problem("scaled")
    x = p.BinaryVar("x", shape=(N,))
    e = make(x)
    p += e
    p += p.Constraint("row", e <= 3)
    fast = compiled(p, general=False)
    taken = _bq_testing.fast_roads_taken().get("scaled_trees", 0)
    out[name] = {"instance": fast, "taken": taken, "general": compiled(p, general=True)}
print(json.dumps(out))
"""

# The trees the pass cannot follow: each gives up to the roads it would take otherwise.
LEFT_TO_OTHER_ROADS = {"a factor of 0", "a factor of -0.0", "a quotient by 0",
                       "coefficients that overflow", "coefficients that vanish",
                       "a product first around another", "a sum of exactly 0",
                       "a difference on the right times 0", "a difference on the right times -0.0",
                       "a difference on the right that overflows",
                       "a difference on the right of a term not finite",
                       "a scaled difference that cancels a variable",
                       "a scaled difference that overflows"}


def built(**env):
    return json.loads(expect_clean_exit(SCRIPT, timeout=900, settings=env))


def test_scaled_trees_compile_as_the_general_road_and_plain_nodes_do():
    compact = built(BQ_COMPACT_SUMS="1")
    plain = built(BQ_COMPACT_SUMS="0")
    for name, case in compact.items():
        assert case["instance"] == case["general"], name
        assert case["instance"] == plain[name]["instance"], name
        assert (case["taken"] > 0) == (name not in LEFT_TO_OTHER_ROADS), name
