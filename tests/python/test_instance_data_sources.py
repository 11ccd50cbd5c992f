"""Python instance data read into placeholder values (through the test-only module until the
compiler calls the conversion): numbers, labels, sequences, NumPy arrays, dictionaries and
their keys, with the texts of every refusal."""

import gc
import math
import sys

import numpy as np

import pytest

from expression_helpers import raised  # noqa: F401

import _bq_testing as probe

convert = probe.convert_instance_value


def failure(schema, value):
    exc = raised(convert, schema, value)
    return exc.error_code, str(exc)


def could_not(found, wanted):
    return ("E-TE0500", f"Could not convert value from {found} to {wanted}")


def out_of_range(value, valid):
    return ("E-TE0501", f"Value `{value}` is out of the valid range: {valid}")


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Floaty:
    def __float__(self):
        return 0.25


class Opaque(tuple):
    """A tuple whose iteration fails: its items are taken by index."""

    def __iter__(self):
        raise RuntimeError("no iteration")


class BrokenIndex:
    def __index__(self):
        raise RuntimeError("no")


@pytest.mark.parametrize(
    "value, expected",
    [
        (3, 3),
        (True, 1),
        (2.5, 2.5),
        (math.inf, math.inf),
        (-0.0, -0.0),
        (np.int32(7), 7),
        (np.uint8(255), 255),
        (np.float32(1.5), 1.5),
        (np.float16(0.5), 0.5),
        (np.array(7), 7),
        (np.array(1.5), 1.5),
        (np.array(3, dtype=np.int8), 3),
        (np.bool_(True), 1.0),  # NumPy refuses its booleans as integers: the float route
        (np.uint64(2**64 - 1), 18446744073709551615.0),
        (2**70, float(2**70)),
        (Index(-4), -4),
        (Floaty(), 0.25),
    ],
)
def test_scalar_numbers_keep_their_kind(value, expected):
    got = convert(("scalar", "float"), value)
    assert type(got) is type(expected) and got == expected
    assert math.copysign(1, got) == math.copysign(1, expected)


@pytest.mark.parametrize(
    "value, expected",
    [
        (math.nan, could_not("the float `nan`", "a number a model can hold")),
        (np.float32("nan"), could_not("the float `nan`", "a number a model can hold")),
        (None, could_not("Python object of type <class 'NoneType'>", "scalar")),
        ("3", could_not("Python object of type <class 'str'>", "scalar")),
        (np.array([1, 2]), could_not("Tensor with shape [2]", "scalar")),
        (np.array([[1.0]]), could_not("Tensor with shape [1, 1]", "scalar")),
        (np.array([1], dtype=np.int32), could_not("Python object of type <class 'numpy.ndarray'>", "scalar")),
        (10**400, could_not("Python object of type <class 'int'>", "scalar")),
        (np.complex128(1 + 2j), could_not("Python object of type <class 'numpy.complex128'>", "scalar")),
        (1 + 2j, could_not("Python object of type <class 'complex'>", "scalar")),
        (np.array(1 + 2j), could_not("Python object of type <class 'numpy.ndarray'>", "scalar")),
        (np.complex64(1), could_not("Python object of type <class 'numpy.complex64'>", "scalar")),
        (BrokenIndex(), could_not(f"Python object of type {BrokenIndex}", "scalar")),
    ],
)
def test_values_that_are_no_number(value, expected):
    assert failure(("scalar", "float"), value) == expected


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        # Naturals at or above 2^63 cannot be held (never stored wrapped, negative).
        (("scalar", "natural"), 2**63, out_of_range(2**63, "natural number less than 9223372036854775808")),
        (("scalar", "natural"), 1e19, out_of_range(10**19, "natural number less than 9223372036854775808")),
        (("scalar", "natural"), np.uint64(2**63), out_of_range(2**63, "natural number less than 9223372036854775808")),
        (("scalar", "natural"), np.uint64(2**64 - 1), could_not("floating point number 18446744073709552000", "u64")),
        (("scalar", ("range", 5)), 2**63, out_of_range(2**63, "natural number less than 5")),
        (("scalar", ("range", 5)), 5, out_of_range(5, "natural number less than 5")),
        (("scalar", "natural"), -1, ("E-TE0501", "Value `-1` is out of the valid range: non-negative integers")),
        (("scalar", "natural"), 2.5, could_not("floating point number 2.5", "u64")),
        (("scalar", "binary"), 2, could_not("unsigned integer 2", "binary value")),
        (("scalar", "integer"), 1.5, could_not("floating point number 1.5", "i64")),
    ],
)
def test_element_checks_of_numbers(schema, value, expected):
    code, text = failure(schema, value)
    assert code == expected[0]
    assert text == expected[1] or expected[1] in text


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        (("scalar", "natural"), 2**63 - 1, 2**63 - 1),
        (("scalar", "natural"), np.uint64(2**63 - 1), 2**63 - 1),
        (("scalar", "natural"), 3.0, 3),
        (("scalar", "binary"), np.bool_(True), 1),
        (("scalar", "integer"), -(2**63), -(2**63)),
        (("scalar", ("range", 5)), 4, 4),
    ],
)
def test_element_checks_accept(schema, value, expected):
    got = convert(schema, value)
    assert type(got) is int and got == expected


