"""The API description and its default texts, on stand-in records of the test-only module."""

import json
import math

import pytest

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)


class ReprRaises:
    def __repr__(self):
        raise ValueError("no text")


class RoundTrips:
    def __init__(self, value=0):
        self.value = value

    def __repr__(self):
        return f"RoundTrips({self.value})"

    def __eq__(self, other):
        return isinstance(other, RoundTrips) and other.value == self.value


class EvaluatesToAnother(RoundTrips):
    def __eq__(self, other):
        return False


class ReprHoldsNul:
    def __repr__(self):
        return "ReprHoldsNul(\0)"


def self_containing_list():
    items = []
    items.append(items)
    return items


@pytest.mark.parametrize(
    "value, text",
    [
        (None, "None"),
        (False, "False"),
        (0, "0"),
        (10, "10"),
        (-2.5, "-2.5"),
        ("a'b", '"a\'b"'),
        (1 + 2j, "(1+2j)"),
        ({}, "{}"),
        ([1, (2, "x")], "[1, (2, 'x')]"),
        ({"value": {"start": {"Included": -5.0}}, "keys": None}, "{'value': {'start': {'Included': -5.0}}, 'keys': None}"),
        (math.nan, "float('nan')"),
        (math.inf, "float('inf')"),
        (-math.inf, "float('-inf')"),
        # "[nan]" is no Python text of the list, and a list is no class one could evaluate.
        ([math.nan], "..."),
        (object(), "..."),
        (ReprRaises(), "..."),
        (ReprHoldsNul(), "..."),
        (RoundTrips(3), "RoundTrips(3)"),
        (EvaluatesToAnother(3), "..."),
        (self_containing_list(), "..."),
    ],
)
def test_a_default_value_renders_as_python_text_or_as_ellipsis(value, text):
    assert _bq_testing.render_stub_default(value) == text


def test_a_default_that_cannot_be_built_renders_as_ellipsis_without_a_pending_error():
    assert _bq_testing.render_stub_default(None, built=False) == "..."


@pytest.fixture(scope="module")
def description():
    return json.loads(_bq_testing.api_description())


def test_only_records_that_describe_registered_entries_with_hints_are_accepted(description):
    assert sorted(description["errors"]) == [
        "ApiProbe.elided(elided): the default is shown as ... at run time",
        "ApiProbe.missing: no registered attribute of this name",
        "ApiProbe.never_registered: no registered entry has the described signature",
        "ApiProbe.size: the registered attribute cannot be set",
        "ApiProbe.unhinted(unhinted): no type hint",
    ]
    assert description["unfinished"] == []


def test_docstrings_come_from_the_registered_entries(description):
    [block] = description["methods"]
    methods = {m["name"]: m for m in block["methods"]}
    scale = methods["scale"]
    assert scale["doc"] == "Scales the probe." and scale["registered"]
    assert scale["parameters"] == [
        {
            "name": "factor",
            "kind": "positional_or_keyword",
            "hint": {"text": "builtins.int", "imports": ["builtins"], "local_refs": {}, "module": None},
            "default": {"text": "2", "module": None},
        }
    ]
    assert [(g["name"], g["doc"]) for g in block["getters"]] == [("size", "The size."), ("missing", "")]
    assert [s["name"] for s in block["setters"]] == ["label", "size"]
    [probe_class] = description["classes"]
    assert (probe_class["name"], probe_class["doc"], probe_class["type_id"]) == (
        "ApiProbe", "A stand-in.", block["type_id"])


def test_a_docstring_written_apart_survives_the_json_text(description):
    [block] = description["methods"]
    escaped = next(m for m in block["methods"] if m["name"] == "escaped")
    assert escaped["doc"] == 'say "hi"\n\tthen \\ and \x01'
    assert not escaped["registered"]


def test_a_load_list_holds_its_records_in_the_reverse_of_their_registration(description):
    assert [f["name"] for f in description["functions"]] == ["second", "first"]
    first, second = (f["place"] for f in reversed(description["functions"]))
    assert first[0] == second[0] == "tests/python_ext/api_description_probes.cpp"
    assert first[1] < second[1]
