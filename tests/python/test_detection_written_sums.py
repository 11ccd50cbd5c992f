"""Detection over sums written term by term in Python with coefficients (`e + 3 * x[i]` in a
loop, a list to `bq.sum`, Python's `sum`, products of two variables, differences): when no
comparison of a model has the constant term a side has, none is loaded and the model has no
hint. Every model here is compiled both ways, the fast road against the general road (which
the test-only switch forces and which loads every comparison into the engine): models whose
sides are written in the scaled or moved forms the rules accept keep their hints, and those
left out have none on the general road either."""

import numpy as np
import ommx.v1
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import compiled_with_roads

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

ROAD = "side_constant_term"
N = 600  # past a compact block of terms, small enough for the general road's engine


def weights(n):
    return np.random.default_rng(5).integers(1, 7, n)


def written_sum(n, term):
    e = 0
    for i in range(n):
        e = e + term(i)
    return e


def model_of(build):
    """A model of one constraint per call of `build(p, x)`, over N + 1 binaries x."""

    def model():
        p = bq.Problem("written")
        x = p.BinaryVar("x", shape=(N + 1,))
        for k, comparison in enumerate(build(p, x)):
            p += p.Constraint(f"c{k}", comparison)
        return p, {}

    return model


def weighted(x, n=N):
    c = weights(n)
    return written_sum(n, lambda i: int(c[i]) * x[i])


def differences(x):
    c = weights(N)
    e = 0
    for i in range(N):
        e -= float(c[i]) * x[i]
    return e


def with_constants(x, constant):
    # `e = e + x[i] + c`: the literals are terms of the written sum too.
    e = 0
    for i in range(N):
        e = e + x[i] + constant(i)
    return e


def placeholder_weights(p, x):
    w = p.Float("w", shape=(N,))
    return [bq.sum([w[i] * x[i] for i in range(N)]) >= 1]


def both_sides(p, x):
    y = p.IntegerVar("y", shape=(N,), lower_bound=0, upper_bound=3)
    return [weighted(x) + 5 <= sum(2 * y[i] for i in range(N))]


def links(p, x):
    z = p.ContinuousVar("z", shape=(N,), lower_bound=0, upper_bound=10)
    return [z[i] - 5 * x[i] <= 0 for i in range(N)]


def with_data(build, data):
    def model():
        p, _ = model_of(build)()
        return p, data

    return model


def chain(x, level):
    """`e = level(e, i)` from x[0] in a loop: a tree as deep as the chain is long, which the
    side reader walks along its spine."""
    e = x[0]
    for i in range(1, N):
        e = level(e, i)
    return e


def shared_levels(e, x, i):
    s = e + x[i]
    if i % 200:
        return s
    return s - s + s  # a level of three holders, a few times: the compile copies each use


# Models with no comparison a side could be: nothing is loaded. The scaled and shifted rows are
# sides to a reader, not to the rules, which neither divide a comparison nor drop a constant
# from both of its sides unless it is written on both.
LEFT_OUT = {
    "a weighted capacity": model_of(lambda p, x: [weighted(x) <= N / 4]),
    "placeholder weights, at least one": with_data(placeholder_weights,
                                                   {"w": weights(N) / 7.0}),
    "products of two variables": model_of(
        lambda p, x: [sum(2 * x[i] * x[i + 1] for i in range(N)) <= 3]),
    "differences": model_of(lambda p, x: [differences(x) >= -10]),
    "sums on both sides": model_of(both_sides),
    "links under their own names": model_of(links),
    "a unit sum, at least one": model_of(lambda p, x: [written_sum(N, lambda i: x[i]) >= 1]),
    "an at-most-one scaled by two": model_of(lambda p, x: [2 * x[0] + 2 * x[1] + 2 * x[2] <= 2]),
    "a one-hot scaled by two": model_of(lambda p, x: [2 * (x[0] + x[1] + x[2]) == 2]),
    "an at-most-one halved": model_of(lambda p, x: [0.5 * x[0] + 0.5 * x[1] <= 0.5]),
    "a one-hot with its constant on one side": model_of(lambda p, x: [x[0] + x[1] + 1 == 1]),
    "constants among the terms": model_of(lambda p, x: [with_constants(x, lambda i: 1.5) <= N]),
    "a negated chain": model_of(lambda p, x: [chain(x, lambda e, i: -(e + x[i])) <= 5]),
    "a negated chain of differences and constants": model_of(
        lambda p, x: [chain(x, lambda e, i: -(e - x[i] + 1)) <= 5]),
}