LABELS = ("label", ["a", 1])


@pytest.mark.parametrize(
    "value, expected",
    [
        ("a", "a"),
        (1, 1),
        (np.int64(1), 1),
        (True, 1),
        (1.5, could_not("Python object of type <class 'float'>", "category label value")),
        (None, could_not("Python object of type <class 'NoneType'>", "category label value")),
        ("b", out_of_range('String("b")', 'one of {String("a"), Integer(1)}')),
        (2, out_of_range("Integer(2)", 'one of {String("a"), Integer(1)}')),
    ],
)
def test_category_label_elements(value, expected):
    if isinstance(expected, tuple):
        assert failure(("scalar", LABELS), value) == expected
    else:
        got = convert(("scalar", LABELS), value)
        assert type(got) is type(expected) and got == expected


@pytest.mark.parametrize(
    "data, expected",
    [
        (["b", "a", "b"], ["b", "a"]),
        ((1, "x", 1), [1, "x"]),
        (np.array([3, 1, 3]), [3, 1]),
        ([], []),
        (["a", Index(2), "a", 2], ["a", 2]),
        (["a", type("Text", (str,), {})("b"), True], ["a", "b", 1]),
        ("ab", could_not("Python object of type <class 'str'>", "vector")),
        ([1.5], could_not("Python object of type <class 'float'>", "category label value")),
        (["a", 2**63], could_not("Python object of type <class 'int'>", "category label value")),
        (["a", "b", None], could_not("Python object of type <class 'NoneType'>", "category label value")),
    ],
)
def test_category_label_data(data, expected):
    if isinstance(expected, tuple):
        exc = raised(probe.category_label_values_probe, data)
        assert (exc.error_code, str(exc)) == expected
    else:
        assert probe.category_label_values_probe(data) == expected


PAIR = ("tuple", ["integer", "float"])


@pytest.mark.parametrize(
    "value, expected",
    [
        ((1, 2.5), [1, 2.5]),
        ([1, 2], [1, 2]),
        (np.array([1, 2]), [1, 2]),
        ((1, 2, 3), could_not("tuple of length 3", "tuple of length 2")),
        (5, could_not("Python object of type <class 'int'>", "vector")),
        ("ab", could_not("Python object of type <class 'str'>", "vector")),
        ((1.5, 2), could_not("floating point number 1.5", "i64")),
    ],
)
def test_tuple_elements(value, expected):
    if isinstance(expected, tuple):
        assert failure(("scalar", PAIR), value) == expected
    else:
        assert convert(("scalar", PAIR), value) == expected


