"""Reading the hints of random instance data: the accepted forms of size and value ranges,
the options dict of one parameter, the `options` dict, and the errors of bad hints."""

import builtins

import numpy
import pytest

from brevanquist import _brevanquist as ext
from expression_helpers import message, plain_terminal, raised  # noqa: F401  (autouse fixture)

import _bq_testing as probe

U = "Unbounded"
NAN = float("nan")
DEFAULT_VALUE = {"start": {"Included": -5.0}, "end": {"Included": 5.0}}


def inc(v):
    return {"Included": v}


def exc(v):
    return {"Excluded": v}


def rng(start, end):
    return {"start": start, "end": end}


def read(**entries):
    return probe.read_generation_options(entries)


def test_absent_and_none_entries_keep_the_defaults():
    expected = {"size": None, "value": DEFAULT_VALUE, "keys": None}
    assert probe.read_generation_options({}) == expected
    assert read(size=None, value=None, keys=None) == expected
    assert read(sizes=3, vaule=1) == expected  # other entries are ignored


@pytest.mark.parametrize(
    "hint, expected",
    [
        (0, rng(inc(0), inc(0))),
        (True, rng(inc(1), inc(1))),
        (numpy.int64(4), rng(inc(4), inc(4))),
        (2**64 - 1, rng(inc(2**64 - 1), inc(2**64 - 1))),
        (range(2, 10), rng(inc(2), exc(10))),
        (range(-3, 4), rng(inc(0), exc(4))),
        (range(0, -5), rng(inc(0), exc(0))),  # empty: refused only when a size is drawn
        ((3, None), rng(inc(3), U)),
        ((None, None), rng(U, U)),
        ((5, 5), rng(inc(5), exc(5))),
        (({"Included": 1}, {"Excluded": 4}), rng(inc(1), exc(4))),
        (({"Unbounded": "ignored"}, {"Included": 2}), rng(U, inc(2))),
        ({"start": inc(2), "end": U, "step": 3}, rng(inc(2), U)),
        (ext.generation.size.closed_open(2, 10), rng(inc(2), exc(10))),
        (ext.generation.at_least(3.0), rng(inc(3), U)),
    ],
)
def test_size_hint_forms(hint, expected):
    assert read(size=hint)["size"] == expected


@pytest.mark.parametrize(
    "hint, expected",
    [
        (3, rng(inc(3.0), inc(3.0))),
        (-2, rng(inc(-2.0), inc(-2.0))),
        (0.5, rng(inc(0.5), inc(0.5))),
        (numpy.float64(0.25), rng(inc(0.25), inc(0.25))),
        (float("inf"), rng(inc(float("inf")), inc(float("inf")))),
        (range(10, 20), rng(inc(10.0), exc(20.0))),
        (range(-5, 3), rng(inc(-5.0), exc(3.0))),  # values keep their sign
        (range(3, 3), rng(inc(3.0), exc(3.0))),
        ((0.0, 1.0), rng(inc(0.0), exc(1.0))),
        ((None, 2), rng(U, exc(2.0))),
        (({"Excluded": 1}, {"Excluded": 2.5}), rng(exc(1.0), exc(2.5))),
        ({"start": U, "end": inc(1.5)}, rng(U, inc(1.5))),
        (ext.generation.value.at_most(1), rng(U, inc(1.0))),
    ],
)
def test_value_hint_forms(hint, expected):
    value = read(value=hint)["value"]
    assert value == expected
    for bound in value.values():
        if bound != U:
            assert all(type(v) is float for v in bound.values())


def test_a_nan_beside_an_absent_end_passes():
    value = read(value=(NAN, None))["value"]
    assert value["end"] == U and value["start"]["Included"] != value["start"]["Included"]


def hint_error(**entries):
    return raised(probe.read_generation_options, entries)