def one_hot_rows(x):
    return [x[3 * r] + x[3 * r + 1] + x[3 * r + 2] == 1 for r in range(4)]


def tied(p, x):
    z = p.ContinuousVar("z", lower_bound=0, upper_bound=5)
    return [x[0] + x[1] <= 1, z <= 5 * x[0]]


def placeholder_bound(p, x):
    u = p.Float("u")
    return [x[0] + x[1] + x[2] <= u]


# Models with a comparison that may be a side (its constant term a side's, or not known): all
# are loaded, and keep the general road's hints. Of the moved forms, the rules' budget reaches
# only the swapped sides and the dropped zero term today; a bound moved to the left (`S - 1 <= 0`)
# or negated (`-S >= -1`) is a side as loaded.
# name: (the model, whether the general road finds a hint)
LOADED = {
    "a side moved": (model_of(lambda p, x: [x[0] + x[1] + x[2] - 1 <= 0]), True),
    "constants on both sides": (model_of(lambda p, x: [x[0] + x[1] + 3 <= 4]), False),
    "sides swapped": (model_of(lambda p, x: [1 >= x[0] + x[1] + x[2]]), True),
    "negated": (model_of(lambda p, x: [-x[0] - x[1] - x[2] >= -1]), True),
    "a one-hot moved": (model_of(lambda p, x: [x[0] + x[1] + x[2] - 1 == 0]), True),
    "a zero coefficient": (model_of(lambda p, x: [x[0] + x[1] + 0 * x[2] <= 1]), True),
    "a term and its negation": (model_of(lambda p, x: [x[0] + x[1] + x[2] - x[2] <= 1]), False),
    "a placeholder bound": (with_data(placeholder_bound, {"u": 1.0}), False),
    "constants among the terms summing to a side's": (model_of(
        lambda p, x: [with_constants(x, lambda i: 0.5 - i % 2) <= 1]), False),
}


def hints_of(raw):
    return ommx.v1.Instance.from_bytes(raw).raw.constraint_hints


def hint_count(raw):
    hints = hints_of(raw)
    return len(hints.one_hot_constraints) + len(hints.sos1_constraints)


def compiled(model, general, detection=True):
    raw, taken = compiled_with_roads(model, general, detection)
    return raw, ROAD in taken


@pytest.mark.parametrize("name", list(LEFT_OUT))
def test_models_without_a_side_are_left_out_with_the_general_roads_bytes(name):
    fast, taken = compiled(LEFT_OUT[name], False)
    general, taken_generally = compiled(LEFT_OUT[name], True)
    assert taken and not taken_generally
    assert hint_count(general) == 0
    assert fast == general


@pytest.mark.parametrize("name", list(LOADED))
def test_models_with_a_possible_side_keep_the_general_roads_hints(name):
    model, hinted = LOADED[name]
    fast, taken = compiled(model, False)
    general, _ = compiled(model, True)
    assert not taken
    assert (hint_count(general) > 0) == hinted
    assert fast == general


def big_m_ties(p, x):
    # An at-most-one of scalars with their big-M ties, literal bounds read as such: the ties
    # (no side, with a constant term of 0) stay loaded; a tie with a constant is left out.
    z0, z1 = p.BinaryVar("z0"), p.BinaryVar("z1")
    y0 = p.ContinuousVar("y0", lower_bound=0, upper_bound=4)
    y1 = p.ContinuousVar("y1", lower_bound=0, upper_bound=4)
    return [z0 + z1 <= 1, y0 <= 4 * z0, y1 <= 4 * z1, y1 - 4 * z1 <= 1]


def pairs(x):
    # `c * x[i] + x[i + 1] <= 1` with whole coefficients c, 1 written as no coefficient.
    return [(x[i] if i % 3 == 0 else (2 + i % 2) * x[i]) + x[i + 1] <= 1 for i in range(40)]


