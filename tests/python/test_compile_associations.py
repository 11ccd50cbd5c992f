"""Sums written term by term in other associations than `e = e + t` (on the right, as a balanced
tree, as differences, negated at every step, scaled by 1 at every step) compile to the bytes of a
left chain of the same terms that folds every variable's coefficient in the same order, on the
fast roads and on the general road. The variables repeat and the coefficients are floats that
round, so a coefficient folded in another order or with a lost sign shows in the bytes; the
constraint takes each sum with detection on too."""

import math

import pytest

import brevanquist as bq

from child_process import ADDRESS_SANITIZER
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

N = 2_000  # past the long-sum thresholds (a chain is compact from 16 terms, blocks of 256)
KEYS = 37  # the variables repeat, so their coefficients are sums of many terms


def coefficient(i):
    return 0.1 * (i % 11) + 0.3


def term(x, i):
    return coefficient(i) * x[i % KEYS]


def left_chain(x, terms, sign=1):
    """The terms (index, sign) added in this order, the whole negated when `sign` is -1."""
    e = 0
    for i, s in terms:
        e = e + term(x, i) if s > 0 else e - term(x, i)
    return -e if sign < 0 else e


def alternating(n):
    """`e = -(e + t_i)` folds `(-1)^i t_i` in order, the whole times `(-1)^n` (negation is exact
    and commutes with rounding)."""
    return [(i, 1 if i % 2 == 0 else -1) for i in range(n)], (1 if n % 2 == 0 else -1)


def right(x, n):
    e = 0
    for i in range(n):
        e = term(x, i) + e
    return e


def right_like(x, n):
    return left_chain(x, [(i, 1) for i in reversed(range(n))])


def differences(x, n):
    e = 0
    for i in range(n):
        e = e - term(x, i)
    return e


def differences_like(x, n):
    # The written differences as the same terms added negated.
    e = 0
    for i in range(n):
        e = e + (-coefficient(i)) * x[i % KEYS]
    return e


def right_differences(x, n):
    e = 0
    for i in range(n):
        e = term(x, i) - e
    return e


def right_differences_over(base, term_at):
    def spelling(x, n):
        e = base
        for i in range(n):
            e = term_at(x, i) - e
        return e

    return spelling


def product_or_term(x, i):
    return coefficient(i) * x[i % KEYS] * x[(i + 1) % KEYS] if i % 4 == 0 else term(x, i)


def constant_or_term(x, i):
    return 1.5 if i % 5 == 0 else term(x, i)


def negated(x, n):
    e = 0
    for i in range(n):
        e = -(e + term(x, i))
    return e


def flipped_like(x, n):
    # `e = t - e` folds -(-1)^i t_i, the whole times (-1)^n.
    terms, sign = alternating(n)
    return left_chain(x, [(i, -s) for i, s in terms], sign)


def alternating_like(x, n):
    terms, sign = alternating(n)
    return left_chain(x, terms, sign)


def scaled(x, n):
    e = 0
    for i in range(n):
        e = (e + term(x, i)) * 1.0
    return e


def scaled_left(x, n):
    e = 0
    for i in range(n):
        e = 1 * (e + term(x, i))
    return e


def scaled_left_by_float(x, n):
    e = 0
    for i in range(n):
        e = 1.0 * (e + term(x, i))
    return e


def divided(x, n):
    e = 0
    for i in range(n):
        e = (e + term(x, i)) / 1.0
    return e


def negated_by_factor(x, n):
    e = 0
    for i in range(n):
        e = -1 * (e + term(x, i))
    return e


def plain(x, n):
    return left_chain(x, [(i, 1) for i in range(n)])


def tree(x, n, low=0):
    """The terms low .. n - 1 as the sum of two halves, each summed so."""
    if n - low == 1:
        return term(x, low)
    middle = (low + n) // 2
    return tree(x, middle, low) + tree(x, n, middle)


def mixed(x, n):
    e = 0
    for i in range(n):
        e = e - term(x, i) if i % 3 == 1 else e + term(x, i)
    return e


def constants(x, n):
    e = 0
    for i in range(n):
        e = e + term(x, i) + 0.1 if i % 2 else e - term(x, i) - 3
    return e


def right_mixed(x, n):
    # Sums and differences in turn, nested on the right.
    e = 0
    for i in range(n):
        e = term(x, i) + e if i % 3 else 1.5 - e
    return e


def right_signed(step_of, base=0, term_at=term):
    """A chain on the right, `t + e` or `t - e` as `step_of(i)` gives ('+' or '-')."""

    def spelling(x, n):
        e = base(x) if callable(base) else base
        for i in range(n):
            t = term_at(x, i)
            e = t + e if step_of(i) == "+" else t - e
        return e

    return spelling