def as_lists(value):
    return value.tolist() if isinstance(value, np.ndarray) else value


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        (("array", "integer", [None]), (1, 2), [1, 2]),
        (("array", "integer", [None, None]), [Opaque((1, 2))], [[1, 2]]),
        (("array", "integer", [None]), [], []),
        (("array", "integer", [2, None]), [[1, 2], (3, 4)], [[1, 2], [3, 4]]),
        (("array", "float", [None, None]), [np.array([1.5, 2]), [3, 4]], [[1.5, 2.0], [3, 4]]),
        (("array", "integer", [None, None]), [[], []], [[], []]),
        (("array", "integer", []), 4, 4),
        # Object arrays are read as references, in logical order whatever the layout.
        (("array", LABELS, [None, None]), np.array([["a", 1], [1, "a"]], dtype=object).T, [["a", 1], [1, "a"]]),
        (("array", "integer", [2, 2]), np.asfortranarray(np.array([[1, 2], [3, 4]], dtype=object)), [[1, 2], [3, 4]]),
        (("array", "integer", [None]), np.array([5, 6, 7], dtype=object)[::-2], [7, 5]),
    ],
)
def test_arrays(schema, value, expected):
    got = convert(schema, value)
    assert as_lists(got) == expected
    if isinstance(got, np.ndarray):
        assert got.dtype == object and got.shape == np.shape(np.array(expected, dtype=object))


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        (("array", "integer", [2, None]), np.arange(9).reshape(3, 3),
         could_not("list of length 3", "array of shape [Some(2), None]")),
        (("array", "integer", [2, None]), [[1], [2], [3]], could_not("list of length 3", "array of shape [Some(2), None]")),
        (("array", "integer", [None, 3]), [[1, 2, 3], [4, 5]], could_not("list of length 2", "array of shape [Some(3)]")),
        (("array", "integer", [None, None]), [[1, 2], [3]], ("E-TE0503", None)),
        (("array", "integer", [2, None]), [], could_not("list of length 0", "array of shape [Some(2), None]")),
        (("array", "integer", [None]), 5, could_not("Python object of type <class 'int'>", "vector")),
        (("array", "integer", [None, None]), [1, 2], could_not("Python object of type <class 'int'>", "vector")),
        (("array", "integer", [None]), [[1]], could_not("Python object of type <class 'list'>", "scalar")),
        (("array", "integer", [3, None]), np.zeros((2, 3), dtype=object),
         could_not("array of shape [2, 3]", "array of shape [Some(3), None]")),
        (("array", "integer", [None]), np.array([1, None], dtype=object),
         could_not("Python object of type <class 'NoneType'>", "scalar")),
        (("array", "integer", [None]), np.empty(2, dtype=object), could_not("Python object of type <class 'NoneType'>", "scalar")),
    ],
)
def test_array_refusals(schema, value, expected):
    code, text = failure(schema, value)
    assert code == expected[0]
    if expected[1] is not None:
        assert text == expected[1]


@pytest.mark.parametrize(
    "shape, value, expected",
    [
        ([None, None], [[1, 2], [3]], [[1, 2], [3]]),
        ([None, None, None], [[], [[1]]], [[], [[1]]]),  # the declared depth, not the first row's
        ([None, None], [], []),
        ([2, None], ([1], []), [[1], []]),
        ([None, None], np.arange(6).reshape(2, 3), [[0, 1, 2], [3, 4, 5]]),
        ([None, None], np.array([[1, 2], [3, 4]], dtype=object).T, [[1, 3], [2, 4]]),
        ([], 7, 7),
    ],
)
def test_jagged_arrays(shape, value, expected):
    got = convert(("jagged", "integer", shape), value)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize(
    "shape, value, expected",
    [
        ([None, 2], [[1, 2], [3]], could_not("list of length 1", "jagged array of shape [Some(2)]")),
        ([3, None], [[1]], could_not("list of length 1", "jagged array of shape [Some(3), None]")),
        ([None, None], [[1], [[2]]], could_not("Python object of type <class 'list'>", "scalar")),
        ([None, None, None], [[1]], could_not("Python object of type <class 'int'>", "vector")),
        ([None, None, None], np.array([[1]], dtype=object), could_not("tensor of dimension 2", "jagged array of dimension 3")),
        ([None, 3], np.array([[1, 2]], dtype=object), could_not("tensor of shape [1, 2]", "jagged array of shape [None, Some(3)]")),
        ([None, 2], np.arange(6).reshape(2, 3), could_not("list of length 3", "jagged array of shape [Some(2)]")),
    ],
)
def test_jagged_refusals(shape, value, expected):
    assert failure(("jagged", "integer", shape), value) == expected


