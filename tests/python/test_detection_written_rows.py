"""Detection over rows written one by one in a Python loop, each a constraint of its own name
(`p.Constraint(f"pair{i}", x[i] + x[i + 1] <= 1)`): rows of one template whose subscripts step
alike go into the engine as one family over a range (else over the list of their literals), and
its hints are mapped back to the rows. At sizes the general road (which loads every row on its
own; the test-only switch forces it) runs within its limits, every model here compiles to the
same bytes both ways, hints included; models whose first pass over the families is not final,
or whose hints cannot be mapped exactly, give up to the general road."""

import random

import ommx.v1
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

from instance_bytes import REAL_FROM_BYTES, compiled_with_roads, instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

ROAD = "written_row_families"
N = 150  # past the rows a group needs, small enough for the general road's engine


def with_items(make, build, n=N):
    """Rows over the items `make(p)` declares (and the data it returns)."""

    def model():
        p = bq.Problem("written_rows")
        items, data = make(p)
        for name, comparison in build(items, n):
            p += p.Constraint(name, comparison)
        return p, data

    return model


def binaries(shape=(N + 3,)):
    return lambda p: ({"x": p.BinaryVar("x", shape=shape)}, {})


def pairs(items, n, right=1, sense="<="):
    x = items["x"]
    for i in range(n):
        side = x[i] + x[i + 1]
        yield f"pair{i}", (side <= right if sense == "<=" else side == right if sense == "==" else
                           -x[i] - x[i + 1] >= -right)


def colouring(p, nodes=80, colours=3, steps=(1, 7)):
    x = p.BinaryVar("x", shape=(nodes, colours))
    w = p.BinaryVar("w", shape=(colours,))
    p += sum(w[c] for c in range(colours))
    edges = sorted({(u, (u + d) % nodes) for u in range(nodes) for d in steps if u < (u + d) % nodes})
    # named, not used unless a row names it
    used = p.NamedExpr("used", w[0] + w[1])
    return {"x": x, "w": w, "used": used, "nodes": nodes, "colours": colours, "edges": edges}, {}


def colouring_rows(items, n, link=lambda x, w: x <= w, beside=()):
    x, w = items["x"], items["w"]
    for v in range(items["nodes"]):
        yield f"one_{v}", sum(x[v, c] for c in range(items["colours"])) == 1
    for u, v in items["edges"]:
        for c in range(items["colours"]):
            yield f"conf_{u}_{v}_{c}", x[u, c] + x[v, c] <= 1
    for v in range(items["nodes"]):
        for c in range(items["colours"]):
            yield f"used_{v}_{c}", link(x[v, c], w[c])
    for k, row in enumerate(beside):
        yield f"beside{k}", row(items)


def colouring_with(**kwargs):
    return with_items(colouring, lambda items, n: colouring_rows(items, n, **kwargs))


def three_variables(p):
    return {name: p.BinaryVar(name, shape=(2 * N + 3,)) for name in "xyz"}, {}


def one_hot_rows(p):
    return {"x": p.BinaryVar("x", shape=(N, 4))}, {}


def ties(p, size=N + 1):
    x = p.BinaryVar("x", shape=(size,))
    y = p.ContinuousVar("y", shape=(size,), lower_bound=0, upper_bound=5)
    return {"x": x, "y": y}, {}


def tied_pairs(items, n, whole=False):
    x, y = items["x"], items["y"]
    yield "pick", (x.sum() if whole else sum(x[i] for i in range(n))) <= 1
    for i in range(n):
        yield f"tie{i:04d}", y[i] <= 5 * x[i]


def tied_rows(items, n):
    x, y = items["x"], items["y"]
    for i in range(n):
        yield f"pair{i:04d}", x[i] + x[i + 1] <= 1
        yield f"tie{i:04d}", y[i] <= 5 * x[i]


def with_data(p):
    c = p.Float("c", shape=(N + 1,))
    return {"x": p.BinaryVar("x", shape=(N + 1,)), "c": c}, {"c": [1.0] * (N + 1)}


class ByText:
    """`c[i]` read as the element of `c` keyed by the text "k{i}" (and i)."""

    def __init__(self, c, pairs):
        self.c, self.pairs = c, pairs

    def __getitem__(self, i):
        return self.c[f"k{i}", i] if self.pairs else self.c[(f"k{i}",)]


def with_text_keyed_data(pairs):
    def make(p):
        c = p.Float("c", dict_keys=(str, int) if pairs else str, partial_dict=True)
        keys = [(f"k{i}", i) if pairs else f"k{i}" for i in range(N + 1)]
        return ({"x": p.BinaryVar("x", shape=(N + 1,)), "c": ByText(c, pairs)},
                {"c": {key: 1.0 for key in keys}})
    return make