def on_both_sides(side_of, base=0, term_at=term):
    """A chain grown on the left (`e + t`) or on the right (`t + e`) as `side_of(i)` gives ('l' or
    'r')."""

    def spelling(x, n):
        e = base(x) if callable(base) else base
        for i in range(n):
            t = term_at(x, i)
            e = e + t if side_of(i) == "l" else t + e
        return e

    return spelling


def every_step_in_turn(x, n):
    # Additions on both sides, differences on both sides, a negation, a constant and a scaling.
    e = 0
    for i in range(n):
        t = term(x, i)
        e = [lambda: e + t, lambda: t + e, lambda: e - t, lambda: -(e + x[i % 10]),
             lambda: e + t + 1.5, lambda: 1.0 * (e + t), lambda: t - e][i % 7]()
    return e


def key_repeated_in_a_row(x, i):
    # Three additions in a row on one variable, then a difference on another.
    return coefficient(i) * x[i // 4 % KEYS] if i % 4 < 3 else term(x, i)


def zeros_among(x, i):
    return (-0.0 if i % 7 == 0 else 0.0 if i % 7 == 3 else coefficient(i)) * x[i % KEYS]


def differences_in_a_sum(x, n):
    # A chain of differences is one operand of a sum: converted whole, then added.
    return 0.7 * x[1] + (right(x, n) + mixed(x, n)) + differences(x, n)


def wrapped_over(base, step):
    """A chain written `e = step(e, i)` from `base`."""

    def spelling(x, n):
        e = base(x) if callable(base) else base
        for i in range(n):
            e = step(x, e, i)
        return e

    return spelling


def wrapped_in_turn(x, e, i):
    # Every wrap form in turn, units only, with differences, products and constants (a wrap
    # around the sum is followed by an addition: two in a row are a tree); the terms' signs fold
    # through them.
    t = product_or_term(x, i)
    steps = [lambda: -(e + t), lambda: e + t, lambda: -e - t, lambda: (e - t) * -1.0,
             lambda: e + t, lambda: -1 * (e + t) + 0.25, lambda: (e + 2 * x[i % KEYS]) / -1,
             lambda: e - 3, lambda: (e - x[i % KEYS]) * 1, lambda: e - t]
    return steps[i % len(steps)]()


# Chains wrapped at every step (or at some), their terms summed below the last wrap at once: the
# general road nests a function per step, so the same bytes show the signs and the fold order
# kept, repeated keys, -0.0 and integer coefficients, wraps by other numbers (node by node) and
# the chain taken inside other sums included.
WRAPPED = {
    "wrapped in every form in turn": wrapped_over(0, wrapped_in_turn),
    "wrapped over a variable": wrapped_over(lambda x: x[3], wrapped_in_turn),
    "wrapped over a sum and a difference": wrapped_over(
        lambda x: 0.3 * x[1] - 0.7 * x[2] - x[1], wrapped_in_turn),
    "wrapped over a float": wrapped_over(2.5, lambda x, e, i: -(e - term(x, i))),
    "wrapped over constants first": wrapped_over(
        7, lambda x, e, i: -(e + (1.5 if i < 3 else term(x, i)))),
    "negated, then a long stretch of sums": wrapped_over(
        0, lambda x, e, i: -(e + term(x, i)) if i < N // 2 else e + term(x, i)),
    "negated with -0.0 and integer coefficients": wrapped_over(
        0, lambda x, e, i: -e + (-0.0 if i % 4 == 0 else (i % 5 - 2)) * x[i % KEYS]),
    "negated and scaled by 2.0 in turn": wrapped_over(
        0, lambda x, e, i: -(e + term(x, i)) if i % 3 else (e + term(x, i)) * 2.0),
    "negated once scaled by 0.5": wrapped_over(
        0, lambda x, e, i: -(e + term(x, i)) if i != 10 else (e + term(x, i)) * 0.5),
    "negated once divided by 3.0": wrapped_over(
        0, lambda x, e, i: -(e + term(x, i)) if i != N - 5 else (e + term(x, i)) / 3.0),
    # Wraps in a row: a record writes each of them around the sum below.
    "two and three wraps in a row": wrapped_over(0, lambda x, e, i: [
        lambda: -(e + term(x, i)), lambda: -e + term(x, i), lambda: -(1 * -e) - term(x, i),
        lambda: (-e) / -1.0 + term(x, i)][i % 4]()),
    "wraps in a row scaled by 0.5 and 3": wrapped_over(0, lambda x, e, i: [
        lambda: -(e + term(x, i)), lambda: -(0.5 * e) + term(x, i), lambda: (e - term(x, i)) * 3,
        lambda: -e - term(x, i)][i % 4]() if i < 300 else -(e + term(x, i))),
    # Scaled by other numbers below the last wrap: each key's coefficient times the wraps'
    # factors from the level it enters on, multiplied as the nested function's conversion does.
    "scaled by 1.0001 at every step": wrapped_over(0, lambda x, e, i: (e + term(x, i)) * 1.0001),
    "scaled by 1.0001 on the left, over a variable": wrapped_over(
        lambda x: x[3], lambda x, e, i: 1.0001 * (e - term(x, i))),
    "divided by 3 with products and constants": wrapped_over(
        0.5, lambda x, e, i: (e + (product_or_term(x, i) if i % 4 else 0.25)) / 3),
    # Pairs of 37 variables: most keys are met once, their coefficients few values.
    "scaled by 1.0001, products mostly met once": wrapped_over(
        0, lambda x, e, i: (e + 1.5 * x[i % KEYS] * x[i // KEYS % KEYS]) * 1.0001),
    "scaled, negated and divided in turn, wraps in a row": wrapped_over(0, lambda x, e, i: [
        lambda: -(e + term(x, i)) * 1.25, lambda: 0.8 * (e - term(x, i)),
        lambda: -(2 * e) / 2.5 + term(x, i), lambda: (e + 3 * x[i % KEYS]) * -1.25,
        lambda: e + term(x, i)][i % 5]()),
    "scaled by 1.0001 and divided by it in turn": wrapped_over(
        0, lambda x, e, i: (e + term(x, i)) * 1.0001 if i % 2 else (e - term(x, i)) / 1.0001),
    "scaled in a cycle of three, then of seven": wrapped_over(0, lambda x, e, i: (
        (e + term(x, i)) * ((1.0001, 0.5, 3)[i % 3] if i < N // 2 else 1 + i % 7 / 8))),
    "a product written first around another": wrapped_over(
        0, lambda x, e, i: 1.1 * ((e + term(x, i)) * 0.7)),
    "scaled with -0.0, integers and 0.0 among the factors": wrapped_over(0, lambda x, e, i: (
        (e + (-0.0 if i % 4 == 0 else (i % 5 - 2)) * x[i % KEYS]) * (0.0 if i == N // 2 else 3)
        if i % 2 else (e + x[i % KEYS]) / 3)),
    "scaled near overflow": wrapped_over(0, lambda x, e, i: (e + 1e305 * x[i % KEYS]) * 1.0001),
    "scaled until coefficients underflow": wrapped_over(
        0, lambda x, e, i: (e + x[i % KEYS]) * (1e-10 if i % 50 == 0 else 1.0)),
    "scaled until a coefficient converts to 0": wrapped_over(
        0, lambda x, e, i: (e + x[i % KEYS] * (1 if i < N - 5 else 0)) * 0.5),
    "scaled with keys that cancel": wrapped_over(0, lambda x, e, i: (
        (e + x[0] + term(x, i)) * 2 if i % 2 else (e - 2 * x[0] - 0.5 * x[1]) / 2)),
    "negated inside other sums": lambda x, n: (
        0.7 * x[1] + negated(x, n) + (negated(x, n) - x[1]) + 1e16 * x[2] + negated(x, n)),
}


# name: (the spelling, the left chain it equals, or None: the general road's bytes alone)
SPELLINGS = {
    "accumulated on the right": (right, right_like),
    "a balanced tree of pairs": (tree, plain),
    "differences": (differences, differences_like),
    "differences on the right": (right_differences, flipped_like),
    # Over a constant other than 0, with products; of one pair, which cancels at an even count
    # (a quadratic function of no pair); over a float and with constants among the terms.
    "differences on the right over 3": (right_differences_over(3, product_or_term), None),
    "differences on the right of a pair, two coefficients": (
        right_differences_over(5, lambda x, i: x[0] * x[1] if i % 3 else 2 * x[0] * x[1]), None),
    "differences on the right of one product": (
        right_differences_over(-7, lambda x, i: x[0] * x[1]), None),
    "differences on the right over 2.5": (right_differences_over(2.5, term), None),
    "differences on the right of products over -0.1": (
        right_differences_over(-0.1, product_or_term), None),
    "differences on the right over 0.0": (right_differences_over(0.0, term), None),
    "differences on the right over -0.0": (right_differences_over(-0.0, term), None),
    "differences on the right with constants": (right_differences_over(0, constant_or_term),
                                                None),
    "negated at every step": (negated, alternating_like),
    "negated by -1 at every step": (negated_by_factor, alternating_like),
    "times 1.0 at every step": (scaled, plain),
    "1 times at every step": (scaled_left, plain),
    "1.0 times at every step": (scaled_left_by_float, plain),
    "divided by 1.0 at every step": (divided, plain),
    "additions and differences": (mixed, None),
    "sums and differences on the right in turn": (right_mixed, None),
    # Sums and differences on the right with no constant among the terms: signed into one sum
    # below the outermost difference, the additions above it combined node by node.
    "a sum and a difference on the right in turn": (
        right_signed(lambda i: "+" if i % 2 == 0 else "-"), None),
    "three sums on the right, then a difference": (
        right_signed(lambda i: "-" if i % 4 == 3 else "+"), None),
    "three sums on the right of one variable, then a difference": (
        right_signed(lambda i: "-" if i % 4 == 3 else "+", term_at=key_repeated_in_a_row), None),
    "differences on the right, then sums": (
        right_signed(lambda i: "-" if i < N - 40 else "+"), None),
    "sums on the right, then differences": (right_signed(lambda i: "+" if i < 40 else "-"), None),
    "sums and differences on the right over 2.5, with products": (
        right_signed(lambda i: "+-"[i % 3 == 0], 2.5, product_or_term), None),
    "sums and differences on the right over -7": (
        right_signed(lambda i: "+-"[i % 5 < 2], -7), None),
    "sums and differences on the right over a variable": (
        right_signed(lambda i: "+-"[i % 2], lambda x: x[5]), None),
    "sums and differences on the right, zeros among the coefficients": (
        right_signed(lambda i: "+-"[i % 3 == 1], term_at=zeros_among), None),
    # Terms on the left and on the right in turn: the sum below each term on the left is the
    # right operand's whole chain, on the right the left operand's.
    "a term on the right and on the left in turn": (on_both_sides(lambda i: "lr"[i % 2]), None),
    "on the left first, then in turn": (on_both_sides(lambda i: "rl"[i % 2]), None),
    "two on the left, three on the right in turn": (
        on_both_sides(lambda i: "llrrr"[i % 5]), None),
    "in turn over a variable, with products": (
        on_both_sides(lambda i: "lr"[i % 2], lambda x: x[5], product_or_term), None),
    "in turn over 2.5, with constants between": (
        on_both_sides(lambda i: "rl"[i % 2], 2.5, constant_or_term), None),
    "in turn, zeros and -0.0 among the coefficients": (
        on_both_sides(lambda i: "lrr"[i % 3], term_at=zeros_among), None),
    "in turn, three terms of one variable in a row": (
        on_both_sides(lambda i: "lr"[i % 2], term_at=key_repeated_in_a_row), None),
    "in turn, unit coefficients": (
        on_both_sides(lambda i: "lr"[i % 2], term_at=lambda x, i: x[i % KEYS]), None),
    "in turn, then only on the right": (
        on_both_sides(lambda i: "lr"[i % 2] if i < N // 2 else "r"), None),
    "every step in turn": (every_step_in_turn, None),
    "constants among the terms": (constants, None),
    "chains of differences in a sum": (differences_in_a_sum, None),
    **{name: (spelling, None) for name, spelling in WRAPPED.items()},
}


# Traversals of deep trees move to a large stack of their own, which the address sanitizer's
# build keeps to 48 MiB (it cannot unwind an exception from deeper); its frames of some 16 KB a
# level fill that at 2,984 levels, and those of the general road's conversion of a chain scaled
# by a number on the left (a product around each level's difference) at 1,971. The conversion
# of the nested function takes a level for each product and each sum, which chains of N terms
# pass (half as many fit). The optimised build compiles them at 200,000 terms on both roads,
# detection on and off; the fast road compiles them under the sanitizer too.
DEEPER_THAN_THE_SANITIZED_STACK = {"a product written first around another",
                                   "scaled by 1.0001 on the left, over a variable"}


SKIPPED_DEEPER_THAN_THE_SANITIZED_STACK = pytest.mark.skipif(
    ADDRESS_SANITIZER, reason="deeper than the address sanitizer's large stack holds with its frames")


def cases(names):
    skip = SKIPPED_DEEPER_THAN_THE_SANITIZED_STACK
    return [pytest.param(name, marks=skip) if name in DEEPER_THAN_THE_SANITIZED_STACK else name
            for name in names]


def model(spelling, n):
    p = bq.Problem("associations")
    x = p.BinaryVar("x", shape=(KEYS,))
    e = spelling(x, n)
    p += e
    p += p.Constraint("row", e <= 5)
    return p


def compiled(spelling, n, general, detection=False):
    _bq_testing.set_general_road_only(general)
    try:
        return instance_bytes(model(spelling, n), {}, detection=detection)
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("n", [N, N + 1], ids=["even", "odd"])
@pytest.mark.parametrize("name", cases(SPELLINGS))
def test_an_association_compiles_as_its_left_chain(name, n):
    spelling, like = SPELLINGS[name]
    general = compiled(spelling, n, general=True)
    assert compiled(spelling, n, general=False) == general
    if like is not None:
        assert compiled(like, n, general=False) == general


# Scaled on the left at every other level: the general road's conversion fills the sanitized
# build's large stack at 2,245 levels (the fast road compiles it there too).
@SKIPPED_DEEPER_THAN_THE_SANITIZED_STACK
def test_a_scaled_chain_over_far_apart_variables_compiles_as_on_the_general_road():
    # Keys found by id and by hash in one chain: the ids of `far` lie past an array between,
    # the first of them met before there are keys enough to place them by id.
    def build():
        p = bq.Problem("far apart")
        near = p.BinaryVar("near", shape=(KEYS,))
        p.BinaryVar("between", shape=(4_200,))
        far = p.BinaryVar("far", shape=(KEYS,))
        e = 0
        for i in range(N):
            t = coefficient(i) * (near[i % KEYS] if i % 3 else far[i * 7 % KEYS])
            e = (e + t) * 1.0001 if i % 2 else 0.9999 * (e - t)
        p += e
        return p

    made = []
    for general in (True, False):
        _bq_testing.set_general_road_only(general)
        try:
            made.append(instance_bytes(build(), {}))
        finally:
            _bq_testing.set_general_road_only(False)
    assert made[0] == made[1]

# Scaled chains whose coefficients leave the instance's numbers, or whose wraps convert to no
# coefficient: the same error as the general road's.
FAILING_SCALED = {
    "a coefficient overflows": lambda x, e, i: (e + 1e300 * x[i % 3]) * 1e3,
    "a sum overflows": lambda x, e, i: (e + 1.7e308 * x[i % 3]) * 1.0001,
    "divided by 0 once": lambda x, e, i: (e + x[i % 3]) / (0 if i == 20 else 3),
    "scaled by infinity once": lambda x, e, i: (e + x[i % 3]) * (math.inf if i == 20 else 2.0),
}


@pytest.mark.parametrize("name", list(FAILING_SCALED))
def test_a_failing_scaled_chain_fails_as_on_the_general_road(name):
    spelling = wrapped_over(0, FAILING_SCALED[name])
    errors = []
    for general in (True, False):
        with pytest.raises(ValueError) as failure:
            compiled(spelling, 40, general=general)
        errors.append(str(failure.value))
    assert errors[0] == errors[1]


@pytest.mark.parametrize("name", ["accumulated on the right", "differences on the right",
                                  "negated at every step", "times 1.0 at every step"])
def test_an_association_gives_its_left_chains_hints(name):
    spelling, like = SPELLINGS[name]
    assert compiled(spelling, N, False, detection=True) == compiled(like, N, False, detection=True)


# A negation chain evaluated and lowered in a loop reports a failure deep in it with an item for
# every node between the objective (the root, its own item) and the failing term, as the
# recursion does: a negation and an addition per step above the failing one, the failing
# step's negation when it is above its addition, and the subscript's own four.
@pytest.mark.parametrize("negated_sum,items", [(True, 2 * 9 + 1 + 4), (False, 2 * 9 + 4)],
                         ids=["-(e + t)", "-e + t"])
def test_a_failure_deep_in_a_negation_chain_has_every_levels_item(negated_sum, items):
    p = bq.Problem("negations")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    e = x[0]
    for i in range(1, 40):
        t = x[5] if i == 30 else x[i % 3]
        e = -(e + t) if negated_sum else -e + t
    p += e
    with pytest.raises(bq.ModelingError, match="Index 5 is out of bounds") as failure:
        p.eval({"n": 3})
    assert str(failure.value).count("while evaluating expression") == items
    assert str(failure.value).count("while evaluating objective") == 1


# Nestings evaluated as runs of right spines in one loop (`1.0 * (e + t)`: a product's right
# operand, then a sum's left one) or on the right alone report a failure deep in them with the
# items the recursion gives: each level's nodes above the failing term, the term's, and the
# subscript's own.
@pytest.mark.parametrize("spelling,items", [("1.0 * (e + t)", 24), ("t - e", 14), ("t + e", 14)])
def test_a_failure_deep_in_a_nesting_on_both_operands_has_every_levels_item(spelling, items):
    step = eval("lambda e, t: " + spelling)
    p = bq.Problem("nested")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    e = x[0]
    for i in range(1, 40):
        e = step(e, 2.5 * (x[5] if i == 30 else x[i % 3]))
    p += e
    with pytest.raises(bq.ModelingError, match="Index 5 is out of bounds") as failure:
        p.eval({"n": 3})
    assert str(failure.value).count("while evaluating expression") == items
    assert str(failure.value).count("while evaluating objective") == 1


def wrapped_row(step, sense, n=40):
    """One row over distinct binaries of a chain written `e = step(e, x[i])`."""
    p = bq.Problem("wrapped row")
    x = p.BinaryVar("x", shape=(n,))
    e = 0
    for i in range(n):
        e = step(e, x[i], i)
    p += p.Constraint("row", e <= 1 if sense == "<=" else e >= -1 if sense == ">=" else e == 1)
    return p


WRAPPED_ROWS = {
    "(e + t) * 1": lambda e, t, i: (e + t) * 1,
    "1.0 * (e + t)": lambda e, t, i: 1.0 * (e + t),
    "(e + t) / 1.0": lambda e, t, i: (e + t) / 1.0,
    "(e + t) / 0.5": lambda e, t, i: (e + t) / 0.5,
    "-(e + t)": lambda e, t, i: -(e + t),
    "-e - t": lambda e, t, i: -e - t,
    "(e - t) * -1": lambda e, t, i: (e - t) * -1,
    "-(e + t) + 1": lambda e, t, i: -(e + t) + 1,
    # The sum of the terms, their signs turned twice over: a side.
    "-(e + t) and -(e - t) in turn": lambda e, t, i: -(e + t) if i % 2 == 0 else -(e - t),
    "-e - t and -e + t in turn": lambda e, t, i: -e - t if i % 2 == 0 else -e + t,
    "-1 * (e + t) and (e - t) / -1 in turn": lambda e, t, i: (
        -1 * (e + t) if i % 2 == 0 else (e - t) / -1),
    # Scaled by literals other than 1 and -1: one factor, two in turn, after a negation.
    "(e + t) * 1.5": lambda e, t, i: (e + t) * 1.5,
    "(e - t) * 2 and (e + t) / 3 in turn": lambda e, t, i: (e - t) * 2 if i % 2 else (e + t) / 3,
    "-(e + t) / 0.25": lambda e, t, i: -(e + t) / 0.25,
    # Wraps in a row.
    "-(e + t) and -e - t in turn": lambda e, t, i: -(e + t) if i % 2 == 0 else -e - t,
    "-(e + t) and -(-e) + t in turn": lambda e, t, i: -(e + t) if i % 2 == 0 else -(-e) + t,
    "(e + t) * 2 and -e + t in turn": lambda e, t, i: (e + t) * 2 if i % 2 == 0 else -e + t,
    # A term on the right between the wraps: no compact form takes the chain, so detection
    # reads it node by node, each negation and scaling by 1 kept as a flag over the levels below.
    "-(e + t) and t + e in turn": lambda e, t, i: -(e + t) if i % 2 == 0 else t + e,
    "1.0 * (e + t), t - e and -(e - t) in turn": lambda e, t, i: [
        lambda: 1.0 * (e + t), lambda: t - e, lambda: -(e - t)][i % 3](),
    "-(e + t), (e + t) * 0.5 and t + e in turn": lambda e, t, i: [
        lambda: -(e + t), lambda: (e + t) * 0.5, lambda: t + e][i % 3](),
}


# Detection reads a wrapped chain's records for the difference of its row's sides: the hints
# are the general road's, which reads the tree it stands for, over the chains above and rows
# whose sides' signs the wraps decide.
@pytest.mark.parametrize("name", cases(WRAPPED))
def test_a_wrapped_chain_gives_the_general_roads_hints(name):
    spelling = WRAPPED[name]
    assert compiled(spelling, N, False, detection=True) == compiled(spelling, N, True,
                                                                    detection=True)


def signed_like(step, n=40):
    """The left chain of the terms with the coefficients (and the constant) the wrapped chain
    gives them, found by evaluating it with numbers."""

    def value(at):
        e = 0
        for i in range(n):
            e = step(e, 1 if i == at else 0, i)
        return e

    constant = value(None)
    coefficients = [value(i) - constant for i in range(n)]

    def like(e, t, i):
        e = (constant if i == 0 else e) + coefficients[i] * t
        return e

    return like


def side_left_out(step, sense):
    _bq_testing.reset_fast_roads_taken()
    instance_bytes(wrapped_row(step, sense), {}, detection=True)
    return _bq_testing.fast_roads_taken()["side_constant_term"] > 0


@pytest.mark.parametrize("sense", ["<=", ">=", "=="])
@pytest.mark.parametrize("name", list(WRAPPED_ROWS))
def test_a_wrapped_row_gives_the_general_roads_hints(name, sense):
    rows = {}
    for general in (False, True):
        _bq_testing.set_general_road_only(general)
        try:
            rows[general] = instance_bytes(wrapped_row(WRAPPED_ROWS[name], sense), {},
                                           detection=True)
        finally:
            _bq_testing.set_general_road_only(False)
    assert rows[False] == rows[True]
    # The row is left out of detection (no side) as the left chain of its signed terms is.
    step = WRAPPED_ROWS[name]
    assert side_left_out(step, sense) == side_left_out(signed_like(step), sense)


def with_literals(step, literals):
    """`step` with the term at each position of `literals` written as that literal instead."""
    return lambda e, t, i: step(e, literals.get(i, t), i)


# Rows whose constant term comes from literals among the terms of a tree or a wrapped chain (a
# side's -1 or not, under negations and scalings), or from the chain's first term: detection
# reads the constant term first, from the records of such sums, and leaves the row out on it
# alone as the general road's reading of the tree keeps or drops its hints.
CONSTANT_ROWS = {
    "a term on the left and on the right in turn, literals adding to 1": (
        lambda e, t, i: e + t if i % 2 == 0 else t + e, {5: 0.5, 9: 0.5}),
    "in turn, literals cancelling": (
        lambda e, t, i: e + t if i % 2 == 0 else t + e, {5: 0.5, 9: -0.5}),
    "in turn, a literal first": (lambda e, t, i: t + e if i % 2 == 0 else e + t, {0: 2}),
    "in turn, a literal first cancelled by the next": (
        lambda e, t, i: t + e if i % 2 == 0 else e + t, {0: 2, 1: -2}),
    "negated, negated differences and on the right in turn, a literal": (
        lambda e, t, i: [lambda: -(e + t), lambda: -(e - t), lambda: t + e][i % 3](), {3: 0.5}),
    "negated, negated differences and on the right in turn, literals cancelling": (
        lambda e, t, i: [lambda: -(e + t), lambda: -(e - t), lambda: t + e][i % 3](),
        {3: 0.5, 6: -0.5}),
    "scaled by 2 and on the right in turn, a literal scaled": (
        lambda e, t, i: (e + t) * 2 if i % 3 == 0 else t + e, {30: 0.25}),
    "divided by 0.5 and on the right in turn, a literal": (
        lambda e, t, i: (e + t) / 0.5 if i % 3 == 0 else t + e, {37: -0.25}),
    "negated sums and differences in turn, literals": (
        lambda e, t, i: -(e + t) if i % 2 == 0 else -(e - t), {4: 1.0, 5: 1.0}),
    "negated sums and differences in turn, literals cancelling": (
        lambda e, t, i: -(e + t) if i % 2 == 0 else -(e - t), {4: 1.0, 5: -1.0}),
    "divided by 1.0 at every step over a literal": (lambda e, t, i: (e + t) / 1.0, {0: -1}),
    "divided by 1.0 at every step over a literal cancelled later": (
        lambda e, t, i: (e + t) / 1.0, {0: -1, 3: 1}),
    "on the right over a literal": (lambda e, t, i: t + e, {0: -2.0}),
    "on the right over a literal cancelled by the next": (
        lambda e, t, i: t + e, {0: -2.0, 1: 2.0}),
    "differences on the right, a literal among the terms": (
        lambda e, t, i: t - e, {20: 1.0}),
}


@pytest.mark.parametrize("sense", ["<=", ">=", "=="])
@pytest.mark.parametrize("name", list(CONSTANT_ROWS))
def test_a_rows_constant_term_among_a_trees_records_reads_as_its_tree(name, sense):
    step = with_literals(*CONSTANT_ROWS[name])
    rows = {}
    for general in (False, True):
        _bq_testing.set_general_road_only(general)
        try:
            rows[general] = instance_bytes(wrapped_row(step, sense), {}, detection=True)
        finally:
            _bq_testing.set_general_road_only(False)
    assert rows[False] == rows[True]
    assert side_left_out(step, sense) == side_left_out(signed_like(step), sense)


def scaled_row(repeat, general):
    """A row over 40 binaries scaled by 2 or 4 at every step (by each product form and a
    quotient), each term's coefficient set so that the scalings above it make its element's
    coefficient exactly 1 (an element met twice, `repeat` < 40, is added half at each meeting):
    a side, which a scaling lost or made twice makes no side."""
    factors = [4.0 if i % 5 == 4 else 2.0 for i in range(40)]
    p = bq.Problem("scaled row")
    x = p.BinaryVar("x", shape=(40,))
    e = 0
    for i in range(40):
        c = (0.5 if repeat < 40 else 1.0) / math.prod(factors[i:])
        t = c * x[i % repeat]
        e = [lambda: (e + t) * factors[i], lambda: factors[i] * (e + t),
             lambda: (e + t) / (1 / factors[i])][i % 3]()
    p += p.Constraint("row", e <= 1)
    _bq_testing.set_general_road_only(general)
    try:
        _bq_testing.reset_fast_roads_taken()
        return (instance_bytes(p, {}, detection=True),
                _bq_testing.fast_roads_taken()["side_constant_term"] > 0)
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("repeat", [40, 20], ids=["distinct elements", "elements met twice"])
def test_a_row_scaled_at_every_step_reads_its_coefficients_as_its_tree(repeat):
    fast, left_out = scaled_row(repeat, general=False)
    assert not left_out
    assert fast == scaled_row(repeat, general=True)[0]


# Chains nested on the left and on the right in turn, evaluated in one loop from the top down and
# the innermost out: random mixes of the seven steps, with -0.0, repeated keys, constants
# between, terms that cancel, products of two variables and coefficients from the data, against
# the general road's recursion, detection on and off.
def random_turns(seed):
    import random

    rng = random.Random(seed)
    steps = [lambda e, t, x, i: e + t, lambda e, t, x, i: t + e, lambda e, t, x, i: e - t,
             lambda e, t, x, i: -(e + x[i % 10]), lambda e, t, x, i: e + t + 1.5,
             lambda e, t, x, i: 1.0 * (e + t), lambda e, t, x, i: t - e]
    picks = [rng.randrange(len(steps)) for _ in range(N)]
    forms = [rng.randrange(6) for _ in range(N)]

    def term_at(x, c, i):
        return [lambda: coefficient(i) * x[i % KEYS], lambda: -0.0 * x[i % 5],
                lambda: 0.25, lambda: x[i % 3] * x[(i + 1) % 3],
                lambda: c[i % 4] * x[i % KEYS], lambda: x[0] - x[0]][forms[i]]()

    def spelling(x, c):
        e = 0
        for i in range(N):
            e = steps[picks[i]](e, term_at(x, c, i), x, i)
        return e

    return spelling


def turning_model(spelling):
    p = bq.Problem("turns")
    x = p.BinaryVar("x", shape=(KEYS,))
    c = p.Placeholder("c", dtype=float, ndim=1)
    e = spelling(x, c)
    p += e
    p += p.Constraint("row", e <= 5)
    return p, {"c": [0.3, -0.0, 1e-17, -2.5]}


@pytest.mark.parametrize("detection", [False, True], ids=["", "detection"])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_random_turns_compile_as_on_the_general_road(seed, detection):
    spelling = random_turns(seed)
    raw = {}
    for general in (False, True):
        _bq_testing.set_general_road_only(general)
        _bq_testing.reset_fast_roads_taken()
        try:
            raw[general] = instance_bytes(*turning_model(spelling), detection=detection)
            taken = _bq_testing.fast_roads_taken()["turning_spines"]
        finally:
            _bq_testing.set_general_road_only(False)
        assert (taken > 0) == (not general)
    assert raw[False] == raw[True]


# A failure at a term off the spine on its left, on its right, at its innermost operand or in
# a level's own operation reports what the recursion reports, every level's item included.
@pytest.mark.parametrize("failing", ["left term", "right term", "innermost", "operation"])
def test_a_failure_in_a_turning_chain_reports_as_on_the_general_road(failing):
    def build():
        p = bq.Problem("turns")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n,))
        e = x[7] if failing == "innermost" else x[0]
        for i in range(1, 60):
            t = 2.5 * x[i % 3]
            if i == 40:
                if failing == "operation":
                    e = e / (n - 3)  # a quotient by zero
                    continue
                t = 2.5 * x[5]
            e = (t + e if failing == "left term" else e + t) if i % 2 == 0 else (
                e + t if failing == "left term" else t + e)
        p += e
        return p

    messages = {}
    for general in (False, True):
        _bq_testing.set_general_road_only(general)
        try:
            with pytest.raises(Exception) as failure:
                build().eval({"n": 3})
            messages[general] = (type(failure.value), str(failure.value))
        finally:
            _bq_testing.set_general_road_only(False)
    assert messages[False] == messages[True]
    if failing != "operation":  # a quotient by zero is reported without the levels
        assert messages[False][1].count("while evaluating expression") > 20
