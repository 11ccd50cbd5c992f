"""A sum written in a loop is mostly a run of terms of one shape (`c[i] * d * d` or `d * d`
with `d = x[i] - x[i + 1]`), which the fast roads of the typing take term after term (the operand
road, known subscripts, shared literals). A term that differs from its neighbours in one point
only (its node kinds, an array, a literal's type, a placeholder, what it shares with another
term, a bad index) must type as the general road types it, wherever it sits in the run and
however often the run is broken: the same compiled problem, or the same failure with the same
code, text and location."""

import pytest

import brevanquist as bq
from instance_bytes import kept_as, written_sum_outcome  # noqa: F401 - kept_as: both ways the squares are built

pytest.importorskip("_bq_testing")



# Enough terms that the operand road serves shared literals (past its first 1,024 nodes) and
# the known subscripts' slots are met again many times.
TERMS = 600


def coefficient(i):
    return 0.5 + (i % 11) / 8


def usual(v, i):
    d = v.x[i] - v.x[i + 1]
    return coefficient(i) * d * d


def next_difference(v, i):
    # The difference of the next term held here too: its holders lie in two operands.
    d = v.x[i] - v.x[i + 1]
    return coefficient(i) * d * v.held.setdefault(i + 1, v.x[i + 1] - v.x[i + 2])


def held_by_usual(v, i, unit):
    # A usual term (`c * d * d`, or `d * d`), its difference held by the term before too.
    d = v.held.pop(i, None)
    if d is None:
        d = v.x[i] - v.x[i + 1]
    return d * d if unit else coefficient(i) * d * d


def named_elsewhere(v, i):
    # A usual term whose difference is held by a third holder while the sum is typed (a loop
    # at a module's top level leaves its last `d` named).
    d = v.x[i] - v.x[i + 1]
    v.named.append(d)
    return coefficient(i) * d * d


ODD = {
    "a difference named elsewhere too": named_elsewhere,
    "unit square": lambda v, i: (v.x[i] - v.x[i + 1]) * (v.x[i] - v.x[i + 1]),
    "another array": lambda v, i: coefficient(i) * (v.y[i] - v.y[i + 1]) * (v.y[i] - v.y[i + 1]),
    "the usual shape over another array": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.y[i] - v.y[i + 1]),
    "a difference of two arrays": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.y[i] - v.x[i + 1]),
    "a placeholder's element in the difference": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.w[i % 4] - v.x[i + 1]),
    "an integer literal in place of the float": lambda v, i: (lambda d: 3 * d * d)(
        v.x[i] - v.x[i + 1]),
    "a bool coefficient": lambda v, i: (lambda d: True * d * d)(v.x[i] - v.x[i + 1]),
    "a placeholder's element as coefficient": lambda v, i: (lambda d: v.w[i % 4] * d * d)(
        v.x[i] - v.x[i + 1]),
    "a difference held once each": lambda v, i: coefficient(i) * (v.x[i] - v.x[i + 1]) * (
        v.x[i] - v.x[i + 1]),
    "the next term's difference": next_difference,
    "a sum for the difference": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.x[i] + v.x[i + 1]),
    "the coefficient in the middle": lambda v, i: (lambda d: d * coefficient(i) * d)(
        v.x[i] - v.x[i + 1]),
    "a scalar variable in the difference": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.z - v.x[i]),
    "a subscript by two indices of a matrix": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.m[i % 3, 1] - v.x[i]),
}

BAD = {
    "a float index": lambda v, i: (lambda d: coefficient(i) * d * d)(v.x[1.0] - v.x[i]),
    "an index too many": lambda v, i: (lambda d: coefficient(i) * d * d)(v.x[i, 0] - v.x[i + 1]),
    "a negative index": lambda v, i: (lambda d: coefficient(i) * d * d)(v.x[-1] - v.x[i + 1]),
    "a string in the difference": lambda v, i: (lambda d: coefficient(i) * d * d)(v.x[i] - "a"),
    "another problem's variable": lambda v, i: (lambda d: coefficient(i) * d * d)(
        v.foreign - v.x[i]),
}

# Where the odd term goes: alone at the run's start, middle or end, every other term, or a run
# of three in the middle.
PLACES = {
    "first": lambda i: i == 0,
    "middle": lambda i: i == TERMS // 2,
    "last": lambda i: i == TERMS - 1,
    "every other": lambda i: i % 2 == 1,
    "three in the middle": lambda i: TERMS // 2 <= i < TERMS // 2 + 3,
    "every term": lambda i: True,
}

# Whether a run made of the odd term alone is typed term by term in the squared difference's
# one step (a term `c * d * d` or `d * d`, d a node of two subscripts held by the term alone).
TAKES_THE_STEP = {
    "a difference named elsewhere too": False,
    "unit square": False,
    "another array": False,
    "the usual shape over another array": True,
    "a difference of two arrays": False,
    "a placeholder's element in the difference": False,
    "an integer literal in place of the float": True,
    "a bool coefficient": True,
    "a placeholder's element as coefficient": False,
    "a difference held once each": False,
    "the next term's difference": False,
    "a sum for the difference": True,
    "the coefficient in the middle": False,
    "a scalar variable in the difference": False,
    "a subscript by two indices of a matrix": False,
}


def more_variables(p, v):
    v.m = p.IntegerVar("m", shape=(3, 2), lower_bound=0, upper_bound=2)
    v.held = {}
    v.named = []


def outcome(odd, place, general, unit=False, road="numeric_operands"):
    def term(v, i):
        return odd(v, i) if odd is not None and PLACES[place](i) else held_by_usual(v, i, unit)

    return written_sum_outcome("runs", term, TERMS, general, road, more_variables)


@pytest.mark.parametrize("road", ["numeric_operands", "squared_differences"])
@pytest.mark.parametrize("unit", [False, True], ids=["c * d * d", "d * d"])
def test_a_run_of_one_shape_types_on_both_roads_alike(unit, road, kept_as):
    # Kept as records, the run is typed a template at a time and added from its records.
    road = road if kept_as == "trees" else "squared_difference_records"
    fast, taken = outcome(None, None, general=False, unit=unit, road=road)
    general, taken_generally = outcome(None, None, general=True, unit=unit, road=road)
    assert isinstance(fast, bytes), fast
    assert fast == general
    assert taken and not taken_generally


@pytest.mark.parametrize("name", TAKES_THE_STEP)
def test_a_run_of_odd_terms_takes_the_one_step_by_its_shape(name, kept_as):
    if kept_as == "records":
        pytest.skip("the step types trees")
    _, taken = outcome(ODD[name], "every term", general=False, road="squared_differences")
    assert taken == TAKES_THE_STEP[name]


# An odd term compiles, a bad one fails (at the first bad term: three in a row fail as one does).
CASES = [(name, place, ODD[name], bytes) for name in ODD for place in PLACES] + [
    (name, place, BAD[name], tuple) for name in BAD for place in PLACES
    if place not in ("three in the middle", "every term")]


@pytest.mark.parametrize("unit", [False, True], ids=["c * d * d", "d * d"])
@pytest.mark.parametrize("name, place, term, result", CASES,
                         ids=[f"{name}-{place}" for name, place, _, _ in CASES])
def test_an_odd_or_bad_term_in_a_run_types_on_both_roads_alike(name, place, term, result, unit):
    fast, _ = outcome(term, place, general=False, unit=unit)
    general, _ = outcome(term, place, general=True, unit=unit)
    assert isinstance(fast, result), fast
    assert fast == general
