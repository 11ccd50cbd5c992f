"""Constraints written one by one in a Python loop, each under its own name: a row's sides are
evaluated from the plan of the row before's lowered nodes (`written_side_plan`) with the row's
own numbers. The loop must compile to the general road's bytes, and a failing row (an index past
its variable) must fail with the general road's error, at any row."""

import numpy as np
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import compiled_or_error

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

N = 40
C = np.random.default_rng(7).integers(-3, 4, N + 10).astype(float)

# Each case: row i's constraint over x (shape (N + 2, 3)), z (shape (N + 2,)) and the data c.
CASES = {
    "a product and an element": lambda x, z, c, i: C[i] * x[i, 0] + x[i + 1, 1] <= 1,
    "integers": lambda x, z, c, i: 2 * x[i, 0] - (i % 3) * x[i, 2] + i >= z[i] - 4,
    "lone element reads": lambda x, z, c, i: x[i, i % 3] <= x[i + 1, 0],
    "an element read against arithmetic": lambda x, z, c, i: x[i, 1] <= 5.0 * z[i],
    # Lone reads whose indices meet (a diagonal: one literal node where the kept row has two),
    # come back to the kept row's, or read data (a number's record).
    "lone reads, their indices equal and apart": lambda x, z, c, i: (
        x[i % 3, i % 3 if i % 2 else 2 - i % 3] <= z[i % 5]),
    # The kept row's indices equal (one node for both), the rows after it mostly apart.
    "lone reads, the kept row's indices equal": lambda x, z, c, i: (
        x[i % 3, i % 3 if i % 4 == 0 else (i + 1) % 3] <= z[i % 5]),
    "lone reads coming back to the kept row's": lambda x, z, c, i: x[i % 2, 1] >= z[i % 3 // 2],
    "lone reads of data": lambda x, z, c, i: x[i, 2] >= c[i + 1],
    "data read by index": lambda x, z, c, i: c[i] * x[i, 0] + c[i + 1] <= z[i],
    "the same element twice": lambda x, z, c, i: x[i, 0] + x[i, 0] <= 1,
    "one variable in two places": lambda x, z, c, i: x[i, 0] + 0.5 * x[i, 0] - x[i, 1] <= 1,
    "every operator": lambda x, z, c, i: (x[i, 0] * 3 - 2 * x[i, 1]) / 2.0 + x[i, 2] ** 2 <= i,
    "a number in every other row": lambda x, z, c, i: x[i, 0] + (1.0 if i % 2 else 1) <= z[i],
    "negative and equal numbers": lambda x, z, c, i: -1.5 * x[i, 0] + 1.5 * x[i, 1] == i % 2,
    "-0.0 and 0.0": lambda x, z, c, i: (0.0 if i % 2 else -0.0) * x[i, 0] + x[i, 1] <= 0,
    "past 2^53": lambda x, z, c, i: (2**53 + i) * x[i, 0] + x[i, 1] <= 2**60,
    # A row's numbers set where the row before's were: a number back to the first row's value
    # after rows of another must not keep theirs.
    "a number back to the first row's": lambda x, z, c, i: (
        (2.5 if i % 3 else 1.5) * x[i, 0] + x[i + 1, 1] <= (1 if i % 4 else 2)),
    # Rows of three kinds in turn, each kept apart (a balance, a link, a bound per period).
    "three kinds of row in turn": lambda x, z, c, i: (
        x[i, 0] + x[i + 1, 1] - x[i, 2] == C[i], x[i, 1] <= 2.0 * z[i], z[i] - x[i, 0] >= -i),
    # Indices typed apart by their values (0 and 1 beside 2 and more) in the same places.
    "indices of every typing": lambda x, z, c, i: x[i % 4, i % 3] + x[i, 2 - i % 3] <= z[i % 2],
    # Typings of one place that are equal in some rows and not in others (an integer's class,
    # a float), met in turn many times: a row's types are told equal to the kept row's once.
    "coefficients of every typing in turn": lambda x, z, c, i: (
        (i % 4 - 1 if i % 5 else 0.5) * x[i, i % 3] + x[i % 3, 1] <= z[i % 2]),
    "a product typed apart in turn": lambda x, z, c, i: (
        (x[i, 0] * (i % 3) if i % 2 else x[i, 0] * 1.5) - x[i + 1, 2] >= -(i % 3)),
    # Numbers met in a product or a sum fold as the evaluator folds them; a product of a product
    # and a number, or of a sum, is left to the functions.
    "a product of data": lambda x, z, c, i: (
        c[i] * c[i + 1] * x[i, 0] + c[i + 2] + 2 + x[i + 1, 1] * 0.5 <= z[i]),
    "products of products and of sums": lambda x, z, c, i: (
        x[i, 0] * 2 * c[i] + (x[i, 1] + x[i + 1, 2]) * 2.5 <= 1 + c[i]),
    "products of two variables": lambda x, z, c, i: (
        x[i, 0] * x[i + 1, 1] + 2 * x[i, 2] * z[i] + z[i + 1] * 1.5 * x[i, 1] <= 3),
    "a number past every integer in a product": lambda x, z, c, i: (
        (2**62 + i) * 4 * x[i, 0] + 2**63 * x[i, 1] + (2**62) + (2**62 + i) <= 1),
    # Sums of records on both sides, read as records into the row's difference: a variable on
    # both sides cancels; products of two variables on both sides are no linear difference.
    "sums on both sides": lambda x, z, c, i: (
        x[i, 0] + 2.0 * x[i + 1, 1] + c[i] <= z[i] + 0.5 * x[i, 2] + 1),
    "a variable on both sides": lambda x, z, c, i: (
        x[i, 0] + z[i] * 2 >= x[i, 0] + 1.5 * z[i + 1] + (i % 3)),
    # A lone element read as its record, against a side that is no record side.
    "a lone read against a product of two variables": lambda x, z, c, i: (
        x[i, 0] <= x[i, 1] * z[i], c[i] >= x[i + 1, 2] * x[i, 0] - 1),
    "products on both sides": lambda x, z, c, i: (
        x[i, 0] * z[i] + x[i, 1] == x[i + 1, 2] * z[i] + 2.5 * x[i, 1]),
    # Sums and products over a Python list, folded from 0 or 1 element by element: a list of
    # one element, numbers among the elements, a sum on both sides, and lists typed apart by
    # their elements (an integer coefficient in some rows, a float in others).
    "a sum over a list": lambda x, z, c, i: (
        bq.sum([C[i] * x[i, 0], c[i] * x[i + 1, 1], x[i, 2]]) <= 2),
    "a sum over a list of one element": lambda x, z, c, i: bq.sum([2.5 * x[i, 1]]) >= -i,
    "sums over lists on both sides": lambda x, z, c, i: (
        bq.sum([x[i, 0], 1.5, c[i + 1] * z[i]]) <= bq.sum([x[i + 1, 0] * 0.5, i % 3])),
    "a product over a list": lambda x, z, c, i: bq.prod([C[i] * x[i, 0], x[i + 1, 1]]) <= 1,
    "lists of elements typed apart": lambda x, z, c, i: (
        bq.sum([(i % 3 if i % 2 else 0.5) * x[i, 0], x[i, 1] - z[i]]) == c[i]),
    "a sum over a list inside arithmetic": lambda x, z, c, i: (
        x[i, 2] - 0.5 * bq.sum([x[i, 0], c[i] * x[i + 1, 1]]) + bq.prod([c[i + 1], 3]) <= 1),
    # An operation left to the functions (a division) before a list: its fold still starts
    # from the list's start.
    "a division before a sum over a list": lambda x, z, c, i: (
        x[i, 0] / 4 - bq.sum([x[i + 1, 1], z[i], c[i] * x[i, 2]]) <= z[i + 1]),
    "a division after a sum over a list": lambda x, z, c, i: (
        bq.sum([x[i + 1, 1], 2.5]) - x[i, 0] / 4 + bq.sum([z[i]]) <= 1),
    # A number alone on a side, the row's own: taken as its value, no module lowered for it.
    "data alone on the right": lambda x, z, c, i: x[i, 0] + x[i + 1, 1] - z[i] == C[i] + i / 8,
    "integers alone, negative and past 2^53": lambda x, z, c, i: (
        x[i, 0] - z[i] + 1 <= (-1) ** i * (2**60 + 129 + i)),
    "-0.0 and 0.0 alone": lambda x, z, c, i: x[i, 0] <= (0.0 if i % 2 else -0.0),
    # Short sums of element reads, as graph colourings and lot sizings write them: read by the
    # kept plan at each row's numbers with no module set, but where a row's indices meet one
    # another (a node merged, the same variable twice) or a number changes kind.
    "conflicts whose indices meet in some rows": lambda x, z, c, i: (
        x[i % 5, i % 3] + x[(i + 1) % 5, i % 3] <= 1),
    "the same variable twice in some rows": lambda x, z, c, i: (
        x[10 + i % 4, 1] + x[10 + (i * 3) % 4, 1] - z[i + 2] <= 1),
    "balances with the period before": lambda x, z, c, i: (
        (x[i - 1, 2] if i > 0 else 0) + x[i, 0] - x[i, 2] == C[i]),
    "a link to a scaled element": lambda x, z, c, i: x[i, 0] <= 2.5 * z[i] + (i % 2),
    # A coefficient equal in some rows to a number every row writes: those rows' nodes merge.
    "a coefficient meeting another row's number": lambda x, z, c, i: (
        0.5 * x[i, 0] + (0.5 if i % 4 == 3 else 1.5 + i) * x[i + 1, 1] <= 1),
    # A float coefficient among integer indices, one of them written twice (one node for both
    # places): each node's value found where its first place was read, in rows whose numbers
    # meet and rows whose numbers stay apart.
    "a coefficient among indices written twice": lambda x, z, c, i: (
        (0.5 + i % 4) * x[i, i % 3] - x[i + 1, i % 3] + 2.5 * z[i % 7] <= i % 5),
    # Numbers alone on the right, written at a few places in turn, and a side that is a number
    # in some rows and an element in others at one place: no side kept for them to be found by.
    "numbers alone at a few places in turn": lambda x, z, c, i: (
        x[i, 0] + x[i + 1, 1] <= 1, x[i, 1] - z[i] >= 2.5, z[i] + x[i, 2] == -i),
    "a number or an element at one place": lambda x, z, c, i: (
        x[i, 0] + x[i + 1, 1] <= (1 if i % 3 else z[i])),
    # A coefficient that is sometimes -0.0, sometimes an integer: the rows of each kept apart.
    "scaled sums, -0.0 and integers among the coefficients": lambda x, z, c, i: (
        (-0.0 if i % 3 == 0 else (2 if i % 3 == 1 else 0.5)) * x[i, 1] + x[i + 1, 0] >= -1),
    # A cell held by other rows than its own: a sum met twice in a row, a sum of the row before
    # met again, a term both inside a sum every row shares and beside it in every other row.
    "a sum met twice": lambda x, z, c, i: (lambda t: t + 2.0 * t)(x[i, 0] - x[i + 1, 1]) <= i,
    "the sum of the row before": lambda x, z, c, i: held(x, i + 1) - held(x, i) <= 1,
    "a term inside a shared sum and beside it": lambda x, z, c, i: (
        held(x, 0) + (held_term(x) if i % 2 else x[0, 0]) + x[i, 2] <= 1),
}

# The expressions of the problem built last that its rows share: `held(x, j)` is the same
# expression each time it is asked for, and `held_term(x)` is `x[0, 0]` inside `held(x, 0)`.
_HELD = []


def _held_cells(x):
    if not _HELD or _HELD[0][0] is not x:
        term = x[0, 0]
        _HELD[:] = [(x, {"term": term, 0: term - x[0, 1]})]
    return _HELD[0][1]


def held(x, j):
    cells = _held_cells(x)
    if j not in cells:
        cells[j] = x[j, 0] - x[j, 1]
    return cells[j]


def held_term(x):
    return _held_cells(x)["term"]


def build(case, n, past=None):
    """n rows of the case; row `past` reads x past its end."""
    p = bq.Problem("rows")
    m = p.Length("m")
    x = p.IntegerVar("x", shape=(m + 2, 3), lower_bound=-3, upper_bound=3)
    z = p.IntegerVar("z", shape=(m + 2,), lower_bound=-5, upper_bound=5)
    c = p.Float("c", shape=(m + 2,))
    for i in range(n):
        rows = CASES[case](x, z, c, N + 5 if i == past else i)
        for k, row in enumerate(rows if isinstance(rows, tuple) else (rows,)):
            p += p.Constraint(f"row{i}_{k}", row)
    return p, {"m": N, "c": C[: N + 2].tolist()}


def compiled(general, problem, data):
    return compiled_or_error(problem, data, general)


@pytest.mark.parametrize("case", list(CASES))
def test_rows_from_the_plan_give_the_general_roads_bytes(case):
    problem, data = build(case, N)
    fast, taken = compiled(False, problem, data)
    general, _ = compiled(True, problem, data)
    assert isinstance(fast, bytes)
    assert fast == general
    # The cases of a cell met twice in a row's side are there for their bytes alone.
    twice = ("a sum met twice", "a term inside a shared sum and beside it")
    if case not in ("the same element twice", "one variable in two places", "every operator",
                    *twice):
        assert taken["written_side_plan"] > 0
    # A row's module is the memo's copy of the kept one, its numbers set in place; the rows of
    # two cases are mostly lowered afresh (their numbers meet one another or change kind); a lone
    # read may be read at its numbers with no module set.
    # A side the plan reads as records may be read at its numbers with no module set.
    at_places = taken["lone_read_at_places"] + taken["planned_side_at_places"]
    if case not in ("integers", "a number in every other row", *twice):
        assert taken["kept_module"] + at_places > 0
    # Each kind of row takes its sides from the rows of its kind before it, or reads a lone
    # read or records at its numbers (but for a number alone, taken as its value: the other
    # side of a sum met twice is lowered afresh).
    if case != "a sum met twice":
        assert taken["family_body_memo"] + at_places > 0
    # Sides of sums of element reads, the rows after the first few read at their numbers.
    if case in ("a product and an element", "three kinds of row in turn", "sums on both sides",
                "a sum over a list", "conflicts whose indices meet in some rows",
                "the same variable twice in some rows", "balances with the period before",
                "a link to a scaled element", "a coefficient meeting another row's number",
                "scaled sums, -0.0 and integers among the coefficients",
                "a coefficient among indices written twice",
                "numbers alone at a few places in turn", "a number or an element at one place"):
        assert taken["planned_side_at_places"] > 0
    if case in ("data alone on the right", "integers alone, negative and past 2^53",
                "-0.0 and 0.0 alone", "a sum met twice", "a product and an element",
                "numbers alone at a few places in turn", "a number or an element at one place"):
        assert taken["literal_row_sides"] > 0
    # A lone read typed like the kept row's is read at its literals, no module set for it.
    if case.startswith("lone") or case == "an element read against arithmetic":
        assert taken["lone_read_at_places"] > 0
    # Sides of sums and products of numbers and variables are read as their records.
    if case in ("a product and an element", "a product of data", "three kinds of row in turn",
                "coefficients of every typing in turn", "products of two variables",
                "sums on both sides", "a variable on both sides", "products on both sides",
                "a sum over a list", "sums over lists on both sides",
                "a sum over a list inside arithmetic"):
        assert taken["written_side_records"] > 0


@pytest.mark.parametrize("past", [0, 1, 17, N - 1])
@pytest.mark.parametrize("case", ["a product and an element", "lone element reads",
                                  "lone reads of data", "data read by index",
                                  "three kinds of row in turn", "a sum over a list",
                                  "balances with the period before"])
def test_a_row_past_its_variable_fails_as_on_the_general_road(case, past):
    problem, data = build(case, N, past)
    fast, _ = compiled(False, problem, data)
    general, _ = compiled(True, problem, data)
    assert isinstance(fast, tuple)
    assert fast == general


def fixed_rows():
    """Rows over a variable array some of whose entries are fixed: its elements are read as
    values (a fixed entry is a number), not as the records a plain array hands out."""
    p = bq.Problem("fixed")
    m = p.Length("m")
    x = p.IntegerVar("x", shape=(m + 1,), lower_bound=-3, upper_bound=3)
    for i in range(N):
        p += p.Constraint(f"row{i}", C[i] * x[i] + x[i + 1] <= 1)
        p += p.Constraint(f"lone{i}", x[i] <= x[i + 1])
    return p


@pytest.mark.parametrize("fixed", [{(0,): 1}, {(5,): 2, (6,): -1, (N,): 3}])
def test_rows_over_fixed_entries_give_the_general_roads_bytes(fixed):
    import ommx.v1

    from instance_bytes import REAL_FROM_BYTES

    out = {}
    for general in (False, True):
        _bq_testing.reset_fast_roads_taken()
        _bq_testing.set_general_road_only(general)
        ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)
        try:
            compiler = bq.Compiler.from_problem(fixed_rows(), {"m": N},
                                                fixed_variables={"x": fixed})
            out[general] = compiler.eval_problem(fixed_rows(), constraint_detection=False)
        finally:
            ommx.v1.Instance.from_bytes = REAL_FROM_BYTES
            _bq_testing.set_general_road_only(False)
        if not general:
            assert _bq_testing.fast_roads_taken()["written_side_records"] > 0
    assert isinstance(out[False], bytes)
    assert out[False] == out[True]


