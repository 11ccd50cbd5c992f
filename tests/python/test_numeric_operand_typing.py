"""The operands a numeric chain leaves off it (`c * d * d` beside the sum in `e = e + c * d * d`)
are typed in one recursion over their nodes (fast road `numeric_operands`); the general road types
each node through the entry, a frame per node. Both must give the same compiled problem, or the
same failure with the same frames and spans, whatever the operand's nodes and wherever a bad node
lies in it (deeper than the recursion goes, or under sums nested in operands, too)."""

import pytest

import brevanquist as bq
from instance_bytes import added_and_compiled, kept_as, written_sum_outcome  # noqa: F401 - kept_as: both ways the squares are built

pytest.importorskip("_bq_testing")

TERMS = 60
DEEP = 40  # levels of a product nested on the left, past what the recursion takes itself


def deep_product(v, i, leaf):
    t = leaf
    for k in range(DEEP):
        t = t * (1.5 if k % 2 else v.y[i])
    return t


def nested_sums(v, i, leaf):
    # Operands under sums of lists under operands: a failure at the bottom comes out through each.
    t = leaf
    for _ in range(6):
        t = bq.sum([t * 2 + v.y[i], v.x[i + 1]]) * 3
    return t


def cube(v, i):
    d = v.x[i] - v.y[i + 1]  # held three times
    return d * d * d


def paired_under_sum(v, i, sum_first):
    # The second holder of a difference inside what the entry types (a sum of a list).
    d = v.x[i] - v.y[i]
    s = bq.sum([d * 2, v.x[i + 1]])
    return s * d if sum_first else d * s


def squared_difference(v, i):
    d = v.x[i] - v.x[i + 1]  # held twice: typed once, its typed cell shared
    return (2.5 if i % 2 else 3) * d * d


def paired_differences(v, i, count):
    # `count` differences, each held by two products of the operand: more than the operand road
    # keeps aside at once when `count` is large.
    ds = [v.x[i] - v.y[k] for k in range(count)]
    t = 1
    for d in ds:
        t = t * d
    for d in reversed(ds):
        t = t * d
    return t


NEIGHBOURS = {}


def neighbour_difference(v, i):
    # The difference of a term held again by the next term: its two holders lie in two operands.
    if i == 0:
        NEIGHBOURS.clear()
    d = NEIGHBOURS.pop(i - 1, None)
    e = v.x[i] - v.x[i + 1]
    NEIGHBOURS[i] = e
    return e * 2 if d is None else d * e


OPERANDS = {
    "squared difference": squared_difference,
    "cubed difference": cube,
    "a difference held by neighbouring terms": neighbour_difference,
    "two paired differences": lambda v, i: paired_differences(v, i, 2),
    "six paired differences": lambda v, i: paired_differences(v, i, 6),
    "a paired difference, then under a sum of a list": lambda v, i: paired_under_sum(v, i, False),
    "a paired difference under a sum of a list, then": lambda v, i: paired_under_sum(v, i, True),
    "negated scaled difference": lambda v, i: -(v.y[i] - v.y[i + 1]) * 2,
    "absolute value of data": lambda v, i: bq.abs(v.w[i % 4] - 2) * v.y[i] / 4,
    "power": lambda v, i: v.x[i] ** 2 * 3,
    "deep product": lambda v, i: deep_product(v, i, v.x[i]),
    "a placeholder's element": lambda v, i: v.w[i % 4] * v.x[i],
    "a named expression": lambda v, i: v.s * v.x[i],
    "a scalar variable": lambda v, i: (v.z + 1) * v.x[i],
    "a sum of an array": lambda v, i: bq.sum(v.u) * v.x[i],
    "one operand for all terms": lambda v, i: v.shared * 2,
    "nested sums of lists": lambda v, i: nested_sums(v, i, v.x[i]),
}

# A bad node put in place of the term at a position: its failure (or its unknown name) must come
# out of either road alike.
BAD = {
    "an index too many": lambda v, i: 2 * v.x[i, 0] * v.x[i],
    "a negative index": lambda v, i: v.x[-1] * v.x[i],
    "a string": lambda v, i: (v.x[i] - "a") * 2,
    "another problem's variable": lambda v, i: v.foreign * v.x[i] * 2,
    "a bad index deep down": lambda v, i: deep_product(v, i, v.x[i, 0]),
    "a bad index under nested sums": lambda v, i: nested_sums(v, i, v.x[i, 0]),
    "a bad index between a difference's holders": lambda v, i: bad_between_holders(v, i),
}


def bad_between_holders(v, i):
    d = v.x[i] - v.x[i + 1]
    return d * v.x[i, 0] * d


def more_variables(p, v):
    v.u = p.BinaryVar("u", shape=(3,))
    v.s = p.NamedExpr("s", v.z * 2 + 1)
    v.shared = v.x[0] * v.y[1] + 1


def outcome(operand, bad, at, general):
    def term(v, i):
        return (BAD[bad] if bad is not None and i == at else OPERANDS[operand])(v, i)

    def add(p, e):
        p += e
        p -= e * 0.5

    return written_sum_outcome("operands", term, TERMS, general, "numeric_operands",
                               more_variables, add)


@pytest.mark.parametrize("operand", list(OPERANDS))
def test_operands_type_on_both_roads_alike(operand):
    fast, taken = outcome(operand, None, None, general=False)
    general, taken_generally = outcome(operand, None, None, general=True)
    assert isinstance(fast, bytes), fast
    assert fast == general
    assert taken and not taken_generally


@pytest.mark.parametrize("bad", list(BAD))
@pytest.mark.parametrize("operand", ["squared difference", "deep product"])
def test_bad_operands_fail_on_both_roads_alike(operand, bad):
    for at in (0, TERMS // 2, TERMS - 1):
        fast, _ = outcome(operand, bad, at, general=False)
        general, _ = outcome(operand, bad, at, general=True)
        assert fast == general, (operand, bad, at)
        assert isinstance(fast, tuple), (operand, bad, at)
        if bad == "another problem's variable":
            assert fast[1] == "E-MD0100" and "`f`" in fast[2]


# Coefficients written at one site, each of whose values the binding gives one literal cell: the
# operand road types such a cell once a request has typed many nodes, and serves its typed cell
# again from a slot (more values here than slots, so they push each other out).
REPEATED = [2, 2.5, -0.0, 0.0, True, False, -3, 10**15, 1e-300] + [k + 0.25 for k in range(300)]


@pytest.mark.parametrize("order", ["cycled", "scattered"])
def test_repeated_coefficients_type_on_both_roads_alike(order):
    terms = 1500
    picks = [k % len(REPEATED) if order == "cycled" else (k * 7919) % 37 for k in range(terms)]

    def outcome_of(general):
        p = bq.Problem("coefficients")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n + 1,))
        y = p.ContinuousVar("y", shape=(n + 1,), lower_bound=-1, upper_bound=1)
        e = 0
        for i, k in enumerate(picks):
            d = x[i] - y[i + 1]
            e = e + REPEATED[k] * d * d

        def add(p):
            p += e
            p += p.Constraint("row", e <= 4)

        return added_and_compiled(p, add, {"n": terms}, general, "numeric_operands")

    fast, taken = outcome_of(False)
    general, _ = outcome_of(True)
    assert isinstance(fast, bytes), fast
    assert fast == general
    assert taken
