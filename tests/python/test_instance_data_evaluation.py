"""Placeholder data held compactly (numeric NumPy arrays, lists of numbers) evaluates exactly as
the same data read element by element (an object array): sums over the whole array, element
subscripts, rows, and the kinds of the numbers (a float 2.0 stays a float, a boolean reads as 0
or 1 where the type asks for integers)."""

import numpy as np
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}

DATA = [
    ("float64", np.array([[1.5, -2.0, 3.0], [0.25, -0.0, 1e300]]), bq.DataType.FLOAT),
    ("int32 reversed", np.arange(6, dtype=np.int32).reshape(2, 3)[:, ::-1], bq.DataType.INTEGER),
    ("bool fortran", np.asfortranarray(np.array([[True, False, True], [False, False, True]])), bq.DataType.BINARY),
    ("bool as floats", np.array([[True, False, True], [False, True, True]]), bq.DataType.FLOAT),
    ("uint64 big", np.array([[1, 2**63 + 2**11, 3], [4, 5, 6]], dtype=np.uint64), bq.DataType.FLOAT),
    ("float16 step", np.arange(12, dtype=np.float16).reshape(2, 6)[:, ::2], bq.DataType.NATURAL),
    ("mixed list", [[1, 2.5, 3], [True, 0, -7]], bq.DataType.FLOAT),
]


def evaluate(data, dtype):
    p = bq.Problem("p")
    c = p.Placeholder("c", dtype=dtype, ndim=2)
    x = p.BinaryVar("x", shape=(c.len_at(0), c.len_at(1)))
    p += (c * x).sum()
    p += p.Constraint("at", x[1, 2] <= c[0, 2] + c[1, 1])
    p += p.Constraint("rows", c.rows().map(lambda row: row.sum()).sum() >= x[0, 0])
    instance = p.eval({"c": data}, **OFF)
    return str(instance.objective), [str(k) for k in instance.constraints]


@pytest.mark.parametrize("name, data, dtype", DATA, ids=[case[0] for case in DATA])
def test_compact_data_evaluates_as_element_data(name, data, dtype):
    elements = np.empty((2, 3), dtype=object)
    for i, row in enumerate(np.asarray(data, dtype=object).tolist() if isinstance(data, list) else data.tolist()):
        for j, value in enumerate(row):
            elements[i, j] = value
    assert evaluate(data, dtype) == evaluate(elements, dtype)
