"""Numeric NumPy arrays are read in one pass from their memory (and flat lists and tuples in one
pass over their items); the result must be exactly what reading them level by level, element by
element gives: the same values of the same kinds, and the same first error. Every dtype meets
every layout here."""

import math

import numpy as np

import pytest

from expression_helpers import raised  # noqa: F401

import _bq_testing as probe

convert = probe.convert_instance_value

DTYPES = [
    np.bool_, np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64,
    np.float16, np.float32, np.float64, ">i4", ">u8", ">f8", "<f2",
]


def layouts(base):
    """Views of one 3-D array in several memory layouts, each with its name."""
    yield "c", base
    yield "fortran", np.asfortranarray(base)
    yield "step2", base[:, :, ::2]
    yield "reversed", base[::-1, :, ::-1]
    yield "transposed", base.transpose(2, 0, 1)
    yield "row", base[1]
    yield "column", base[:, 1, 0]
    yield "zero-d", base[0, 0, 0:1].reshape(())
    yield "broadcast", np.broadcast_to(base[0, 0], (2, 3, base.shape[2]))
    unaligned = np.zeros(base.size * base.dtype.itemsize + 1, dtype=np.uint8)[1:].view(base.dtype)
    unaligned[:] = base.ravel()
    yield "unaligned", unaligned.reshape(base.shape)


def samples(dtype):
    dtype = np.dtype(dtype)
    if dtype.kind == "b":
        values = np.arange(24) % 3 == 0
    elif dtype.kind == "f":
        values = np.linspace(-3, 3, 24)
        values[5] = -0.0
        values[7] = np.inf
    elif dtype.kind == "u":
        values = np.arange(24, dtype=np.uint64) * 7
        if dtype.itemsize == 8:
            values[3] = 2**64 - 1
            values[4] = 2**63
    else:
        values = np.arange(24) * 5 - 60
        values[2] = np.iinfo(dtype).min
        values[9] = np.iinfo(dtype).max
    yield "plain", values.astype(dtype).reshape(2, 3, 4)
    if dtype.kind == "f":
        with_nan = values.copy()
        with_nan[13] = np.nan
        yield "nan", with_nan.astype(dtype).reshape(2, 3, 4)
        fraction_then_nan = values.copy()
        fraction_then_nan[1], fraction_then_nan[2] = 0.5, np.nan
        yield "fraction-then-nan", fraction_then_nan.astype(dtype).reshape(2, 3, 4)


ELEMENT_TYPES = ["float", "integer", "natural", "binary", ("range", 20)]


def canonical(value):
    """The converted value with every number's kind and sign kept."""
    if isinstance(value, np.ndarray):
        assert value.dtype == object
        return ("array", value.shape, [canonical(v) for v in value.ravel()])
    if isinstance(value, list):
        return [canonical(v) for v in value]
    if isinstance(value, float):
        return ("float", value, math.copysign(1, value))
    return (type(value).__name__, value)


def outcome(schema, value, **options):
    try:
        return canonical(convert(schema, value, **options))
    except Exception as exc:  # noqa: BLE001  (the error is the outcome)
        return (type(exc).__name__, getattr(exc, "error_code", None), str(exc))


CASES = [
    (str(np.dtype(dtype)), sample_name, layout_name, array)
    for dtype in DTYPES
    for sample_name, sample in samples(dtype)
    for layout_name, array in layouts(sample)
]


@pytest.mark.parametrize("dtype_name, sample_name, layout_name, array", CASES)
def test_one_pass_read_matches_the_element_route(dtype_name, sample_name, layout_name, array):
    assert probe.number_block_probe(array, array.ndim) is not None or array.size == 0
    declared = [
        [None] * array.ndim,
        list(array.shape),
        [s + 1 for s in array.shape],  # every size wrong: the outermost is reported
        [None] * (array.ndim - 1) + [array.shape[-1] + 1] if array.ndim else [],
    ]
    for element_type in ELEMENT_TYPES:
        for kind in ("array", "jagged"):
            for shape in declared:
                schema = (kind, element_type, shape)
                fast = outcome(schema, array)
                assert fast == outcome(schema, array, elementwise=True), schema