class Key:
    """Reads as the integer it holds, but is a Python key of its own."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __hash__(self):
        return id(self)


class Mapping(dict):
    pass


@pytest.mark.parametrize(
    "keys, value, expected",
    [
        ("integer", {3.0: 1, 1: 2.5}, {3: 1, 1: 2.5}),
        ("integer", Mapping({-0.0: 1}), {0: 1}),
        ("integer", {}, {}),
        ("integer", {1: 1, True: 2}, {1: 2}),  # one Python key
        ("string", {"x": 1}, {"x": 1}),
        (("integer", "string"), {(1, "a"): 1, (2.0, "b"): 2}, {(1, "a"): 1, (2, "b"): 2}),
        (("integer", "string"), {(np.int8(4), "z"): 1}, {(4, "z"): 1}),
    ],
)
def test_dicts(keys, value, expected):
    got = convert(("dict", keys, "float"), value)
    assert got == expected and list(got) == list(expected)


def test_dict_keys_that_read_alike_keep_the_first_position_and_the_later_value():
    got = convert(("dict", "integer", "float"), {1: 1.0, 2: 2.0, Key(1): 3.0})
    assert list(got.items()) == [(1, 3.0), (2, 2.0)]


LOWEST = -(2**63)  # the integer one below it reads as it does (through a float)


@pytest.mark.parametrize(
    "value, expected",
    [
        # Read in place (exact integers), the repeat far from the first.
        ({LOWEST: 1.0, 5: 2.0, LOWEST - 1: 4.0, 6: 5.0}, [(LOWEST, 4.0), (5, 2.0), (6, 5.0)]),
        ({**{k: float(k) for k in range(30)}, LOWEST - 1: -1.0, **{k: float(k) for k in range(30, 50)},
          LOWEST: -2.0, 50: 50.0, LOWEST - 2: -3.0},
         [*((k, float(k)) for k in range(30)), (LOWEST, -3.0), *((k, float(k)) for k in range(30, 51))]),
        # Read item by item (a key of another type), the repeat first.
        ({Key(1): 1.0, 1: 2.0, 2: 3.0}, [(1, 2.0), (2, 3.0)]),
    ],
    ids=["in-place", "in-place-many", "item-by-item"],
)
def test_repeated_keys_keep_the_first_position_and_the_last_value(value, expected):
    assert list(convert(("dict", "integer", "float"), value).items()) == expected


@pytest.mark.parametrize(
    "keys, value, expected",
    [
        ("integer", [1, 2], could_not("Python object of type <class 'list'>", "dict")),
        ("integer", {2.5: 1}, could_not("Python key of type <class 'float'>", "dict key")),
        # Keys beyond the signed 64-bit range would saturate and collide: refused.
        ("integer", {1e19: 1, 2e19: 2}, could_not("Python key of type <class 'float'>", "dict key")),
        ("integer", {2**63: 1}, could_not("Python key of type <class 'int'>", "dict key")),
        ("integer", {np.uint64(2**64 - 1): 1}, could_not("Python key of type <class 'numpy.uint64'>", "dict key")),
        ("integer", {None: 1}, could_not("Python key of type <class 'NoneType'>", "dict key")),
        (("integer", "string"), {(1e19, "a"): 1}, could_not("tuple element", "dict key element")),
        (("integer", "string"), {(1.5, "a"): 1}, could_not("tuple element", "dict key element")),
        (("integer", "string"), {((1, 2), "a"): 1}, could_not("Python object of type <class 'tuple'>", "dict key element")),
        ("integer", {1: "x"}, could_not("Python object of type <class 'str'>", "scalar")),
        ("integer", {1: 1, 2.5: "x"}, could_not("Python key of type <class 'float'>", "dict key")),
    ],
)
def test_dict_refusals(keys, value, expected):
    assert failure(("dict", keys, "float"), value) == expected


@pytest.mark.parametrize(
    "key, expected",
    [
        (3, "Prim(Integer(3))"),
        (3.0, "Prim(Integer(3))"),
        (-0.0, "Prim(Integer(0))"),
        (-(2**63), "Prim(Integer(-9223372036854775808))"),
        (-9.223372036854775808e18, "Prim(Integer(-9223372036854775808))"),
        (np.int8(-4), "Prim(Integer(-4))"),
        (np.array(5), "Prim(Integer(5))"),
        ("x", 'Prim(String("x"))'),
        ((1, "a"), 'Tuple([Integer(1), String("a")])'),
        ((2.0,), "Tuple([Integer(2)])"),
        ((), "Tuple([])"),
        ([7], "Tuple([Integer(7)])"),
    ],
)
def test_dict_keys(key, expected):
    assert probe.dict_key_from_python_probe(key) == expected


@pytest.mark.parametrize(
    "key, found",
    [
        (2.5, "Python key of type <class 'float'>"),
        (math.inf, "Python key of type <class 'float'>"),
        (-math.inf, "Python key of type <class 'float'>"),
        (math.nan, "Python key of type <class 'float'>"),
        (1e19, "Python key of type <class 'float'>"),
        (-1e19, "Python key of type <class 'float'>"),
        (2**63, "Python key of type <class 'int'>"),
        (2**64, "Python key of type <class 'int'>"),
        (object(), "Python key of type <class 'object'>"),
    ],
)
def test_dict_key_refusals(key, found):
    exc = raised(probe.dict_key_from_python_probe, key)
    assert (exc.error_code, str(exc)) == could_not(found, "dict key")


@pytest.mark.parametrize(
    "element, expected",
    [
        ("a", 'String("a")'),
        (3.0, "Integer(3)"),
        (np.uint16(9), "Integer(9)"),
        (1.5, ("tuple element", "dict key element")),
        (1e19, ("tuple element", "dict key element")),
        (2**63, ("tuple element", "dict key element")),
        ((1, 2), ("Python object of type <class 'tuple'>", "dict key element")),
        (math.nan, ("Python object of type <class 'float'>", "dict key element")),
        (None, ("Python object of type <class 'NoneType'>", "dict key element")),
    ],
)
def test_dict_key_elements(element, expected):
    if isinstance(expected, tuple):
        exc = raised(probe.dict_key_element_probe, element)
        assert (exc.error_code, str(exc)) == could_not(*expected)
    else:
        assert probe.dict_key_element_probe(element) == expected


def test_a_dict_is_read_as_it_was_when_the_read_began():
    data = {}

    class Grows:
        def __index__(self):
            data["late"] = 0
            return 1

        def __hash__(self):
            return 1

    # Reading the key adds an entry: the read keeps to the entries it began with.
    data[Grows()] = 1.0
    assert convert(("dict", "integer", "float"), data) == convert(("dict", "integer", "float"), {1: 1.0})
    assert "late" in data


def test_labels_are_read_as_they_were_when_the_read_began():
    labels = ["a", "b"]

    class Shrinks:
        def __index__(self):
            labels.clear()
            return 3

    # Reading the label empties the list: the read keeps to the items it began with.
    labels.insert(1, Shrinks())
    assert probe.category_label_values_probe(labels) == ["a", 3, "b"]
    assert labels == []


def test_references_are_released_on_success_and_failure():
    row = [1.0, 2.0]
    bad = [1.0, "x"]
    data = {1: row, 2: bad}
    counts = [sys.getrefcount(o) for o in (row, bad, data)]
    for _ in range(3):
        convert(("array", "float", [None, None]), [row, row])
        raised(convert, ("array", "float", [None, None]), [row, bad])
        raised(convert, ("dict", "integer", ("tuple", ["float", "float"])), data)
    gc.collect()  # the caught errors' tracebacks hold the frames that hold the arguments
    assert [sys.getrefcount(o) for o in (row, bad, data)] == counts