@pytest.mark.parametrize(
    "entries, cls, code, text",
    [
        ({"size": -1}, builtins.TypeError, "E-IG0102", "Cannot interpret a value of type `int` as a size range."),
        ({"size": 2.0}, builtins.TypeError, "E-IG0102", "Cannot interpret a value of type `float` as a size range."),
        ({"size": "3"}, builtins.TypeError, "E-IG0102", "Cannot interpret a value of type `str` as a size range."),
        ({"size": (1, 2, 3)}, builtins.TypeError, "E-IG0102", "Cannot interpret a value of type `tuple` as a size range."),
        ({"size": (1, {"Included": 2})}, builtins.TypeError, "E-IG0102", "Cannot interpret a value of type `tuple` as a size range."),
        ({"size": range(5, 2)}, builtins.ValueError, "E-IG0103", "The size range `[5, 2)` has a lower bound greater than its upper bound."),
        ({"size": (5, 2)}, builtins.ValueError, "E-IG0103", "The size range `[5, 2)` has a lower bound greater than its upper bound."),
        ({"size": range(0, 10, 2)}, builtins.ValueError, "E-IG0101",
         "A Python `range` used as a size range hint must have step 1, but this one has step `2`."),
        ({"value": range(0, 1, -1)}, builtins.ValueError, "E-IG0101",
         "A Python `range` used as a value range hint must have step 1, but this one has step `-1`."),
        ({"value": NAN}, builtins.ValueError, "E-IG0106",
         "The value range `[NaN, NaN]` has a lower bound greater than its upper bound, or a bound that is not a number."),
        ({"value": (2, 1)}, builtins.ValueError, "E-IG0106", "The value range `[2, 1)` has"),
        ({"value": range(5, 3)}, builtins.ValueError, "E-IG0106", "The value range `[5, 3)` has"),
        ({"value": (1.0, NAN)}, builtins.ValueError, "E-IG0106", "The value range `[1, NaN)` has"),
        ({"value": ext.generation.value.closed(5, 2)}, builtins.ValueError, "E-IG0106", "The value range `[5, 2]` has"),
        ({"value": ext.generation.value.open(NAN, 1)}, builtins.ValueError, "E-IG0106", "The value range `(NaN, 1)` has"),
        ({"value": [0.0, 1.0]}, builtins.TypeError, "E-IG0105", "Cannot interpret a value of type `list` as a value range."),
        ({"value": (-1, {"Included": 1})}, builtins.TypeError, "E-IG0105", "Cannot interpret a value of type `tuple`"),
        ({"value": ({"Included": -1}, "Unbounded")}, builtins.TypeError, "E-IG0105", "Cannot interpret a value of type `tuple`"),
        ({"value": "3"}, builtins.TypeError, "E-IG0105", "Cannot interpret a value of type `str` as a value range."),
        # the first bad entry in the order size, value, keys is reported
        ({"keys": "A", "value": NAN, "size": -1}, builtins.TypeError, "E-IG0102", "Cannot interpret a value of type `int`"),
    ],
)
def test_bad_range_hints(entries, cls, code, text):
    error = hint_error(**entries)
    assert type(error) is cls and error.error_code == code
    assert message(error).startswith(text)


def dict_reason(kind, bounds):
    error = hint_error(**{kind: bounds})
    assert type(error) is builtins.TypeError
    assert error.error_code == ("E-IG0107" if kind == "size" else "E-IG0104")
    head = message(error).split("\n")[0]
    prefix = f"Cannot interpret the given dict as a {kind} range ("
    assert head.startswith(prefix) and head.endswith(").")
    return head[len(prefix):-2]


@pytest.mark.parametrize("kind", ["size", "value"])
@pytest.mark.parametrize(
    "bounds, reason",
    [
        ({"end": inc(1)}, "missing field `start`"),
        ({"start": inc(1)}, "missing field `end`"),
        ({"start": 0, "end": 1}, "expected either a str or dict for enum"),
        ({"start": "Included", "end": U}, "invalid type: unit variant, expected newtype variant"),
        ({"start": {"Open": 1}, "end": U}, "unknown variant `Open`, expected one of `Unbounded`, `Included`, `Excluded`"),
        ({"start": "Closed", "end": U}, "unknown variant `Closed`, expected one of `Unbounded`, `Included`, `Excluded`"),
        ({"start": {"Included": 1, "Excluded": 2}, "end": U}, "expected tagged enum dict to have exactly 1 key"),
        ({"start": {1: 2}, "end": U}, "dict keys must have type str"),
        ({1: 2, "start": U, "end": U}, "dict keys must have type str"),
    ],
)
def test_bounds_dict_reasons(kind, bounds, reason):
    assert dict_reason(kind, bounds) == reason


def test_bound_values_that_do_not_convert_give_the_conversion_error_text():
    assert dict_reason("size", {"start": inc(-1), "end": U}) == "OverflowError: can't convert negative int to unsigned"
    assert dict_reason("size", {"start": inc(1.5), "end": U}) == "TypeError: 'float' object cannot be interpreted as an integer"
    assert dict_reason("value", {"start": inc("a"), "end": U}) == "TypeError: must be real number, not str"


def test_a_bound_that_changes_its_bounds_dict_gives_the_interpreters_error_text():
    bounds = {}

    class Grows:
        def __float__(self):
            bounds["late"] = U
            return 1.0

    bounds.update(start=inc(Grows()), end=U)
    assert dict_reason("value", bounds) == "RuntimeError: dictionary changed size during iteration"


