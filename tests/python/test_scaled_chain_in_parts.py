"""A chain scaled by a factor that changes at every level owes each term every later factor:
work that grows as the square of its length, shared out among threads once it is long. Each
coefficient must still take its factors one after another in the order written: the
coefficients compiled equal, bit for bit, those of scaling each term level by level."""

import os

import numpy as np
import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")

LEVELS = 12_000  # past the length from which the multiplications are made in parts

FACTORS = {
    "drifting": lambda i: 1 + (i % 1000) * 1e-7,
    "drifting every third level": lambda i: 0.9999 if i % 3 else 1.0003 + i * 1e-9,
    # Round after round: terms that start from one coefficient at one place of the round share
    # their scalings, and there are enough of those to be shared out among threads.
    "repeating after 100 levels": lambda i: 1 + (i % 100) * 1e-7,
}

COEFFICIENTS = {
    "distinct": lambda rng: 1 + 99 * rng.random(LEVELS),
    "ten values": lambda rng: 1 + rng.integers(0, 10, LEVELS) * 0.75,
}

# How a level is written, and the sign term i ends with among n levels.
SPELLINGS = {
    "a sum scaled": (lambda e, t, f: (e + t) * f, lambda i, n: 1.0),
    "a difference on the right scaled": (lambda e, t, f: (t - e) * f,
                                         lambda i, n: -1.0 if (n - 1 - i) % 2 else 1.0),
}


def level_by_level(coefficients, factors):
    # Term i meets the factors of levels i, i + 1, ... in turn.
    values = coefficients.copy()
    for level, factor in enumerate(factors):
        values[: level + 1] *= factor
    return values


@pytest.mark.parametrize("spelling", SPELLINGS)
@pytest.mark.parametrize("factor", FACTORS)
@pytest.mark.parametrize("coefficient", COEFFICIENTS)
def test_long_scaled_chains_compile_to_each_term_scaled_in_turn(spelling, factor, coefficient):
    step, sign = SPELLINGS[spelling]
    coefficients = COEFFICIENTS[coefficient](np.random.default_rng(11))
    factors = np.array([FACTORS[factor](i) for i in range(LEVELS)])
    p = bq.Problem("drift")
    x = p.BinaryVar("x", shape=(LEVELS,))
    e = 0
    for i in range(LEVELS):
        e = step(e, float(coefficients[i]) * x[i], float(factors[i]))
    p += e
    _bq_testing.reset_fast_roads_taken()
    instance = p.eval({}, constraint_detection=False)
    if (os.cpu_count() or 1) > 1:
        assert _bq_testing.fast_roads_taken()["in_parts"] > 0
    terms = instance.objective.linear_terms
    ids = {v.name + str(v.subscripts): v.id for v in instance.decision_variables}
    got = np.array([terms[ids[f"x[{i}]"]] for i in range(LEVELS)])
    expected = level_by_level(coefficients, factors) * [sign(i, LEVELS) for i in range(LEVELS)]
    wrong = np.flatnonzero(got != expected)
    assert wrong.size == 0, (wrong[:5], got[wrong[:5]], expected[wrong[:5]])
