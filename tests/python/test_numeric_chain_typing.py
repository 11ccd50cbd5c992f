"""Numeric nodes nested on the right and under unary operators (`e = t + e`, `e = -(e + t)`,
`e = c * (e + t)`, in any order) are typed in a loop along the chain (fast road
`numeric_chains`); the general road types them a frame per level. Both must give the same
typed problem, and the same failure with the same frames wherever in the chain it lies."""

import random

import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")

STEPS = {
    "e + t": lambda e, t: e + t, "t + e": lambda e, t: t + e, "e - t": lambda e, t: e - t,
    "t - e": lambda e, t: t - e, "-(e + t)": lambda e, t: -(e + t), "-e + t": lambda e, t: -e + t,
    "1.5 * (e + t)": lambda e, t: 1.5 * (e + t), "(e + t) * 2": lambda e, t: (e + t) * 2,
    "(e + t) / 4": lambda e, t: (e + t) / 4, "e ** 1 + t": lambda e, t: e ** 1 + t,
    "t * (t + e)": lambda e, t: t * (t + e),
}
# Terms of one node, of products (a binary node beside the chain, shorter than it), and of three
# leaves either way round; the failing term (`x[i, 0]` of a one-dimensional x) at a level.
TERMS = {
    "element": lambda x, y, i: x[i],
    "products": lambda x, y, i: [2 * x[i], x[i] * y, 2 * x[i] * y, 2.5 * (x[i] * y)][i % 4],
    "shared": lambda x, y, i: SHARED[0],
}
SHARED = []


def outcome(seed, term, fails_at, general):
    rng = random.Random(seed)
    p = bq.Problem("chain")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
    SHARED[:] = [x[0] + y]
    names = list(STEPS)
    e = y if seed % 2 else 0
    for i in range(120):
        t = x[i, 0] if i == fails_at else TERMS[term](x, y, i)
        e = STEPS[rng.choice(names)](e, t)
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        p += e
        p += p.Constraint("row", e <= 4)
        text = p.to_protobuf()
    except Exception as error:  # the failure itself is what is compared
        text = f"{type(error).__name__}: {error}"
    finally:
        _bq_testing.set_general_road_only(False)
    return text, _bq_testing.fast_roads_taken()["numeric_chains"] > 0


@pytest.mark.parametrize("term", list(TERMS))
def test_chains_type_on_both_roads_alike(term):
    for seed in range(6):
        for fails_at in (None, 0, 1, 59, 119):
            fast, taken = outcome(seed, term, fails_at, general=False)
            general, taken_generally = outcome(seed, term, fails_at, general=True)
            assert fast == general, (seed, term, fails_at)
            assert not taken_generally
            assert taken or fails_at == 0, (seed, term, fails_at)
            assert isinstance(fast, bytes) == (fails_at is None)
