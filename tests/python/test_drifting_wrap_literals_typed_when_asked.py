"""Chains scaled by a factor that changes at every level keep no typed literal per factor: each
is made from the written literal when printing or saving asks for it. The problems saved, shown
and compiled are those of the general road, which types every literal at once: factors of -0.0,
0 and infinity among them (NaN is refused where it is written), integers and floats mixed,
factors that repeat, the factor on either side or dividing, wraps of six kinds in turn,
differences nested on the right, and a prefix shared by two sums."""

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

N = 40


def chain(x, factor, wrap=lambda e, f: e * f, step=lambda e, t: e + t):
    e = 0
    for i in range(N):
        e = wrap(step(e, (1.5 + i % 3) * x[i]), factor(i))
    return e


def on_the_right(e, t):
    return t - e


def drift(i):
    return 1 + (i % 7) * 1e-7


def with_at(special):
    return lambda i: special.get(i, drift(i))


# More kinds of wrap taking turns than the typing remembers as the last ones met.
TURNS = [lambda e, f: e * f, lambda e, f: -e, lambda e, f: e / f, lambda e, f: f * e,
         lambda e, f: e * 2, lambda e, f: -(e * f)]


def in_turn(e, kind_and_factor):
    kind, f = kind_and_factor
    return TURNS[kind](e, f)


def turning(i):
    return (i % len(TURNS), drift(i))


CASES = {
    "drifting, repeating after 7 levels": lambda x: [chain(x, drift)],
    "never repeating": lambda x: [chain(x, lambda i: 1 + i * 1e-7)],
    "-0.0 and 0 among them": lambda x: [chain(x, with_at({5: -0.0, 20: 0, 30: 0.0}))],
    "integers and floats mixed": lambda x: [chain(x, lambda i: (2, -3, 1, drift(i))[i % 4])],
    "infinity among them": lambda x: [chain(x, with_at({25: float("inf")}))],
    "the factor first": lambda x: [chain(x, drift, wrap=lambda e, f: f * e)],
    "dividing": lambda x: [chain(x, drift, wrap=lambda e, f: e / f)],
    "negated between": lambda x: [chain(x, drift, wrap=lambda e, f: -(e * f))],
    "six kinds of wrap in turn": lambda x: [chain(x, turning, wrap=in_turn)],
    # A difference nested on the right, scaled: a tree's wrap steps, typed when asked as well.
    "on the right": lambda x: [chain(x, drift, step=on_the_right)],
    "on the right, -0.0, 0 and integers": lambda x: [
        chain(x, with_at({3: -0.0, 9: 0, 15: 2, 21: -3}), step=on_the_right)],
    "on the right, the factor first": lambda x: [
        chain(x, drift, wrap=lambda e, f: f * e, step=on_the_right)],
    "on the right, never repeating, dividing": lambda x: [
        chain(x, lambda i: 1 + i * 1e-7, wrap=lambda e, f: e / f, step=on_the_right)],
    "on the right, infinity among them": lambda x: [
        chain(x, with_at({25: float("inf")}), step=on_the_right)],
    "on the right, negated between": lambda x: [
        chain(x, drift, wrap=lambda e, f: -(e * f), step=on_the_right)],
    "on the right, six kinds of wrap in turn": lambda x: [
        chain(x, turning, wrap=in_turn, step=on_the_right)],
    "on the right, a prefix in two sums": lambda x: (
        lambda e: [(x[N] - e) * 1.25, (x[0] - e) * 2.5 + x[1]])(
            chain(x, drift, step=on_the_right)),
    "a prefix in two sums": lambda x: (lambda e: [(e + x[N]) * 1.25, (e - x[N]) * 2.5 + x[0]])(
        chain(x, drift)),
}


def made(case, general):
    """What the problem of `case` saves, shows and compiles to, typed on the general road alone
    when `general`."""
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("drift")
        x = p.BinaryVar("x", shape=(N + 1,))
        sums = CASES[case](x)
        p += sums[0]
        for k, s in enumerate(sums[1:]):
            p += p.Constraint(f"c{k}", s <= 3)
        out = [p.to_protobuf(), p._repr_latex_(), repr(p), [repr(s) for s in sums]]
        try:
            out.append(instance_bytes(p, {}))
        except ValueError as error:  # a coefficient the instance cannot hold
            out.append((type(error).__name__, str(error)))
        return out
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("case", CASES)
def test_typed_wrap_literals_made_when_asked_are_the_general_roads(case):
    assert made(case, general=False) == made(case, general=True)
