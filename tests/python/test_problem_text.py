"""A problem's text writes its objective in place: exactly the objective's own text, once, for a
short sum, long compact sums (given their room at once) and a tree nested a node per level."""

import pytest

import brevanquist as bq


def pairs(level):
    while len(level) > 1:
        level = [level[i] + level[i + 1] if i + 1 < len(level) else level[i]
                 for i in range(0, len(level), 2)]
    return level[0]


def nested(x, n):
    e = x[0]
    for i in range(1, n):
        e = x[i % 10] ** 2 + e  # no compact sum: a node per level
    return e


def chain(x, n):
    e = 0
    for i in range(n):
        e = e + 1.5 * x[i % 10]
    return e


@pytest.mark.parametrize("build", [
    lambda x: x[0] + 2 * x[1],
    lambda x: chain(x, 200_000),
    lambda x: pairs([2.5 * x[i % 10] for i in range(100_000)]),
    lambda x: nested(x, 60_000),
], ids=["short", "long chain", "long tree", "deep"])
def test_the_objective_is_written_once_as_its_own_text(build):
    p = bq.Problem("t")
    x = p.BinaryVar("x", shape=(10,))
    e = build(x)
    p += e
    shown = repr(e)
    assert shown.startswith("Expression(") and shown.endswith(")")
    assert repr(p) == f'Problem(name="t", sense=MINIMIZE, objective={shown[11:-1]}, constraints=[])'
