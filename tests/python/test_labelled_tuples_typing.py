"""Python lists of tuples with string labels (a network's arcs) and of lists of labels: their type,
and the error of one whose elements have none in common, as the join of one element at a time
gives them (which the test-only switch of every fast road forces), as a family's domain, a sum's,
a map's and a variable's keys; and the typing of such a list in time linear in its length."""

import re
import time

import pytest

import brevanquist as bq

from child_process import SECONDS, SLOW_BUILD

_bq_testing = pytest.importorskip("_bq_testing")

LISTS = {
    "labels and integers": [("a", 1), ("b", 2), ("a", 3)],
    "two labels": [(f"a{i % 7}", f"b{i % 5}") for i in range(40)],
    "one label throughout": [("a", i) for i in range(6)],
    "a label met again": [("a", 1), ("b", 1), ("c", 1), ("a", 1), ("d", 1)],
    "nested tuples": [((f"a{i % 3}", i), f"x{i % 2}") for i in range(9)],
    "floats and integers": [("a", 1), ("b", 2.5), ("c", -3), ("d", 0)],
    "labels beside lists": [("a", [1, 2]), ("b", [3, 4])],
    "plain strings after tuples": [("a", 1), ("b", 2), "c"],
    "plain strings before tuples": ["c", ("a", 1), ("b", 2)],
    "another arity": [("a", 1), ("b", 2), ("c", 1, 2)],
    "another arity inside": [(("a", 1), "x"), (("b", 1, 2), "y")],
    "a label against a number": [("a", 1), (2, 1)],
}

LISTS_OF_LISTS = {  # and of dicts, and a dict's values
    "lists of labels": [[f"x{i % 7}", f"y{i % 5}"] for i in range(40)],
    "lists in tuples": [(f"a{i % 3}", [f"x{i % 7}", f"y{i % 5}"]) for i in range(40)],
    "a label repeated inside": [["a", "a"], ["a", "b"], ["b", "b"]],
    "nested lists": [[[f"a{i % 3}"], [f"b{i % 4}"]] for i in range(12)],
    "lists of tuples": [[(f"a{i % 3}", i)] for i in range(9)],
    "lists of numbers": [[1, 2], [3, 2.5], [-3, 0]],
    "lists of other lengths": [["a", "b"], ["c"]],
    "lists of other lengths in tuples": [("a", ["x"]), ("b", ["x", "y"])],
    "a list against a tuple": [["a", "b"], ("a", "b")],
    "a list against a label in tuples": [("a", ["x"]), ("b", "x")],
    "labels against numbers": [["a", "b"], [1, 2]],
    "an empty list inside": [["a"], []],
    "dicts of labels": [{"a": f"x{i % 7}", "b": f"y{i % 5}"} for i in range(40)],
    "dicts of lists": [{"a": [f"x{i % 7}", "y"]} for i in range(9)],
    "dicts of labels against numbers": [{"a": "x"}, {"a": 1}],
    "a dict of lists": {f"k{i}": [f"x{i % 7}", f"y{i % 5}"] for i in range(30)},
}

# A tuple times a variable has no type: the error names the type of the domain's elements.
SPELLINGS = {
    "sum": lambda p, x, dom: p.__iadd__(bq.sum(dom, lambda t: t * x)),
    "map": lambda p, x, dom: p.__iadd__(bq.sum(bq.map(lambda t: t * x, dom))),
    "family": lambda p, x, dom: p.__iadd__(p.Constraint("c", lambda t: t * x <= 1, domain=dom)),
}


def outcome(spelling, dom, general):
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("q")
        x = p.BinaryVar("x")
        SPELLINGS[spelling](p, x, dom)
        text = "typed"
    except Exception as error:  # the failure itself is what is compared
        text = re.sub(r"\b([a-z])_\d+\b", r"\1", str(error))  # a lambda's fresh name
    finally:
        _bq_testing.set_general_road_only(False)
    return text, _bq_testing.fast_roads_taken()["tuple_joins"]


def on_both_roads(spelling, dom):
    """The outcome of the fast roads, and how often runs of joins were taken, once it is found
    to be the general road's."""
    fast, taken = outcome(spelling, dom, general=False)
    general, taken_generally = outcome(spelling, dom, general=True)
    assert fast == general
    assert taken_generally == 0
    return fast, taken


@pytest.mark.parametrize("spelling", list(SPELLINGS))
@pytest.mark.parametrize("name", list(LISTS))
def test_a_list_of_tuples_types_as_its_elements_joined_one_by_one(name, spelling):
    fast, taken = on_both_roads(spelling, LISTS[name])
    if "incompatible types" in fast:
        return
    assert "between types `Tuple[" in fast
    assert taken > 0


@pytest.mark.parametrize("spelling", list(SPELLINGS))
@pytest.mark.parametrize("name", list(LISTS_OF_LISTS))
def test_a_list_of_lists_types_as_its_elements_joined_one_by_one(name, spelling):
    fast, taken = on_both_roads(spelling, LISTS_OF_LISTS[name])
    if "incompatible types" not in fast and "empty list" not in fast:
        assert taken > 0


def test_variables_keyed_by_label_pairs_as_their_keys_joined_one_by_one():
    keys = [(f"a{i % 11}", f"b{i}") for i in range(60)]

    def compiled(general):
        _bq_testing.reset_fast_roads_taken()
        _bq_testing.set_general_road_only(general)
        try:
            p = bq.Problem("k")
            x = p.BinaryVar("x", dict_keys=keys)
            p += bq.sum(keys, lambda a, b: x[a, b])
            p += p.Constraint("c", lambda a, b: x[a, b] <= 1, domain=keys)
            return p.to_protobuf(), _bq_testing.fast_roads_taken()["tuple_joins"]
        finally:
            _bq_testing.set_general_road_only(False)

    fast, taken = compiled(False)
    assert (fast, 0) == compiled(True)
    assert taken > 0


# Elements of each shape, with the family's lambda taking them.
ELEMENTS = {
    "label and number": (lambda i: (f"l{i}", 1), lambda x: lambda l, k: x <= 1),
    "two labels": (lambda i: (f"a{i}", f"b{i}"), lambda x: lambda l, k: x <= 1),
    "a list of labels": (lambda i: [f"x{i}", f"y{i}"], lambda x: lambda l: x <= 1),
    "a label and a list": (lambda i: (f"a{i}", [f"x{i}", f"y{i}"]), lambda x: lambda l, k: x <= 1),
}


def typing_seconds(n, shape):
    element, body = ELEMENTS[shape]
    dom = [element(i) for i in range(n)]
    best = float("inf")
    for _ in range(3):
        p = bq.Problem("q")
        x = p.BinaryVar("x")
        started = time.perf_counter()
        p += p.Constraint("c", body(x), domain=dom)
        best = min(best, time.perf_counter() - started)
    return best


@pytest.mark.parametrize(
    "shape, n",
    [("label and number", 25_000), ("two labels", 25_000), ("a list of labels", 10_000),
     ("a label and a list", 10_000)],
)
def test_a_long_list_of_labelled_tuples_types_in_linear_time(shape, n):
    # Joined one element at a time, each element copied the names gathered so far: 10^5
    # elements took 10 s, four times as many sixteen times as long (lists of labels: 4 x 10^4
    # elements 3 s).
    small, large = typing_seconds(n, shape), typing_seconds(4 * n, shape)
    assert large < (10 if SLOW_BUILD else 1) * SECONDS
    assert large < 6 * small + 0.02, (small, large)
