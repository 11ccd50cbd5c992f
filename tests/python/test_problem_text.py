"""A problem's text writes its objective in place: exactly the objective's own text, once, for a
short sum, long compact sums (given their room at once) and a tree nested a node per level."""

import pytest

import brevanquist as bq
from child_process import ADDRESS_SANITIZER

# Deep enough to start again on the large stack; under the address sanitizer, whose frames are
# larger, the nesting it refuses comes first (past some 28,000 levels).
DEEP = 20_000 if ADDRESS_SANITIZER else 100_000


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
    lambda x: nested(x, min(60_000, DEEP)),
], ids=["short", "long chain", "long tree", "deep"])
def test_the_objective_is_written_once_as_its_own_text(build):
    p = bq.Problem("t")
    x = p.BinaryVar("x", shape=(10,))
    e = build(x)
    p += e
    shown = repr(e)
    assert shown.startswith("Expression(") and shown.endswith(")")
    assert repr(p) == f'Problem(name="t", sense=MINIMIZE, objective={shown[11:-1]}, constraints=[])'


@pytest.mark.parametrize("terms, depth", [
    (100_000, 0),  # outgrows the room it was given: goes on in chunks
    (100_000, DEEP),  # then reaches the depth where it starts again on the large stack
    (3, DEEP),  # short, deep: never in chunks
], ids=["long", "long then deep", "deep"])
def test_a_text_longer_than_its_room_is_the_whole_text(terms, depth):
    # Names of 43 characters: far more characters a node than the room a long text is given at
    # first by the node, so the text is moved into chunks as it is printed; written after the
    # problem's start, which a run started again must find in its string as it was.
    name = "a_variable_with_a_rather_long_name_to_print"
    p = bq.Problem("t")
    x = p.BinaryVar(name, shape=(terms + 1,))
    e = 0
    for i in range(terms):
        e = e + (i % 5 + 2) * x[i]
    d = x[terms]
    for _ in range(depth):
        d = bq.abs(d)
    p += e + d
    p += p.Constraint("c", e + d <= 1)
    text = "0 + " + " + ".join(f"{i % 5 + 2} * {name}[{i}]" for i in range(terms))
    text += f" + {name}[{terms}]" + ".abs()" * depth
    assert repr(p.objective) == f"Expression({text})"
    assert repr(p.constraints["c"][0]) == (
        f'Constraint(name="c", sense=LESS_THAN_EQUAL, left={text}, right=1)')
    assert repr(p) == (f'Problem(name="t", sense=MINIMIZE, objective={text}, constraints={{c: '
                       f'[Constraint(name="c", sense=LESS_THAN_EQUAL, left={text}, right=1),],}})')
