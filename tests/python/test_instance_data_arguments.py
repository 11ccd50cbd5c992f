"""The readers of the compiling entry points' dictionary arguments: `instance_data` and
`fixed_variables` (through the test-only module until the entry points exist)."""

import builtins
import sys

import pytest

from expression_helpers import raised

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