def test_full_messages_carry_the_fix():
    assert message(hint_error(size="3")) == (
        "Cannot interpret a value of type `str` as a size range.\n\nPossible fix: pass one of the following:\n"
        "  - a non-negative integer\n  - a `range` with step 1\n"
        "  - a `(lower, upper)` tuple (either side may be `None`; the upper bound is exclusive)\n"
        "  - `None`\n  - a bounds dict"
    )
    assert message(hint_error(size={"end": inc(1)})) == (
        "Cannot interpret the given dict as a size range (missing field `start`).\n\nPossible fix: use a bounds "
        'dict of the form `{"start": {"Included": 0}, "end": {"Included": 10}}` with non-negative integer '
        "endpoints, or pass a `(lower, upper)` tuple (the upper bound is exclusive)."
    )


@pytest.mark.parametrize("options, type_name", [([1], "list"), ((1,), "tuple"), (None, "NoneType"), ("x", "str")])
def test_an_options_entry_must_be_a_dict(options, type_name):
    error = raised(probe.read_generation_options, options)
    assert type(error) is builtins.ValueError and error.error_code == "E-IG0100"
    assert message(error).startswith(f"Unsupported value of type `{type_name}` for a data generation hint.")


@pytest.mark.parametrize(
    "keys, expected",
    [(("X", "Y"), ["X", "Y"]), (["B", "A", "B"], ["B", "A", "B"]), ([], []), (None, None)],
)
def test_keys_are_a_sequence_of_str(keys, expected):
    assert read(keys=keys)["keys"] == expected


@pytest.mark.parametrize(
    "keys, text",
    [
        ("ABC", "Can't extract `str` to `Vec`"),
        (5, "'int' object is not a sequence"),
        (["X", 1], "'int' object is not an instance of 'str'"),
    ],
)
def test_bad_keys_are_the_binding_type_error(keys, text):
    error = hint_error(keys=keys)
    assert type(error) is builtins.TypeError and str(error) == text
    assert not hasattr(error, "error_code")


def test_a_dict_subclass_reads_entries_through_its_own_lookup():
    class Defaulting(dict):
        def __missing__(self, key):
            return 4 if key == "size" else None

    class Failing(dict):
        def __getitem__(self, key):
            raise KeyError(key)

    assert probe.read_generation_options(Defaulting())["size"] == rng(inc(4), inc(4))
    assert probe.read_generation_options(Failing(size=-1))["size"] is None


def test_the_options_dict_is_ordered_by_name_and_later_entries_win():
    class Name(str):
        pass

    read_map = probe.read_generation_options_map
    assert list(read_map({"b": {}, "a": {}, "B": {}})) == ["B", "a", "b"]
    assert read_map({"a": {"size": 1}, Name("a"): {"size": 2}})["a"]["size"] == rng(inc(2), inc(2))
    assert read_map({}) == {}


@pytest.mark.parametrize(
    "options, text",
    [
        (None, "'None' is not an instance of 'dict'"),
        ([("a", {})], "'list' object is not an instance of 'dict'"),
        ({1: {}}, "'int' object is not an instance of 'str'"),
    ],
)
def test_the_options_dict_must_map_names(options, text):
    error = raised(probe.read_generation_options_map, options)
    assert type(error) is builtins.TypeError and str(error) == text


def test_a_hint_that_changes_the_options_dict_being_read_raises_what_the_interpreter_raises():
    options = {}

    class Growing:
        def __index__(self):
            options["late"] = {}
            return 1

    options["x"] = {"size": Growing()}
    exc = raised(probe.read_generation_options_map, options)
    assert type(exc) is RuntimeError and str(exc) == "dictionary changed size during iteration"


@pytest.mark.parametrize(
    "bound, size, value",
    [
        ({"Included": 3}, inc(3), inc(3.0)),
        ({"Excluded": 1}, exc(1), exc(1.0)),
        ({"Unbounded": 5}, U, U),
    ],
)
def test_a_bound_dict_reads_as_one_end(bound, size, value):
    assert probe.read_size_bound(bound)["start"] == size
    assert probe.read_value_bound(bound)["start"] == value


@pytest.mark.parametrize(
    "bound",
    ["Unbounded", {"Included": 1, "Excluded": 2}, {"Open": 1}, {"Included": "x"}, 3, [("Included", 1)]],
)
def test_anything_else_is_no_bound(bound):
    for read in (probe.read_size_bound, probe.read_value_bound):
        error = raised(read, bound)
        assert type(error) is builtins.ValueError and str(error) == "failed to convert into bound"
    error = raised(probe.read_size_bound, {"Included": -1})
    assert str(error) == "failed to convert into bound"