# Models of comparisons that may be sides beside others that take part in no hint's record
# (no side, and an equality or a constant term known and not zero, so no big-M tie either):
# those are left out on their own, and the rest keep the general road's hints.
PARTLY_LEFT_OUT = {
    "one-hot rows beside a capacity": lambda p, x: one_hot_rows(x) + [weighted(x) <= N / 3],
    "an at-most-one tied beside a capacity": lambda p, x: tied(p, x) + [weighted(x) <= N / 3],
    "big-M ties beside a tie with a constant and a capacity": lambda p, x: big_m_ties(p, x) + [
        weighted(x) >= 2],
    "pairs with whole coefficients": lambda p, x: pairs(x),
    "one-hot rows beside a one-hot with a multiplicity of two": lambda p, x: one_hot_rows(x) + [
        2 * x[12] + x[13] == 1, x[14] + x[14] + x[15] == 1],
}


@pytest.mark.parametrize("name", list(PARTLY_LEFT_OUT))
def test_comparisons_in_no_record_are_left_out_beside_the_others(name):
    model = model_of(PARTLY_LEFT_OUT[name])
    fast, taken = compiled(model, False)
    general, _ = compiled(model, True)
    assert taken
    assert hint_count(general) > 0
    assert fast == general
    # A limit on the hints read might be met by a left-out comparison's hints: all are loaded.
    limited = bq.ConstraintDetectionConfig(max_hints=3)
    fast, taken = compiled(model, False, limited)
    assert not taken
    assert fast == compiled(model, True, limited)[0]


# A compile that fixes variables substitutes them into the constraints the records are read
# from: a side with an element named twice makes its record once that element is fixed at 0.
@pytest.mark.parametrize("side", [lambda x: x[0] + x[1] + x[1], lambda x: x[0] + 2 * x[1]],
                         ids=["named twice", "a multiplicity of two"])
def test_a_side_with_a_multiplicity_keeps_its_record_once_that_element_is_fixed(side):
    def hints(general, fixed):
        _bq_testing.set_general_road_only(general)
        try:
            p = bq.Problem("fixed")
            x = p.BinaryVar("x", shape=(3,))
            p += p.Constraint("twice", side(x) <= 1)
            p += p.Constraint("pair", x[0] + x[2] <= 1)
            return hints_of(p.eval({}, fixed_variables=fixed).to_bytes())
        finally:
            _bq_testing.set_general_road_only(False)

    for fixed in (None, {"x": {1: 0}}):
        assert hints(False, fixed) == hints(True, fixed)


# The bound of a written unit sum, against the constant term of a side: a bound within
# rounding of one may be a side and is loaded.
@pytest.mark.parametrize(
    "rhs, taken",
    [(1, False), (1.0 + 1e-12, False), (0.5, True), (-1, True), (2, True), (0, True)],
    ids=["one", "one rounded", "a half", "minus one", "two", "zero"])
def test_only_a_constant_term_other_than_a_sides_is_left_out(rhs, taken):
    model = model_of(lambda p, x: [written_sum(300, lambda i: x[i]) <= rhs])
    fast, was_taken = compiled(model, False)
    assert was_taken == taken
    assert fast == compiled(model, True)[0]


def continuous(p):
    return p.ContinuousVar("z", shape=(N,), lower_bound=0, upper_bound=1)


def continuous_sum(p, x):
    z = continuous(p)
    return [written_sum(N, lambda i: z[i]) == 1]


def lot_sizing(p, x):
    # A balance of continuous stock and production beside a set-up link to a binary.
    make, stock = continuous(p), p.ContinuousVar("s", shape=(N,), lower_bound=0, upper_bound=9)
    return [make[0] - stock[0] == 1, make[0] <= 5 * x[0]]