@pytest.mark.parametrize("dtype", DTYPES)
def test_the_block_holds_the_numbers_in_row_major_order(dtype):
    array = np.asfortranarray(np.arange(12).reshape(3, 4).astype(dtype))[:, ::-1]
    shape, numbers, unreadable = probe.number_block_probe(array, 2)
    assert shape == (3, 4) and unreadable is None
    expected = [float(x) if array.dtype.kind in "bf" else int(x) for x in array.ravel(order="C")]
    assert [(type(n), n) for n in numbers] == [(type(e), e) for e in expected]


def test_the_block_stops_at_the_first_nan():
    array = np.array([[1.0, 2.0], [np.nan, np.nan]], order="F")
    assert probe.number_block_probe(array, 2) == (
        (2, 2), [1.0, 2.0], "Could not convert value from the float `nan` to a number a model can hold")


@pytest.mark.parametrize(
    "value, ndim",
    [
        (np.arange(6).reshape(2, 3), 1),  # other rank: read level by level
        (np.arange(6).reshape(2, 3), 3),
        (np.zeros((2, 0)), 2),  # no elements
        (np.array([1, 2], dtype=object), 1),
        (np.array([1 + 2j]), 1),
        (np.array([1], dtype=np.longdouble), 1),
        (np.array(["a"]), 1),
        (np.ma.masked_array([1, 2], mask=[0, 1]), 1),  # subclasses iterate their own way
        (np.int64(3), 0),
        ([1, 2], 2),
        ([], 1),
        (type("Row", (list,), {})([1, 2]), 1),  # a subclass may iterate its own way
    ],
)
def test_values_without_a_block(value, ndim):
    assert probe.number_block_probe(value, ndim) is None


@pytest.mark.parametrize(
    "schema, value, expected",
    [
        (("array", "natural", [None]), np.array([1, -1, 2**40], dtype=np.int64),
         "Value `-1` is out of the valid range: non-negative integers"),
        (("array", "natural", [None]), np.array([-1.0, np.nan]), "Could not convert value from floating point number -1 to u64"),
        (("array", "natural", [None]), np.array([np.nan, -1.0]),
         "Could not convert value from the float `nan` to a number a model can hold"),
        (("array", "natural", [None]), np.array([3, 2**63], dtype=np.uint64),
         "Value `9223372036854775808` is out of the valid range: natural number less than 9223372036854775808"),
        (("array", "binary", [None, None]), np.array([[0, 1], [2, 1]], dtype=np.int8),
         "Could not convert value from unsigned integer 2 to binary value"),
        (("array", "integer", [None, 3]), np.ones((2, 2)), "Could not convert value from list of length 2 to array of shape [Some(3)]"),
        (("jagged", "integer", [None, None, None]), np.ones((2, 2)), "Could not convert value from Python object of type <class 'numpy.float64'> to vector"),
        (("array", "integer", [None]), np.ones((2, 2), dtype=np.int64), "Could not convert value from Tensor with shape [2] to scalar"),
    ],
)
def test_first_errors(schema, value, expected):
    assert str(raised(convert, schema, value)) == expected


def test_bool_arrays_read_as_floats_like_numpy_booleans():
    got = convert(("array", "float", [None]), np.array([True, False]))
    assert [(type(v), v) for v in got] == [(float, 1.0), (float, 0.0)]
    assert convert(("array", "binary", [None]), np.array([True, False])).tolist() == [1, 0]


class Index:
    def __index__(self):
        return 4


ITEMS = [
    ("ints", [1, -2, 2**63 - 1]),
    ("mixed", [True, 2, 2.0, -0.0, np.int8(-3), np.uint64(2**64 - 1), np.float16(0.5), Index()]),
    ("big int", [0, 2**63, 10**400]),
    ("nan later", [1.5, 2, float("nan"), "x"]),
    ("text", [1, "x", float("nan")]),
    ("arrays inside", [1, np.array([2, 3])]),
    ("zero-d arrays", [np.array(2), np.array(True), np.array(0.5)]),
    ("zero-d object arrays", [np.array(3, dtype=object), np.array("3.5", dtype=object)]),
    ("none", [None]),
]