# Coefficients whose literals type apart over a binary variable (1 times it is binary, 2 times
# it natural, -1 times it integer, 0.5 times it real): each kind of row takes its module from the
# kept row of its kind, up to four kinds at one place; past four (two coefficients of three kinds
# each, nine kinds in turn), rows are lowered afresh, to the same bytes.
KINDS_IN_TURN = {
    "1 and 2": ((1, 2), True),
    "1, 2 and -1": ((1, 2, -1), True),
    "1, 2, -1 and 0.5 at random": ((1, 2, -1, 0.5), True),
    "four kinds": ((1, 2, -1, 0.5), True),
    "nine kinds, more than kept": ((1, 2, -1), False),
}


@pytest.mark.parametrize("case", list(KINDS_IN_TURN))
def test_rows_typed_apart_in_turn_take_the_kept_rows_of_their_kind(case):
    values, kept = KINDS_IN_TURN[case]
    rows = 60
    picks = (np.random.default_rng(5).integers(0, len(values), rows) if "random" in case
             else np.arange(rows) % len(values))
    first = [values[k] for k in picks]
    second = [values[k // 3 % 3] if not kept else 1.5 for k in range(rows)]

    def model():
        p = bq.Problem("kinds")
        m = p.Length("m")
        x = p.BinaryVar("x", shape=(m + 1,))
        for i in range(rows):
            p += p.Constraint(f"row{i}", first[i] * x[i] + second[i] * x[i + 1] <= 1)
        return p

    fast, taken = compiled(False, model(), {"m": rows})
    general, _ = compiled(True, model(), {"m": rows})
    assert isinstance(fast, bytes)
    assert fast == general
    if kept:
        # Most rows: lowered afresh each time their kind changes, none would be.
        assert taken["kept_module"] >= rows // 2


# Texts of every length in turn (a long one before a short one, the empty one), non-ASCII ones
# and one met again: row r reads the dict at WORDS[r % 8] and at WORDS[(r + 7) % 8], the same
# text in every eighth row.
WORDS = ["a", "", "bé", "日本", "a" * 40, 'q"d', "a b", "a"]

# Rows reading data or variables at texts, and at texts beside integers: (declared items, their
# data, row r's constraint). Each row's texts are its own literals, so the entry is looked up at
# a key made from the row's module.
TEXT_KEYED = {
    "a dict keyed by texts": (
        lambda p: p.Float("c", dict_keys=str, partial_dict=True),
        lambda: {"c": {w: 0.5 + k for k, w in enumerate(WORDS[:7])}},
        lambda c, x, r, w, v: c[w,] * x[r] + x[r + 1] <= 1),
    "two keys of one dict in a row": (
        lambda p: p.Float("c", dict_keys=str, partial_dict=True),
        lambda: {"c": {w: 0.5 + k for k, w in enumerate(WORDS[:7])}},
        lambda c, x, r, w, v: c[w,] * x[r] - c[v,] * x[r + 1] <= 2),
    "one entry twice in a row": (
        lambda p: p.Float("c", dict_keys=str, partial_dict=True),
        lambda: {"c": {w: 0.5 + k for k, w in enumerate(WORDS[:7])}},
        lambda c, x, r, w, v: c[w,] * x[r] + c[w,] <= 2),
    "a lone entry": (
        lambda p: p.Float("c", dict_keys=str, partial_dict=True),
        lambda: {"c": {w: 0.5 + k for k, w in enumerate(WORDS[:7])}},
        lambda c, x, r, w, v: c[w,] >= x[r]),
    "pairs of texts": (
        lambda p: p.Float("c", dict_keys=(str, str), partial_dict=True),
        lambda: {"c": {(w, v): k - j / 4 for k, w in enumerate(WORDS[:7])
                       for j, v in enumerate(WORDS[:7])}},
        lambda c, x, r, w, v: c[w, v] * x[r] + c[v, w] * x[r + 1] <= 3),
    "a text and an integer": (
        lambda p: p.Float("c", dict_keys=(str, int), partial_dict=True),
        lambda: {"c": {(w, k): k + len(w) / 8 for w in WORDS[:7] for k in range(-3, 4)}},
        lambda c, x, r, w, v: x[r] - c[w, r % 7 - 3] * x[r + 1] >= -1),
    "an integer and a text": (
        lambda p: p.Float("c", dict_keys=(int, str), partial_dict=True),
        lambda: {"c": {(k, w): k - len(w) for w in WORDS[:7] for k in range(5)}},
        lambda c, x, r, w, v: bq.sum([c[r % 5, w] * x[r], x[r + 1]]) <= 1),
    # variables keyed by a set of texts: their entries are variables, not numbers
    "variables keyed by texts": (
        lambda p: p.BinaryVar("y", dict_keys=WORDS[:7]),
        lambda: {},
        lambda y, x, r, w, v: y[w,] + 2 * x[r] - y[v,] <= 2),
    "a lone variable keyed by a text": (
        lambda p: p.BinaryVar("y", dict_keys=WORDS[:7]),
        lambda: {},
        lambda y, x, r, w, v: y[w,] <= x[r]),
}


def text_keyed_rows(case, missing_at=None):
    """N rows of the case; row `missing_at` reads a text the data lacks."""
    declare, data, row = TEXT_KEYED[case]
    p = bq.Problem("texts")
    m = p.Length("m")
    x = p.BinaryVar("x", shape=(m + 1,))
    c = declare(p)
    for r in range(N):
        w, v = WORDS[r % 8], WORDS[(r + 7) % 8]
        if r == missing_at:
            w = "absent ü"
        p += p.Constraint(f"row{r}", row(c, x, r, w, v))
    return p, {"m": N, **data()}


@pytest.mark.parametrize("case", list(TEXT_KEYED))
def test_rows_reading_at_texts_give_the_general_roads_bytes(case):
    fast, taken = compiled(False, *text_keyed_rows(case))
    general, _ = compiled(True, *text_keyed_rows(case))
    assert isinstance(fast, bytes)
    assert fast == general
    if case == "one entry twice in a row":  # an operand met twice is the evaluator's to double
        return
    assert taken["written_side_plan"] > 0
    if "lone" not in case:
        assert taken["written_side_records"] > 0


@pytest.mark.parametrize("missing_at", [0, 1, 17, N - 1])
@pytest.mark.parametrize("case", ["a dict keyed by texts", "a text and an integer",
                                  "a lone entry"])
def test_a_row_at_a_missing_text_fails_as_on_the_general_road(case, missing_at):
    fast, _ = compiled(False, *text_keyed_rows(case, missing_at))
    general, _ = compiled(True, *text_keyed_rows(case, missing_at))
    assert isinstance(fast, tuple)
    assert fast == general
    assert "absent ü" in fast[1]


# Rows whose subscripts type apart in turn (`x[u, c]` with c 0, 1 or past 1, each colour of a
# conflict typed from its own kept typing): their typing cells are those of a few rows before,
# found equal to the kept body's once each, and may hold other records (a coefficient of another
# kind) in the rows between. The nodes are numbered past the colours, so that no row's literals
# meet (a row whose node is its colour is lowered afresh).
COLOUR_ROWS = {
    "colours in turn": lambda x, k, u, v, c: x[u, c] + x[v, c] <= 1,
    "colours and coefficient kinds in turn": lambda x, k, u, v, c: k * x[u, c] + x[v, c] <= 1,
}


@pytest.mark.parametrize("case", list(COLOUR_ROWS))
def test_rows_of_subscripts_typed_apart_in_turn_give_the_general_roads_bytes(case):
    # 63 rows: from 64 on, rows of one template are compiled as a family of their own.
    colours, nodes = 7, 30
    edges = [(u, u + 1 + u % 3) for u in range(10, 19)]
    kinds = (1, 2, -1, 0.5, 3)

    def model():
        p = bq.Problem("colours")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n, colours))
        for e, (u, v) in enumerate(edges):
            for c in range(colours):
                row = COLOUR_ROWS[case](x, kinds[(e + c) % len(kinds)], u, v, c)
                p += p.Constraint(f"conflict_{u}_{v}_{c}", row)
        return p

    fast, taken = compiled(False, model(), {"n": nodes})
    general, _ = compiled(True, model(), {"n": nodes})
    assert isinstance(fast, bytes)
    assert fast == general
    if case == "colours in turn":
        # Every row's left side but the first few of each typing is taken from the kept one, or
        # read by its plan at the row's numbers.
        assert (taken["family_body_memo"] + taken["planned_side_at_places"]
                >= len(edges) * colours - 8)