def beside_a_family(p):
    x = p.BinaryVar("x", shape=(N + 1,))
    p += p.Constraint("fam", lambda i: x[i] + x[i + 1] <= 1, domain=bq.range(N // 2))
    return {"x": x}, {}


# name: (model, whether the road is taken)
MODELS = {
    "pairs": (with_items(binaries(), pairs), True),
    "pairs of equalities": (with_items(binaries(), lambda x, n: pairs(x, n, sense="==")), True),
    # Negated, the rows are the sides `x[i] + x[i + 1] <= 1` as loaded.
    "pairs under >=": (with_items(binaries(), lambda x, n: pairs(x, n, sense=">=")), True),
    "pairs named against the order of their subscripts": (with_items(binaries(), lambda items, n: (
        (f"r{n - i:04d}", items["x"][i] + items["x"][i + 1] <= 1) for i in range(n))), True),
    # Walked in the order of their names' texts: rows placed by their first varying literal,
    # after a constant one; rows whose literals come twice are sorted, and left to the rows
    # loaded one by one.
    "pairs after a constant subscript, named out of their order": (with_items(
        binaries((2, N + 1)), lambda items, n: (
            (f"q{i}", items["x"][0, i] + items["x"][1, i + 1] <= 1) for i in range(n))), True),
    "pairs written twice, named out of their order": (with_items(binaries(), lambda items, n: (
        (f"w{i}", items["x"][i // 2] + items["x"][i // 2 + 1] <= 1) for i in range(2 * n))),
        False),
    "pairs stepping by two": (with_items(binaries((2 * N + 2,)), lambda items, n: (
        (f"s{i}", items["x"][2 * i] + items["x"][2 * i + 1] <= 1) for i in range(n))), True),
    "pairs with a constant subscript": (with_items(binaries((N + 1, 3)), lambda items, n: (
        (f"c{i}", items["x"][i, 0] + items["x"][i, 2] <= 1) for i in range(n))), True),
    "a repeated element beside pairs": (with_items(binaries(), lambda items, n: [
        *pairs(items, n),
        *((f"twice{i}", items["x"][i] + items["x"][i] <= 1) for i in range(n))]), True),
    # One template, its slots equal in some rows: `x[i] + x[i]` is no side, `x[i] + x[i + 1]` is.
    "a repeated element in turn with pairs": (with_items(binaries(), lambda items, n: (
        (f"e{i:04d}", items["x"][i] + items["x"][i + (i % 3 != 0)] <= 1) for i in range(n))), True),
    "pairs after repeated elements": (with_items(binaries(), lambda items, n: (
        (f"e{i:04d}", items["x"][i] + items["x"][i + (i >= n // 2)] <= 1) for i in range(n))), True),
    "-0.0 in every row": (with_items(binaries(), lambda items, n: (
        (f"z{i}", items["x"][i] + items["x"][i + 1] + -0.0 <= 1) for i in range(n))), True),
    # Two templates in turn (the literals' bits differ): each template's rows a group.
    "-0.0 and 0.0 in turn": (with_items(binaries(), lambda items, n: (
        (f"z{i:04d}", items["x"][i] + items["x"][i + 1] + (-0.0 if i % 2 else 0.0) <= 1)
        for i in range(n))), True),
    "two templates one after the other": (with_items(binaries((N + 3,)), lambda items, n: [
        *((f"a{i}", items["x"][i] + items["x"][i + 1] <= 1) for i in range(n)),
        *((f"b{i}", items["x"][i] + items["x"][i + 2] <= 1) for i in range(n))]), True),
    "a stretch that steps before one that does not": (with_items(binaries((N * N + 3,)), lambda items, n: [
        *((f"a{i}", items["x"][i] + items["x"][i + 1] <= 1) for i in range(n)),
        *((f"b{i}", items["x"][i * i] + items["x"][i * i + 2] <= 1) for i in range(n))]), True),
    # Rows alike but for their sense, or the variable they name, in turn: no template of one
    # another, each template's rows a group, their hints put back in the rows' order.
    "<= and == in turn": (with_items(binaries(), lambda items, n: (
        (f"t{i:04d}", (items["x"][i] + items["x"][i + 1] <= 1) if i % 2 else
         (items["x"][i] + items["x"][i + 1] == 1)) for i in range(n))), True),
    "two variables in turn": (with_items(
        lambda p: ({"x": p.BinaryVar("x", shape=(N + 1,)), "y": p.BinaryVar("y", shape=(N + 1,))},
                   {}),
        lambda items, n: ((f"v{i:04d}", items["x"][i] + items["xy"[i % 2]][i + 1] <= 1)
                          for i in range(n))), True),
    "coefficients 0 and 1 in turn, named against the order of the rows": (with_items(
        binaries(), lambda items, n: ((f"k{i}", (i % 2) * items["x"][i] + items["x"][i + 1] <= 1)
                                      for i in range(n))), True),
    # The `>=` rows are no sides, left out between the others.
    "<=, >= and == in turn": (with_items(binaries((3 * 70 + 3,)), lambda items, n: (
        (f"t{i:04d}", [items["x"][i] + items["x"][i + 1] <= 1, items["x"][i] + items["x"][i + 1] >= 1,
                       items["x"][i] + items["x"][i + 1] == 1][i % 3]) for i in range(n)),
        n=3 * 70), True),
    # A third template of too few rows among them: the run is taken as runs of one template.
    "a template of too few rows in turn with two others": (with_items(three_variables, lambda items, n: (
        (f"m{i:04d}", items["x"][i] + items["z" if i % 5 == 4 else "xy"[i % 2]][i + 1] <= 1)
        for i in range(n)), n=2 * N), False),
    "one template's rows before and after another's": (with_items(three_variables, lambda items, n: (
        (f"m{i:04d}", items["x"][i] + items["xy"[n // 3 <= i < 2 * n // 3]][i + 1] <= 1)
        for i in range(n)), n=2 * N), True),
    # One template's literals step in two stretches, the other template's rows between them.
    "stretches of one template in turn with another": (with_items(three_variables, lambda items, n: (
        (f"m{i:04d}", items["x"][i] + items["y"][i + 1] <= 1) if i % 2 else
        (f"m{i:04d}", items["x"][i] + items["x"][i + 1 + (i >= n // 2)] <= 1)
        for i in range(n)), n=2 * N), True),
    "one-hot rows": (with_items(one_hot_rows, lambda items, n: (
        (f"one{v}", sum(items["x"][v, c] for c in range(4)) == 1) for v in range(n))), True),
    # The links `x[v, c] <= w[c]` could only tie x[v, c] to w[c] in a record, and no side names
    # w: they are left out, and the first pass over the families is final.
    "colouring": (with_items(colouring, colouring_rows), True),
    "colouring, its links written >=": (colouring_with(link=lambda x, w: w >= x), True),
    # A side naming w may take the links as its big-M ties: they are loaded.
    "colouring, an at-most-one over w beside": (colouring_with(
        beside=[lambda items: items["w"][0] + items["w"][1] <= 1]), False),
    "colouring, w summed beside in a one-hot": (colouring_with(
        beside=[lambda items: sum(items["w"][c] for c in range(items["colours"])) == 1]), False),
    "colouring, an at-most-one over w named beside": (colouring_with(
        beside=[lambda items: items["used"] <= 1]), False),
    "colouring, its links the other way": (colouring_with(link=lambda x, w: w <= x), False),
    # Ties are found by the schedule, which the road leaves to the general road; a whole
    # variable's sum ties them in the first pass, pairing instances with instances: given up too.
    "an at-most-one over big-M ties written per row": (with_items(ties, tied_pairs), False),
    "an at-most-one of a whole variable over big-M ties written per row": (with_items(
        lambda p: ties(p, N), lambda items, n: tied_pairs(items, n, whole=True)), False),
    "pairs and their big-M ties written per row": (with_items(ties, tied_rows), False),
    "rows over data": (with_items(with_data, lambda items, n: (
        (f"d{i}", items["c"][i] * items["x"][i] + items["x"][i + 1] <= 1) for i in range(n))),
        False),
    # A coefficient of 1 written out scales nothing: the rows are sides as loaded.
    "rows scaled by 1.0": (with_items(binaries(), lambda items, n: (
        (f"u{i}", 1.0 * items["x"][i] + items["x"][i + 1] <= 1) for i in range(n))), True),
    "rows scaled by 1.0, the literal on the left": (with_items(binaries(), lambda items, n: (
        (f"u{i}", 1 >= items["x"][i] + items["x"][i + 1] * 1.0) for i in range(n))), True),
    "a sum scaled by 1": (with_items(binaries(), lambda items, n: (
        (f"u{i}", 1 * (items["x"][i] + items["x"][i + 1]) == 1) for i in range(n))), True),
    # Coefficients 1.0 and 2.0 in turn: the rows of 2.0 are left out, the others one group.
    "rows over coefficients 1.0 and 2.0 in turn": (with_items(binaries(), lambda items, n: (
        (f"u{i}", (1.0 + i % 2) * items["x"][i] + items["x"][i + 1] <= 1) for i in range(n))),
        True),
    # Coefficients of six values in turn, 1.0 every other row: each value's rows take its
    # verdict, the rows of 1.0 sides and one group, those of the others left out.
    "rows over coefficients of six values in turn": (with_items(binaries(), lambda items, n: (
        (f"u{i}", (1.0, 2.0, 1.0, 0.5, 1.0, 3.0, 1.0, -1.0, 1.0, 1.5)[i % 10] * items["x"][i] +
         items["x"][i + 1] <= 1) for i in range(n))), True),
    "rows scaled by 1.0 twice": (with_items(binaries(), lambda items, n: (
        (f"u{i}", 1.0 * (1.0 * items["x"][i]) + items["x"][i + 1] <= 1) for i in range(n))),
        True),
    # An element whose coefficients sum to 1: a side only the schedule's rewriting could read,
    # past any run's budget; left out before loading.
    "an element scaled by 2 less itself": (with_items(binaries(), lambda items, n: (
        (f"u{i}", 2 * items["x"][i] - items["x"][i] + items["x"][i + 1] <= 1) for i in range(n))),
        False),
    # A product by 0 adds nothing: the rows are one group.
    "rows over a coefficient of 0": (with_items(binaries(), lambda items, n: (
        (f"u{i}", 0 * items["x"][i] + items["x"][i + 1] + items["x"][i + 2] <= 1)
        for i in range(n))), True),
    "rows beside a family of the same template": (with_items(beside_a_family, pairs), True),
    "rows of two templates in turn beside a family of one of them": (with_items(
        beside_a_family, lambda items, n: ((f"k{i:04d}", (i % 2) * items["x"][i] + items["x"][i + 1]
                                            <= 1) for i in range(n))), True),
}


def compiled(model, general):
    return compiled_with_roads(model, general)


def hints_of(raw):
    return ommx.v1.Instance.from_bytes(raw).raw.constraint_hints


@pytest.mark.parametrize("name", list(MODELS))
def test_written_rows_keep_the_general_roads_bytes(name):
    model, taken = MODELS[name]
    fast, fast_taken = compiled(model, general=False)
    general, general_taken = compiled(model, general=True)
    assert not general_taken
    assert fast == general
    assert (ROAD in fast_taken) == taken


# Rows spelling a coefficient of 1: before they were described as loaded, the schedule read
# them as sides within its budget at 15 and 20 rows, and at 10 or 25 rows or more did not.
ONE_SPELLINGS = {
    "plain": lambda x, i: x[i] + x[i + 1] <= 1,
    "1.0 times the first": lambda x, i: 1.0 * x[i] + x[i + 1] <= 1,
    "the second times 1": lambda x, i: x[i] + x[i + 1] * 1 <= 1,
    "1 times the sum": lambda x, i: 1 * (x[i] + x[i + 1]) <= 1,
}


@pytest.mark.parametrize("rows", [10, 25, 150])
def test_rows_spelling_a_coefficient_of_one_compile_as_the_plain_rows(rows):
    def spelled(row):
        return with_items(binaries(), lambda items, n: (
            (f"r{i:04d}", row(items["x"], i)) for i in range(n)), n=rows)

    plain, _ = compiled(spelled(ONE_SPELLINGS["plain"]), general=True)
    assert len(hints_of(plain).sos1_constraints) == rows
    for name, row in ONE_SPELLINGS.items():
        for general in (True, False):
            assert compiled(spelled(row), general)[0] == plain, (name, general)


# Rows whose coefficients include 0 (from data, or a bool): before they were described as
# loaded, the schedule read a product by 0 away within its budget, so up to a few dozen rows
# every row had its hint and from 150 rows on only the rows without a 0. A row left with one
# variable (`0 * x[i] + x[i + 1] <= 1`) is a side of one, unlike `x[i + 1] <= 1` written so,
# which is no side and left out. A coefficient within rounding of 0 but not 0 is no 0: rows
# over 1e-300 and 3e-299 have no hint at any size.
# name: (row, whether every row has its hint, the row it compiles as when another spelling)
ZERO_SPELLINGS = {
    "0 and 1 in turn": (lambda x, i: (i % 2) * x[i] + x[i + 1] <= 1, True, None),
    "False and True in turn": (lambda x, i: bool(i % 2) * x[i] + x[i + 1] <= 1, True,
                               lambda x, i: (i % 2) * x[i] + x[i + 1] <= 1),
    "-0.0 and 1.0 in turn": (lambda x, i: (1.0 if i % 2 else -0.0) * x[i] + x[i + 1] <= 1, True,
                             lambda x, i: (i % 2) * x[i] + x[i + 1] <= 1),
    "the second times 0.0": (lambda x, i: x[i] + x[i + 1] * 0.0 + x[i + 2] <= 1, True,
                             lambda x, i: x[i] + x[i + 2] <= 1),
    "every row over 0": (lambda x, i: 0 * x[i] + x[i + 1] <= 1, True, None),
    "1e-300 and 3e-299 in turn": (lambda x, i: (3e-299 if i % 2 else 1e-300) * x[i] + x[i + 1] <= 1,
                                  False, None),
}


@pytest.mark.parametrize("name", list(ZERO_SPELLINGS))
@pytest.mark.parametrize("rows", [1, 25, 150])
def test_rows_over_coefficients_of_zero_have_a_hint_at_every_size(name, rows):
    def spelled(row):
        return with_items(binaries(), lambda items, n: (
            (f"r{i:04d}", row(items["x"], i)) for i in range(n)), n=rows)

    row, hinted, plain = ZERO_SPELLINGS[name]
    expected, _ = compiled(spelled(row), general=True)
    assert compiled(spelled(row), general=False)[0] == expected
    assert len(hints_of(expected).sos1_constraints) == (rows if hinted else 0)
    if plain:
        assert expected == compiled(spelled(plain), general=True)[0]


# Rows with their bound moved to the left or negated, each beside the plain row it compiles to.
# Before they were sides as loaded, only the schedule moved the bound back, within a budget the rows left
# out beside them add to: 3 rows beside 40 others got hints on the general road, none on the
# road that leaves the others out, and none at all from a few dozen rows on.
MOVED_BOUNDS = {
    "1 moved": (lambda x, i: x[i] + x[i + 1] - 1 <= 0, lambda x, i: x[i] + x[i + 1] <= 1),
    "1.0 moved against 0.0": (lambda x, i: x[i] + x[i + 1] - 1.0 <= 0.0,
                              lambda x, i: x[i] + x[i + 1] <= 1),
    "a bound split in two": (lambda x, i: x[i] + x[i + 1] - 0.25 <= 0.75,
                             lambda x, i: x[i] + x[i + 1] <= 1),
    "an equality": (lambda x, i: x[i] + x[i + 1] + x[i + 2] - 1 == 0,
                    lambda x, i: x[i] + x[i + 1] + x[i + 2] == 1),
    "a bound of 2 moved": (lambda x, i: x[i] + x[i + 1] - 1 <= 1, lambda x, i: x[i] + x[i + 1] <= 2),
    "negated terms": (lambda x, i: -x[i] - x[i + 1] >= -1, lambda x, i: x[i] + x[i + 1] <= 1),
    "a negated sum": (lambda x, i: -(x[i] + x[i + 1]) >= -1, lambda x, i: x[i] + x[i + 1] <= 1),
    # Compiled with its coefficients negated: held to its own bytes on the general road.
    "a negated equality": (lambda x, i: -x[i] - x[i + 1] - x[i + 2] == -1, None),
    "negated terms against -2": (lambda x, i: -x[i] - x[i + 1] >= -2,
                                 lambda x, i: x[i] + x[i + 1] <= 2),
    "one term negated": (lambda x, i: -x[i] + x[i + 1] >= -1, lambda x, i: x[i] - x[i + 1] <= 1),
}


@pytest.mark.parametrize("name", list(MOVED_BOUNDS))
@pytest.mark.parametrize("rows,beside", [(3, 0), (3, 40), (25, 0), (150, 0), (150, 40)])
def test_rows_with_their_bound_moved_compile_as_the_plain_rows(name, rows, beside):
    def spelled(row):
        def build(items, n):
            x, y = items["x"], items["y"]
            yield from ((f"r{i:04d}", row(x, i)) for i in range(n))
            # no sides, left out before loading: only the general road loads them
            yield from ((f"s{i:04d}", y[i] + 2 * y[i + 1] <= 1) for i in range(beside))

        return with_items(lambda p: ({"x": p.BinaryVar("x", shape=(N + 3,)),
                                      "y": p.BinaryVar("y", shape=(41,))}, {}), build, n=rows)

    moved, plain = MOVED_BOUNDS[name]
    # no side: left out before loading
    sides = name not in ("a bound of 2 moved", "negated terms against -2", "one term negated")
    expected, _ = compiled(spelled(plain or moved), general=True)
    for general in (True, False):
        raw, taken = compiled(spelled(moved), general)
        assert raw == expected, general
        assert (ROAD in taken) == (not general and rows == 150 and sides)
    hints = hints_of(expected)
    assert len(hints.sos1_constraints) + len(hints.one_hot_constraints) == (rows if sides else 0)


# Rows over data `c` (all 1.0: compiled, every row is a unit sum), the rules reading no value of
# it: a coefficient or a constant that is an element of `c` times a number is no literal's value,
# so such rows are no sides at any size and are left out before loading. Elements of `c` that
# may cancel, or are summed with a number, stay unknown, and the rows are loaded.
# name: (row, whether every row is left out as no side)
DATA_SPELLINGS = {
    "an element of data as a coefficient": (lambda x, c, i: c[i] * x[i] + x[i + 1] <= 1, True),
    "data scaling the second, negated": (lambda x, c, i: x[i] - c[i + 1] * -x[i + 1] <= 1, True),
    "data divided by a number": (lambda x, c, i: c[i] / 2 * x[i] + x[i + 1] <= 1, True),
    "data as the bound": (lambda x, c, i: x[i] + x[i + 1] <= c[i], True),
    "both sides scaled by data": (lambda x, c, i: c[i] * (x[i] + x[i + 1]) <= c[i], True),
    "an equality scaled by data": (lambda x, c, i: c[i] * (x[i] + x[i + 1]) == c[i], True),
    "data that cancels": (lambda x, c, i: c[i] * x[i] - c[i] * x[i] + x[i] + x[i + 1] <= 1,
                          False),
    "data plus a number": (lambda x, c, i: (c[i] - 0.5) * x[i] + x[i + 1] <= 1, False),
    "two elements of data": (lambda x, c, i: (c[i] + c[i + 1]) * x[i] + x[i + 1] <= 1, False),
}


@pytest.mark.parametrize("data", [with_data, with_text_keyed_data(False),
                                  with_text_keyed_data(True)],
                         ids=["positions", "texts", "texts and positions"])
@pytest.mark.parametrize("name", list(DATA_SPELLINGS))
@pytest.mark.parametrize("rows", [1, 20, 150])
def test_rows_over_data_give_the_general_roads_bytes(name, rows, data):
    row, left_out = DATA_SPELLINGS[name]
    model = with_items(data, lambda items, n: (
        (f"d{i:04d}", row(items["x"], items["c"], i)) for i in range(n)), n=rows)
    fast, fast_taken = compiled(model, general=False)
    general, _ = compiled(model, general=True)
    assert fast == general
    assert ("side_constant_term" in fast_taken) == left_out
    assert not hints_of(fast).sos1_constraints and not hints_of(fast).one_hot_constraints


# Coefficients folded from literals near 0: a literal as small as 1e-300 is no 0 in any order the
# rules fold it in, so its rows are no sides and are left out before loading; terms of one element
# that may cancel within rounding, or a product of literals that may underflow folded in another
# order, may be 0 and are loaded.
# name: (row, whether every row is left out as no side)
NEAR_ZERO_SPELLINGS = {
    "1e-300 and 3e-299 in turn": (
        lambda x, i: (3e-299 if i % 2 else 1e-300) * x[i] + x[i + 1] <= 1, True),
    "divided by 1e300": (lambda x, i: x[i] / 1e300 + x[i + 1] <= 1, True),
    "terms that may cancel": (
        lambda x, i: 0.1 * x[i] + 0.2 * x[i] - 0.3 * x[i] + x[i + 1] <= 1, False),
    "a product that may underflow": (lambda x, i: 1e-200 * (1e-200 * x[i]) + x[i + 1] <= 1, False),
}


def left_out_as_on_the_general_road(row, rows, left_out):
    """`rows` rows `row(x, i)` compiled both ways: the same bytes, the rows left out before loading
    or not; the general road's bytes."""
    model = with_items(binaries(), lambda items, n: (
        (f"r{i:04d}", row(items["x"], i)) for i in range(n)), n=rows)
    fast, fast_taken = compiled(model, general=False)
    general, _ = compiled(model, general=True)
    assert fast == general
    assert ("side_constant_term" in fast_taken) == left_out
    return general


@pytest.mark.parametrize("name", list(NEAR_ZERO_SPELLINGS))
@pytest.mark.parametrize("rows", [1, 150])
def test_rows_over_coefficients_near_zero_give_the_general_roads_bytes(name, rows):
    row, left_out = NEAR_ZERO_SPELLINGS[name]
    left_out_as_on_the_general_road(row, rows, left_out)


# An element named by several terms otherwise than as a variable each: the first pass reads no
# side there, and the schedule adds the terms up only past any run's budget, so such rows never
# get a hint and are left out before loading. A product by 0 adds nothing: that row is the side
# `x[i] + x[i + 1] <= 1` as loaded.
# name: (row, whether every row is left out as no side)
ELEMENTS_NAMED_AGAIN = {
    "twice less once": (lambda x, i: 2 * x[i] - x[i] + x[i + 1] <= 1, True),
    "halves": (lambda x, i: 0.5 * x[i] + 0.5 * x[i] + x[i + 1] <= 1, True),
    "added and taken away": (lambda x, i: x[i] + x[i + 1] + x[i] - x[i] <= 1, True),
    "a sum doubled, less its terms": (lambda x, i: 2 * (x[i] + x[i + 1]) - x[i] - x[i + 1] == 1,
                                      True),
    "again times 0": (lambda x, i: 0 * x[i] + x[i] + x[i + 1] <= 1, False),
}


@pytest.mark.parametrize("name", list(ELEMENTS_NAMED_AGAIN))
@pytest.mark.parametrize("rows", [1, 150])
def test_rows_naming_an_element_again_give_the_general_roads_bytes(name, rows):
    row, left_out = ELEMENTS_NAMED_AGAIN[name]
    general = left_out_as_on_the_general_road(row, rows, left_out)
    hints = hints_of(general)
    assert len(hints.sos1_constraints) + len(hints.one_hot_constraints) == (0 if left_out else rows)


FIRSTS = [i * i for i in range(40)]  # no step: the rows' literals are listed


def pairings(columns=range(3), missing=(), colour_first=False, extra=()):
    """Rows pairing each first subscript with each column, but the pairs missing, and the extra
    pairs after them."""

    def make(p):
        if max(columns) > 4:  # keyed by the columns
            keys = [(a, c) for a in range(FIRSTS[-1] + 3) for c in columns]
            return {"x": p.BinaryVar("x", dict_keys=keys)}, {}
        shape = (4, FIRSTS[-1] + 3) if colour_first else (FIRSTS[-1] + 3, 4)
        return {"x": p.BinaryVar("x", shape=shape)}, {}

    def build(items, n):
        x = items["x"]
        pairs = [(a, c) for a in FIRSTS for c in columns if (a, c) not in missing]
        for a, c in [*pairs, *extra]:
            yield f"p{a:05d}_{c}", (x[c, a] + x[c, a + 1] if colour_first else
                                    x[a, c] + x[a + 1, c]) <= 1

    return with_items(make, build)


def conflicts_on_two_variables():
    """A colouring's conflicts on x over its edges, then on y over the same edges."""

    def make(p):
        items, data = colouring(p)
        items["y"] = p.BinaryVar("y", shape=(items["nodes"], items["colours"]))
        return items, data

    def build(items, n):
        for var in "xy":
            for u, v in items["edges"]:
                for c in range(items["colours"]):
                    yield f"{var}_{u}_{v}_{c}", items[var][u, c] + items[var][v, c] <= 1

    return with_items(make, build)


def colouring_at_scale(moved=False):
    """Thousands of conflicts over 1,400 nodes, named colour first (so that the rows of an edge
    lie apart), whose pairs of ends are counted sorted; `moved`: one conflict on a new edge in
    place of another, as many rows as pairs but one pair more."""
    nodes, colours = 1400, 3

    def build(items, n):
        x = items["x"]
        for c in range(colours):
            for u, v in items["edges"]:
                if not (moved and (u, v, c) == (0, 1, 1)):
                    yield f"conf_{c}_{u:04d}_{v:04d}", x[u, c] + x[v, c] <= 1
        if moved:
            yield "conf_moved", x[0, 1] + x[nodes - 1, 1] <= 1

    return with_items(lambda p: colouring(p, nodes, colours, (1, 7, 400)), build)


# name: (model, whether the rows go in over a product of two sets)
PRODUCTS = {
    "every edge with every colour": (with_items(colouring, colouring_rows), True),
    "every first subscript with every column": (pairings(), True),
    "the column written first": (pairings(colour_first=True), True),
    "columns that do not step": (pairings(columns=(0, 1, 3)), True),
    # Listed, not a range: its bound past the last would overflow.
    "columns up to the largest integer": (pairings(columns=[2**63 - 3 + c for c in range(3)]), True),
    # The rows sort by their literals packed into one number, each column less its least...
    "negative columns": (pairings(columns=[-7, -2, 30]), True),
    # ... or, their spans past 64 bits together, literal by literal.
    "columns spread past 64 bits with the first subscripts": (
        pairings(columns=[-2**62, 0, 2**62]), True),
    "a pairing missing": (pairings(missing={(FIRSTS[7], 1)}), False),
    # As many rows as the pairs, the first subscripts one more than their share.
    "a pairing missing, a new first subscript's in its place": (
        pairings(missing={(FIRSTS[7], 1)}, extra=[(FIRSTS[-1] + 1, 1)]), False),
    # The families' lists go in by names of their own, equal lists by one.
    "two products over one listing": (conflicts_on_two_variables(), True),
    "thousands of conflicts": (colouring_at_scale(), True),
    "thousands of conflicts, one on a new edge": (colouring_at_scale(moved=True), False),
}


@pytest.mark.parametrize("name", list(PRODUCTS))
def test_rows_pairing_every_value_with_every_other_keep_the_general_roads_bytes(name):
    model, product = PRODUCTS[name]
    fast, taken = compiled(model, general=False)
    general, _ = compiled(model, general=True)
    assert fast == general
    # The run over the families is kept, its hints mapped to the rows.
    assert ROAD in taken
    assert ("written_row_products" in taken) == product


def test_written_rows_find_the_hints_of_their_family_at_scale():
    # The general road loads 10^5 rows past its limits and finds no hint; the rows as one
    # family find one at-most-one record for each, which the family written symbolically finds.
    n = 100_000

    def written():
        p = bq.Problem("rows2")
        x = p.BinaryVar("x", shape=(n + 1,))
        for i in range(n):
            p += p.Constraint(f"pair{i}", x[i] + x[i + 1] <= 1)
        return p

    def symbolic():
        p = bq.Problem("rows2")
        x = p.BinaryVar("x", shape=(n + 1,))
        p += p.Constraint("pair", lambda i: x[i] + x[i + 1] <= 1, domain=bq.range(n))
        return p

    def records(problem):
        instance = ommx.v1.Instance.from_bytes(instance_bytes(problem, {}, detection=True))
        hints = instance.raw.constraint_hints
        assert not hints.one_hot_constraints
        return sorted(tuple(sorted(h.variables)) for h in hints.sos1_constraints)

    _bq_testing.reset_fast_roads_taken()
    found = records(written())
    assert _bq_testing.fast_roads_taken().get(ROAD, 0) > 0
    assert len(found) == n
    assert found == records(symbolic())


def named_pair(p):
    items, data = colouring(p)
    items["pair"] = p.NamedExpr("pair", items["x"][0, 1] + items["x"][1, 1])
    return items, data


def and_after(rows, make=colouring):
    """A colouring's rows, then `rows(items)`, named after all of them."""
    return with_items(make, lambda items, n: [*colouring_rows(items, n), *rows(items)])


# A row that is a grouped row's comparison again under a name outside its group: the general
# road loads both rows as one comparison with two sources, one hint naming both; the road over
# the families would find the family's hint and that row's apart, which the compile writes in
# another order. A kind of hint naming a family and a row outside the groups is left to it.
REPEATED = {
    "written again": and_after(lambda items: [("zrow", items["x"][0, 1] + items["x"][1, 1] <= 1)]),
    "through a named expression": and_after(lambda items: [("zrow", items["pair"] <= 1)],
                                            make=named_pair),
    "with a float bound": and_after(lambda items: [("zrow", items["x"][0, 1] + items["x"][1, 1]
                                                    <= 1.0)]),
}


@pytest.mark.parametrize("name", list(REPEATED))
def test_a_grouped_row_repeated_outside_its_group_keeps_the_general_roads_bytes(name):
    fast, _ = compiled(REPEATED[name], general=False)
    general, _ = compiled(REPEATED[name], general=True)
    assert fast == general


def test_written_colouring_finds_a_record_for_each_row_at_scale():
    # 60,000 conflicts over a listing of 12,000 edges, which goes in as one name: one one-hot
    # record for each node's row and one at-most-one record for each conflict, as written.
    nodes, colours = 4000, 5
    p, _ = with_items(lambda p: colouring(p, nodes, colours, (1, 7, 400)), colouring_rows)()
    edges = sorted({(u, (u + d) % nodes) for u in range(nodes) for d in (1, 7, 400)
                    if u < (u + d) % nodes})
    _bq_testing.reset_fast_roads_taken()
    instance = ommx.v1.Instance.from_bytes(instance_bytes(p, {}, detection=True))
    taken = _bq_testing.fast_roads_taken()
    assert taken.get(ROAD, 0) > 0 and taken.get("written_row_products", 0) > 0
    element = {v.id: tuple(v.subscripts) for v in instance.raw.decision_variables if v.name == "x"}
    hints = instance.raw.constraint_hints
    assert sorted(tuple(sorted(element[i] for i in h.variables))
                  for h in hints.one_hot_constraints) == [
        tuple((v, c) for c in range(colours)) for v in range(nodes)]
    assert sorted(tuple(sorted(element[i] for i in h.variables))
                  for h in hints.sos1_constraints) == sorted(
        ((u, c), (v, c)) for u, v in edges for c in range(colours))


# Rows naming more elements than the reader of a row's sides lists before it numbers them by a
# table: an element named again, past the list or within it, is one element, its coefficients
# summed (2 is no side's), so the row is left out before loading; twenty elements once each may
# be a side.
MANY_ELEMENTS = {
    "twenty elements": (lambda x, i: sum(x[i + k] for k in range(20)) <= 1, False),
    "the last named again": (lambda x, i: sum(x[i + min(k, 18)] for k in range(20)) <= 1, True),
    "the first named again last": (lambda x, i: sum(x[i + k % 19] for k in range(20)) <= 1,
                                   True),
}


@pytest.mark.parametrize("name", list(MANY_ELEMENTS))
def test_rows_of_many_elements_read_an_element_named_again_as_one(name):
    row, left_out = MANY_ELEMENTS[name]
    model = with_items(binaries((N + 22,)), lambda items, n: (
        (f"w{i}", row(items["x"], i)) for i in range(n)), n=70)
    fast, fast_taken = compiled(model, general=False)
    general, _ = compiled(model, general=True)
    assert fast == general
    assert ("side_constant_term" in fast_taken) == left_out


def test_rows_of_a_template_met_again_past_many_others_keep_their_hints():
    # Rows of more templates than are held by their words (distinct coefficients, no side, each
    # left out) between rows of one template met before and after them, and after them rows of
    # a template met only then (the rows are read in the order of their names): the hints of
    # those rows are the ones found with the rows between all of one template.
    between = (1 << 16) + 500

    def model(coefficient):
        p = bq.Problem("templates")
        x = p.BinaryVar("x", shape=(2 * N + 1,))
        y = p.BinaryVar("y", shape=(between + 1,))
        w = p.BinaryVar("w", shape=(N + 1,))
        for i in range(N):
            p += p.Constraint(f"a{i:04d}", x[i] + x[i + 1] <= 1)
        for k in range(between):
            p += p.Constraint(f"m{k:06d}", coefficient(k) * y[k] + y[k + 1] <= 1)
        for i in range(N, 2 * N):
            p += p.Constraint(f"t{i:04d}", x[i] + x[i + 1] <= 1)
        for j in range(N):
            p += p.Constraint(f"w{j:04d}", w[j] + w[j + 1] == 1)
        return p

    def hints(coefficient):
        return hints_of(instance_bytes(model(coefficient), {}, detection=True))

    found = hints(lambda k: 2.0 + k / 1024)
    assert found.sos1_constraints and found.one_hot_constraints
    assert found == hints(lambda k: 2.0)


def many_rows(width, values, rows=4500, again=0, seed=5, alike=()):
    """`rows` distinct rows of one template of `width` elements of x (values x values), each
    `x[a, b] + x[c, d] + ... <= 1`, subscripted by seeded random literals, in no sorted order;
    the first `again` of them written once more under other names. The literals at the places
    in `alike` are the same (3) in every row."""

    def build(items, n):
        x = items["x"]
        rng = random.Random(seed)
        chosen = {}
        while len(chosen) < rows:
            chosen.setdefault(tuple(3 if j in alike else rng.randrange(values)
                                    for j in range(2 * width)), None)
        listed = list(chosen)
        for k, r in enumerate(listed + listed[:again]):
            yield f"r{k}", sum(x[r[2 * j], r[2 * j + 1]] for j in range(width)) <= 1

    return with_items(binaries((values, values)), build)


# Past a few thousand rows, a template's rows sort by their literals packed into one number,
# 16 bits of it at a time: one such step, three, rows of equal literals among them, and a
# literal that takes no bits of the number.
MANY_ROWS = {
    "literals packed in 14 bits": (many_rows(1, 96), True),
    "literals packed in 48 bits": (many_rows(4, 64), True),
    "rows written again": (many_rows(4, 64, again=3), False),
    "a literal alike in every row between others": (many_rows(2, 64, alike=(1,)), True),
    "rows written again, a literal alike between others": (
        many_rows(2, 64, again=3, alike=(1,)), False),
}


@pytest.mark.parametrize("name", list(MANY_ROWS))
def test_thousands_of_rows_of_one_template_keep_the_general_roads_bytes(name):
    model, grouped = MANY_ROWS[name]
    fast, taken = compiled(model, general=False)
    general, _ = compiled(model, general=True)
    assert fast == general
    assert (ROAD in taken) == grouped


# Rows hinted one by one whose ids follow each other are written as one stretch of records, each
# row's record as its own would be: a row the data make no side (x[i] fixed to 1 leaves
# `x[i + 1] <= 0`) has none, one fixed to 0 a set of one, and rows of the other kind or a
# record of another source between them stay in their places.
FIXED_IN_ROWS = {
    "one fixed to 1": {"x": {40: 1.0}},
    "one fixed to 0": {"x": {40: 0.0}},
    "the first and last fixed": {"x": {0: 1.0, N: 0.0}},
    "every other fixed to 1": {"x": {i: 1.0 for i in range(0, N, 20)}},
}


@pytest.mark.parametrize("rows", [
    pairs,
    lambda items, n: [*pairs(items, n // 2), ("whole", items["x"].sum() <= 1),
                      *((f"q{i}", r) for i, (_, r) in enumerate(pairs(items, n)) if i >= n // 2)],
    lambda items, n: ((f"r{i:04d}", items["x"][i] + items["x"][i + 1] == 1 if i % 50 == 7 else
                       items["x"][i] + items["x"][i + 1] <= 1) for i in range(n)),
], ids=["pairs", "a whole sum between", "equalities among them"])
@pytest.mark.parametrize("name", list(FIXED_IN_ROWS))
def test_rows_hinted_one_by_one_with_fixed_variables_keep_the_general_roads_bytes(name, rows):
    def compiled_fixed(general):
        # A problem of its own each time: a problem compiled again reuses its detection run.
        problem, _ = with_items(binaries(), rows)()
        _bq_testing.set_general_road_only(general)
        ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)
        try:
            return problem.eval({}, fixed_variables=FIXED_IN_ROWS[name])
        finally:
            ommx.v1.Instance.from_bytes = REAL_FROM_BYTES
            _bq_testing.set_general_road_only(False)

    fast = compiled_fixed(False)
    assert fast == compiled_fixed(True)
    hints = hints_of(fast)
    assert hints.sos1_constraints or hints.one_hot_constraints