@pytest.mark.parametrize("name, items", ITEMS)
@pytest.mark.parametrize("form", [list, tuple, lambda items: [list(items), list(items)]])
def test_lists_match_the_element_route(name, items, form):
    value = form(items)
    rank = 2 if isinstance(value[0], list) else 1
    for element_type in ELEMENT_TYPES:
        for kind in ("array", "jagged"):
            for shape in ([None] * rank, [None] * (rank - 1) + [len(items) + 1]):
                schema = (kind, element_type, shape)
                assert outcome(schema, value) == outcome(schema, value, elementwise=True), schema


def test_a_list_block_reads_the_items_as_they_were_when_it_was_made():
    items = [1.0, 2.0]

    class Shrinks:
        def __float__(self):
            items.clear()
            return 3.0

    items.append(Shrinks())
    assert probe.number_block_probe(items, 1) == ((3,), [1.0, 2.0, 3.0], None)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("element_type", ELEMENT_TYPES)
def test_numeric_arrays_are_held_compactly(dtype, element_type):
    array = np.asfortranarray((np.arange(6) % 2).astype(dtype).reshape(2, 3))
    assert probe.converted_storage(("array", element_type, [None, None]), array) == "numbers"


@pytest.mark.parametrize(
    "value, ndim, storage",
    [
        ([[1, 2.5], [3, 4]], 2, "numbers"),  # rows of lists are stacked compactly, kinds kept
        ([np.arange(3), np.arange(3.0)], 2, "numbers"),
        ([[1, 2], [3, np.array(4.5)]], 2, "numbers"),  # a row read item by item is compact again
        ([[1, 2], [3]], 2, None),  # rows of different lengths cannot be stacked
        ([[1], []], 2, None),  # nor a compact row with an empty one
        ([[], []], 2, "elements"),
        (np.array([1, 2], dtype=object), 1, "elements"),  # read element by element
        (np.zeros((2, 0)), 2, "elements"),
        (np.float64(2.5), 0, "scalar"),
    ],
)
def test_storage_of_converted_arrays(value, ndim, storage):
    schema = ("array", "float", [None] * ndim)
    if storage is None:
        assert outcome(schema, value) == outcome(schema, value, elementwise=True)
        assert outcome(schema, value)[1] == "E-TE0503"
    else:
        assert probe.converted_storage(schema, value) == storage
        assert outcome(schema, value) == outcome(schema, value, elementwise=True)


LIMITS = [
    ("int64 limits", np.array([np.iinfo(np.int64).min, -1, 0, np.iinfo(np.int64).max], dtype=np.int64)),
    ("uint64 limits", np.array([0, 2**63 - 1, 2**63, 2**64 - 1], dtype=np.uint64)),
    ("float64 limits", np.array([np.finfo(np.float64).max, -np.finfo(np.float64).max, 5e-324, -0.0, 2.0**63])),
    ("float limits near int64", np.array([-(2.0**63), 2.0**63, 2.0**53 + 2, 9.2e18])),
    ("float16 limits", np.array([np.finfo(np.float16).max, -np.finfo(np.float16).tiny, 6e-8], dtype=np.float16)),
    ("infinities", np.array([1.0, np.inf, -np.inf])),
    ("nan first", np.array([np.nan, 1.0], dtype=np.float32)),
    ("bool", np.array([[True, False], [False, True]])),
    ("zero-d", np.array(7, dtype=np.int16)),
    ("zero-d nan", np.array(np.nan)),
    ("empty", np.zeros((0, 3), dtype=np.int32)),
]


@pytest.mark.parametrize("name, array", LIMITS, ids=[case[0] for case in LIMITS])
def test_values_at_the_limits_match_the_element_route(name, array):
    for element_type in ELEMENT_TYPES:
        for kind in ("array", "jagged"):
            schema = (kind, element_type, [None] * array.ndim)
            assert outcome(schema, array) == outcome(schema, array, elementwise=True), schema
