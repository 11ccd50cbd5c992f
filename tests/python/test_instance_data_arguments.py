"""The readers of the compiling entry points' dictionary arguments: `instance_data` and
`fixed_variables` (through the test-only module until the entry points exist)."""

import builtins
import math
import sys

import numpy

import pytest

from brevanquist import _brevanquist as ext
from expression_helpers import message, plain_terminal, raised  # noqa: F401  (autouse fixture)

import _bq_testing as probe


def test_instance_data_keeps_the_callers_objects_with_the_call_site():
    class Data(dict):
        pass

    array, label = [[1, 2], [3]], ["a", "b"]
    before = sys.getrefcount(array)
    read = probe.instance_data_probe(Data(x=array, L=label))  # the call site
    line = sys._getframe().f_lineno - 1
    assert set(read) == {"x", "L"}
    assert read["x"][0] is array and read["L"][0] is label
    assert read["x"][1] == read["L"][1] == (__file__, line, line)
    del read
    assert sys.getrefcount(array) == before  # the map's references were released with it
    assert probe.instance_data_probe({}) == {}


def test_instance_data_keys_of_one_text_keep_the_later_value():
    class Name(str):
        def __hash__(self):
            return id(self)

        def __eq__(self, other):
            return self is other

    read = probe.instance_data_probe({Name("x"): 1, Name("x"): 2})
    assert {name: value for name, (value, _) in read.items()} == {"x": 2}


@pytest.mark.parametrize(
    "value, kind, text",
    [
        (None, builtins.TypeError, "'None' is not an instance of 'dict'"),
        ([("x", 1)], builtins.TypeError, "'list' object is not an instance of 'dict'"),
        ({1: 2}, builtins.TypeError, "'int' object is not an instance of 'str'"),
        ({"x": 1, b"y": 2}, builtins.TypeError, "'bytes' object is not an instance of 'str'"),
        ({"\ud800": 1}, UnicodeEncodeError, None),
    ],
)
def test_instance_data_refusals(value, kind, text):
    exc = raised(probe.instance_data_probe, value)
    assert type(exc) is kind
    if text is not None:
        assert str(exc) == text
    assert exc.__notes__ == ["while processing 'instance_data'"]


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    "fixed, expected",
    [
        (None, {}),
        ({}, {}),
        ({"x": True, "y": 2, "z": math.inf, "w": numpy.float32(0.5), "v": Index(-3)},
         {"x": 1.0, "y": 2.0, "z": math.inf, "w": 0.5, "v": -3.0}),
        ({"x": {(0, "a"): 1}}, {"x": {(0, "a"): 1.0}}),
        # the integer 1 and the tuple (1,) are one subscript: the later value wins
        ({"x": {1: 2.0, (1,): 3.0}}, {"x": {(1,): 3.0}}),
        ({"x": {(): 4, "a": -math.inf}, "y": {}}, {"x": {(): 4.0, ("a",): -math.inf}, "y": {}}),
        ({"x": {True: 1, numpy.int64(3): 2, Index(4): 3, (numpy.int32(5), "b"): 4}},
         {"x": {(1,): 1.0, (3,): 2.0, (4,): 3.0, (5, "b"): 4.0}}),
        ({"x": {-(2**63): 0, (2**63 - 1,): 1}}, {"x": {(-(2**63),): 0.0, (2**63 - 1,): 1.0}}),
    ],
)
def test_fixed_variables(fixed, expected):
    assert probe.fixed_variables_probe(fixed) == expected


def test_fixed_variables_omitted():
    assert probe.fixed_variables_probe() == {}