# Comparisons whose constant term is a side's, told apart by their other terms. Those ruled out
# are no side's difference as a polynomial, whatever values the binaries take: nothing is
# loaded, and the general road finds no hint either.
# name: (the comparisons, whether they are left out)
BY_THEIR_TERMS = {
    "a product": (lambda p, x: [x[0] * x[1] + x[2] <= 1], True),
    "a binary squared": (lambda p, x: [x[0] * x[0] + x[1] <= 1], True),
    "products written in a loop": (lambda p, x: [
        written_sum(N, lambda i: x[i] * x[i + 1]) <= 1], True),
    "a continuous variable": (lambda p, x: [continuous(p)[0] + x[0] <= 1], True),
    "a written sum of continuous variables": (continuous_sum, True),
    "an integer variable": (lambda p, x: [
        p.IntegerVar("y", lower_bound=0, upper_bound=3) + x[0] <= 1], True),
    "a coefficient of 2.5": (lambda p, x: [2.5 * x[0] + x[1] <= 1], True),
    "float coefficients written in a loop": (lambda p, x: [
        written_sum(N, lambda i: (1.5 + i % 2) * x[i]) <= 1], True),
    "a negated term under at most one": (lambda p, x: [x[0] - x[1] <= 1], True),
    "a positive term over at least minus one": (lambda p, x: [x[1] - x[0] >= -1], True),
    "signs mixed in a one-hot": (lambda p, x: [x[0] - x[1] == 1], True),
    "a balance and a set-up link": (lot_sizing, True),
    "a term and its negation": (lambda p, x: [x[0] - x[0] + x[1] <= 1], False),
    # Each element's coefficient 1, added up from 2.5 and -1.5: only the schedule's rewriting
    # could add them up, past any run's budget.
    "terms of one element summed in a loop": (lambda p, x: [
        written_sum(N, lambda i: (2.5 if i % 2 else -1.5) * x[i // 2]) <= 1], True),
    # The hint compiler makes a side's record only of a sum whose coefficients are all 1.
    "a multiplicity of two": (lambda p, x: [x[0] + 2 * x[1] <= 1], True),
    "an element named twice": (lambda p, x: [x[0] + x[1] + x[1] <= 1], True),
    "a one-hot with a multiplicity of two": (lambda p, x: [2 * x[0] + x[1] == 1], True),
    "a multiplicity of two under at least minus one": (lambda p, x: [
        -x[0] - 2 * x[1] >= -1], True),
    "weights of one and two written in a loop": (lambda p, x: [
        written_sum(N, lambda i: (1 + i % 2) * x[i]) == 1], True),
    "negated under at least minus one": (lambda p, x: [-x[0] - x[1] >= -1], False),
    "a one-hot negated": (lambda p, x: [-x[0] - x[1] == -1], False),
    "a placeholder coefficient": (lambda p, x: [p.Float("w") * x[0] + x[1] <= 1], False),
    "a placeholder times a continuous variable": (lambda p, x: [
        p.Float("w") * continuous(p)[0] + x[1] <= 1], False),
    "a placeholder subscript": (lambda p, x: [2.5 * x[p.Natural("k")] + x[1] <= 1], False),
    # Chains as deep as they are long.
    "signs alternating down a negated chain": (lambda p, x: [
        chain(x, lambda e, i: -(e + x[i])) <= 1], True),
    "constants and differences down a negated chain": (lambda p, x: [
        chain(x, lambda e, i: -(e - x[i] + 1)) <= 0], True),
    "a chain negated twice at every level": (lambda p, x: [
        chain(x, lambda e, i: -(-(e + x[i]))) <= 1], False),
    "a chain of differences of negations": (lambda p, x: [
        chain(x, lambda e, i: e - (-x[i])) <= 1], False),
    "a chain scaled by one at every level": (lambda p, x: [
        chain(x, lambda e, i: (e + x[i]) * 1 / 1) <= 1], False),
    "a chain halved at every level": (lambda p, x: [
        chain(x, lambda e, i: (e + x[i]) / 2) <= 1], True),
    "a chain of shared levels": (lambda p, x: [
        chain(x, lambda e, i: shared_levels(e, x, i)) <= 1], False),
    # Chains nested on their right operands as deep as they are long.
    "terms added on either side in turn": (lambda p, x: [
        chain(x, lambda e, i: e + x[i] if i % 2 else x[i] + e) <= 1], False),
    "a chain scaled by one on the left at every level": (lambda p, x: [
        chain(x, lambda e, i: 1.0 * (x[i] + e)) <= 1], False),
    "a chain subtracted from each term": (lambda p, x: [
        chain(x, lambda e, i: x[i] - e) <= 1], True),
    "shared levels on the right": (lambda p, x: [
        chain(x, lambda e, i: x[i] + shared_levels(e, x, i)) <= 1], False),
}
DATA = {"a placeholder coefficient": {"w": 1.0},
        "a placeholder times a continuous variable": {"w": 0.0},
        "a placeholder subscript": {"k": 0}}


@pytest.mark.parametrize("name", list(BY_THEIR_TERMS))
def test_a_sides_constant_term_is_told_apart_by_the_other_terms(name):
    build, left_out = BY_THEIR_TERMS[name]
    model = with_data(build, DATA.get(name, {}))
    fast, taken = compiled(model, False)
    general, taken_generally = compiled(model, True)
    assert taken == left_out and not taken_generally
    if left_out:
        assert hint_count(general) == 0
    assert fast == general


def symbolic(written):
    """The model of `written_sum`-style rows spelled with a placeholder of weights."""

    def model(symbolic_spelling):
        p = bq.Problem("spellings")
        x = p.BinaryVar("x", shape=(N + 1,))
        c = weights(N)
        if symbolic_spelling:
            w = p.Float("w", shape=(N,))
            side = bq.sum(N, lambda i: w[i] * x[i])
            data = {"w": c.astype(float)}
        else:
            side = written_sum(N, lambda i: int(c[i]) * x[i])
            data = {}
        for k, comparison in enumerate(written(x, side)):
            p += p.Constraint(f"c{k}", comparison)
        return p, data

    return model


@pytest.mark.parametrize("rows", [
    lambda x, side: [side <= N / 4],
    lambda x, side: [-side >= -10],
    lambda x, side: one_hot_rows(x) + [side <= N / 3],
], ids=["a capacity", "a negated capacity", "beside one-hot rows"])
def test_written_and_symbolic_spellings_give_the_same_hints(rows):
    model = symbolic(rows)
    written, _ = compiled(lambda: model(False), False)
    spelled, _ = compiled(lambda: model(True), False)
    assert hints_of(written) == hints_of(spelled)


def on_the_right(terms, base=0):
    e = base
    for t in terms:
        e = t[1] - e if isinstance(t, tuple) else t + e
    return e


def on_the_left(terms, base=0):
    e = base
    for t in reversed(terms):
        e = e + t
    return e


def in_turn(x):
    # `e = t + e` and `e = t - e` in turn, the literals summing to a side's constant.
    return [(None, x[i]) if i % 2 else 0.5 + x[i] for i in range(N)]


# Sides accumulated on the right (`e = t + e`, `e = t - e`), read from their records: each finds
# the hints of the general road and, written with additions alone, those that the same terms
# accumulated on the left find. name: (the terms, the base, the comparison)
RIGHT_SIDES = {
    "a one-hot": (lambda x: [x[i] for i in range(N)], lambda x: 0, lambda s: s == 1),
    "an at-most-one": (lambda x: [x[i] for i in range(N)], lambda x: 0, lambda s: s <= 1),
    "a one-hot from a variable": (lambda x: [x[i] for i in range(1, N)], lambda x: x[0],
                                  lambda s: s == 1),
    "a one-hot from a sum": (lambda x: [x[i] for i in range(2, N)], lambda x: x[0] + x[1],
                             lambda s: s == 1),
    "zeros among the terms": (lambda x: [0 if i % 7 == 0 else x[i] for i in range(N)],
                              lambda x: 0, lambda s: s == 1),
    "a literal among the terms": (lambda x: [1 if i == 5 else x[i] for i in range(N)],
                                  lambda x: 0, lambda s: s <= 1),
    "coefficients": (lambda x: [2 * x[i] for i in range(N)], lambda x: 0, lambda s: s <= 2),
    "sums and differences in turn": (in_turn, lambda x: 0, lambda s: s <= 1),
    "differences": (lambda x: [(None, x[i]) for i in range(N)], lambda x: x[N],
                    lambda s: s == 1),
}


@pytest.mark.parametrize("name", list(RIGHT_SIDES))
def test_a_side_accumulated_on_the_right_finds_the_hints_of_the_general_road(name):
    terms, base, compare = RIGHT_SIDES[name]

    def model(accumulate):
        return model_of(lambda p, x: [compare(accumulate(terms(x), base(x)))])

    right, _ = compiled(model(on_the_right), False)
    general, _ = compiled(model(on_the_right), True)
    assert hint_count(right) == hint_count(general)
    if not any(isinstance(t, tuple) for t in terms([0] * (N + 1))):
        left, _ = compiled(model(on_the_left), False)
        assert hint_count(right) == hint_count(left)


def long_rows_in_turn(p, x):
    """Rows past a compact block of terms each, read one after another by readers kept from
    one row to the next: an element, its kind or its coefficient read for one row must not
    stand for another's."""
    w = p.Float("w", shape=(N,))
    y = p.ContinuousVar("y", shape=(N,), lower_bound=0, upper_bound=1)
    n = 40

    def over(start, term):
        return written_sum(n, lambda i: term(start + i))

    return [
        over(0, lambda i: x[i]) == 1,
        over(0, lambda i: y[i]) == 1,  # the same positions, of a continuous variable
        over(n - 1, lambda i: x[2 * n - 1 - i]) == 1,  # elements met before, in another order
        over(n, lambda i: x[i]) + x[n + 5] <= 1,  # an element named twice
        -0.0 * x[2 * n] + over(2 * n + 1, lambda i: x[i]) == 1,
        over(3 * n, lambda i: (1 if i % 2 else 1.0) * x[i]) <= 1,  # ints and floats
        over(4 * n, lambda i: x[i]) + 1 == 2,  # constants on both sides
        over(5 * n, lambda i: w[i] * x[i]) <= 1,  # placeholders
        over(6 * n, lambda i: x[i]) <= 1,
    ]


def test_long_rows_read_in_turn_keep_the_general_roads_hints():
    model = with_data(long_rows_in_turn, {"w": weights(N) / 7.0})
    fast, _ = compiled(model, False)
    general, _ = compiled(model, True)
    assert hint_count(general) > 0
    assert fast == general


def doubled(x, times):
    """x[0] added to itself `times` times over: a few cells standing for 2^(times + 2) nodes."""
    e = x[0]
    for _ in range(times):
        e = e + e
    return e


def written_from_negated(base, n, term):
    e = base
    for i in range(n):
        e = -e + term(i)
    return e


def written_from(base, n, term):
    e = base
    for i in range(n):
        e = e + term(i)
    return e


# Long written sums measured for how far they expand, beside one-hot rows: each record's term is
# one of a few typed terms (its subscripts 0, 1 or more, its coefficient so too), all of a size
# or not, over a base that expands far or not. A side expanding far ends the run with no hint.
# name: (the comparisons, whether a side expands far)
MEASURED = {
    "a unit sum": (lambda p, x: [written_sum(N, lambda i: x[i + 1]) <= 1], False),
    "whole coefficients of 0, 1 and 2": (lambda p, x: [
        written_sum(N, lambda i: (i % 3) * x[i]) <= 2], False),
    "terms of two sizes": (lambda p, x: [
        written_sum(N, lambda i: x[i] if i % 2 else 2 * x[i] * x[i + 1]) <= 3], False),
    "over a base that expands far": (lambda p, x: [
        written_from(doubled(x, 30), N, lambda i: x[i + 1]) <= 1], True),
    "coefficients over a base that expands far": (lambda p, x: [
        written_from(doubled(x, 30), N, lambda i: (i % 3) * x[i + 1]) <= 1], True),
    # Literals among the terms: templates of two sizes, the records counted by template.
    "terms and literals": (lambda p, x: [
        written_sum(N, lambda i: 1.5 if i % 5 == 0 else 2.0 * x[i]) <= 2], False),
    "terms and literals over a base that expands far": (lambda p, x: [
        written_from(doubled(x, 30), N, lambda i: 1.5 if i % 5 == 0 else 2.0 * x[i]) <= 1], True),
    "negated terms and literals over a base that expands far": (lambda p, x: [
        written_from_negated(doubled(x, 30), N, lambda i: 0.5 if i % 7 == 0 else x[i]) <= 1],
        True),
}


@pytest.mark.parametrize("name", list(MEASURED))
def test_a_long_written_sum_expands_far_as_on_the_general_road(name):
    build, far = MEASURED[name]
    model = model_of(lambda p, x: one_hot_rows(x) + build(p, x))
    fast, _ = compiled(model, False)
    general, _ = compiled(model, True)
    assert (hint_count(general) == 0) == far
    assert fast == general
