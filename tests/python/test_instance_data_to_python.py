"""Converted values and subscript values back to Python objects."""

import numpy as np

import pytest

from expression_helpers import raised  # noqa: F401

import _bq_testing as probe

convert = probe.convert_instance_value


def test_subscript_values_to_python():
    values = probe.index_values_to_python_probe()
    assert values[:7] == [-3, 2.5, 'a"b', True, False, (1, 2), ("x", (0.5,))]
    assert [type(v) for v in values[:5]] == [int, float, str, bool, bool]
    ints, mixed, empty, objects = values[7:11]
    assert ints.dtype == np.int64 and ints.tolist() == [[1, 2], [3, 4]]
    assert mixed.dtype == np.float64 and mixed.tolist() == [1.0, 0.5, -2.0]
    assert empty.shape == (2, 0)
    assert objects.dtype == object and objects.tolist() == ["a", 1]
    assert values[11] == [[1, 2], [], ["z"]]
    assert values[12] == 5  # a jagged array of depth 0 is its leaf, not a list


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        (("scalar", ("tuple", ["integer", ("tuple", ["float"])])), (1, [2.5]), [1, [2.5]]),
        (("jagged", ("tuple", ["integer"]), [None, None]), [[(1,)], []], [[[1]], []]),
        (("dict", ("integer", "string"), ("tuple", ["integer"])), {(1, "a"): [2]}, {(1, "a"): [2]}),
        (("dict", "string", ("label", ["u", 7])), {"k": 7, "j": "u"}, {"k": 7, "j": "u"}),
    ],
)
def test_nested_elements_come_back_as_lists(schema, value, expected):
    got = convert(schema, value)
    assert got == expected
    if isinstance(got, dict):
        assert [type(k) for k in got] == [type(k) for k in expected]


def test_arrays_come_back_as_object_arrays_of_their_shape():
    empty = convert(("array", "integer", [2, None]), [[], []])
    assert empty.dtype == object and empty.shape == (2, 0)
    got = convert(("array", "float", [None, None]), np.arange(6, dtype=np.int16).reshape(2, 3).T)
    assert got.dtype == object and got.shape == (3, 2)
    assert got.tolist() == [[0, 3], [1, 4], [2, 5]] and type(got[0, 0]) is int


@pytest.mark.parametrize("kind", ["leaf_above", "list_below"])
def test_a_jagged_array_that_breaks_its_depth_is_an_internal_error(kind):
    exc = raised(probe.broken_jagged_to_python_probe, kind)
    assert type(exc).__name__ == "PanicException" and "a jagged array has a" in str(exc)


def test_reading_does_not_import_numpy_and_building_an_array_does():
    import subprocess
    import sys

    script = (
        "import sys, _bq_testing as probe\n"
        "assert probe.convert_instance_value(('dict', 'integer', 'float'), {1: 2.5}) == {1: 2.5}\n"
        "assert probe.convert_instance_value(('jagged', 'integer', [None]), [1, 2]) == [1, 2]\n"
        "assert 'numpy' not in sys.modules\n"
        "array = probe.convert_instance_value(('array', 'integer', [None]), (1, 2))\n"
        "assert type(array).__module__ == 'numpy' and array.tolist() == [1, 2]\n"
    )
    env = {"PYTHONPATH": ":".join(sys.path)}
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