FIXED_VALUE = (
    "A fixed variable must be given as an `int` or `float` for scalar variables, or as a dictionary mapping "
    "subscripts to numbers for indexed variables, but got `{}`.\n\nPossible fix: adjust the entry in `fixed_variables`."
)
NOT_NUMERIC = (
    "Each value in the dictionary fixing an indexed variable in `fixed_variables` must be an `int` or `float`, "
    "but got `{}`.\n\nPossible fix: map every subscript to a numeric value."
)
INVALID_KEY = (
    "Invalid key of type `{}` in the dictionary fixing an indexed variable in `fixed_variables`.\n\n"
    "Each key must be one of the following:\n  - an integer\n  - a string\n  - a tuple of integers and strings\n\n"
    'Possible fix: use the variable\'s subscripts as the key (e.g. `(0, 1)` or `"label"`).'
)
KEY_ELEMENT = "A dictionary key must be an integer or a string, but got `{}`"
NAN = "Could not convert value from the float `nan` to a number a model can hold"


@pytest.mark.parametrize(
    "fixed, code, text",
    [
        ({"x": "a"}, "E-CE0602", FIXED_VALUE.format("str")),
        ({"x": [1]}, "E-CE0602", FIXED_VALUE.format("list")),
        ({"x": None}, "E-CE0602", FIXED_VALUE.format("NoneType")),
        ({"x": {0: "a"}}, "E-CE0600", NOT_NUMERIC.format("str")),
        # the value is read before the key, the key before the NaN check
        ({"x": {(0, 1.5): "a"}}, "E-CE0600", NOT_NUMERIC.format("str")),
        ({"x": {1.5: 1}}, "E-CE0601", INVALID_KEY.format("float")),
        ({"x": {1.5: math.nan}}, "E-CE0601", INVALID_KEY.format("float")),
        ({"x": {None: 1}}, "E-CE0601", INVALID_KEY.format("NoneType")),
        ({"x": {(0, 1.5): 1}}, "E-TE0610", KEY_ELEMENT.format("float")),
        ({"x": {(0, (1,)): 1}}, "E-TE0610", KEY_ELEMENT.format("tuple")),
        # integers outside the signed 64-bit range are refused, never saturated
        ({"x": {2**63: 1}}, "E-CE0601", INVALID_KEY.format("int")),
        ({"x": {-(2**63) - 1: 1}}, "E-CE0601", INVALID_KEY.format("int")),
        ({"x": {(0, 2**64): 1}}, "E-TE0610", KEY_ELEMENT.format("int")),
        ({"x": math.nan}, "E-TE0500", NAN),
        ({"x": {0: math.nan}}, "E-TE0500", NAN),
    ],
)
def test_fixed_variable_refusals(fixed, code, text):
    exc = raised(probe.fixed_variables_probe, fixed)
    assert exc.error_code == code
    if code == "E-TE0500":
        assert type(exc) is ext.TypeError and str(exc) == text
    else:
        assert type(exc) is builtins.TypeError and message(exc) == text
    assert exc.__notes__ == ["while processing 'fixed_variables'"]


@pytest.mark.parametrize(
    "value, text",
    [
        ([("x", 1)], "'list' object is not an instance of 'dict'"),
        ({1: 1.0}, "'int' object is not an instance of 'str'"),
    ],
)
def test_fixed_variables_must_be_a_dict_of_names(value, text):
    exc = raised(probe.fixed_variables_probe, value)
    assert type(exc) is builtins.TypeError and str(exc) == text
    assert exc.__notes__ == ["while processing 'fixed_variables'"]


def test_a_conversion_that_changes_the_dict_being_read_raises_what_the_interpreter_raises():
    fixed = {}

    class Grows:
        def __float__(self):
            fixed["late"] = 0.0
            return 1.0

    fixed["x"] = Grows()
    exc = raised(probe.fixed_variables_probe, fixed)
    assert type(exc) is builtins.RuntimeError and str(exc) == "dictionary changed size during iteration"

    partial = {}

    class Swaps:
        def __float__(self):
            if 0 in partial:
                del partial[0]  # the walk then meets one entry more than it counted
                partial[2] = 0.0
            return 1.0

    partial[0] = Swaps()
    partial[1] = 0.0
    exc = raised(probe.fixed_variables_probe, {"x": partial})
    assert type(exc) is builtins.RuntimeError and str(exc) == "dictionary keys changed during iteration"
