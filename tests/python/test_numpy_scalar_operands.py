"""A NumPy scalar on the left of an Expression's operator (`c[i] * x[i]` with `c` an array) gives
its operator up to the Expression's, which applies it to the scalar's Python value: the result,
or the error, is what the Python value on the left gives (as NumPy's object loop gave it), and an
array on the left still makes an object array of expressions."""

import operator

import numpy as np
import pytest

import brevanquist as bq

OPERATORS = [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod,
             operator.pow, operator.and_, operator.or_, operator.xor]
SCALARS = [np.float64(2.5), np.float64(-0.0), np.float32(0.1), np.int64(3), np.int8(-2),
           np.uint64(2**64 - 1), np.bool_(True), np.float64("nan"), np.complex128(1 + 2j),
           np.datetime64("2020-01-01")]


@pytest.fixture
def x():
    p = bq.Problem("n")
    return p.BinaryVar("x", shape=(3,))[1]


def outcome(f):
    try:
        return repr(f())
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), str(error)


@pytest.mark.parametrize("op", OPERATORS, ids=lambda op: op.__name__)
@pytest.mark.parametrize("scalar", SCALARS, ids=repr)
def test_a_numpy_scalar_on_the_left_acts_as_its_python_value(op, scalar, x):
    value = scalar.item()
    assert outcome(lambda: op(scalar, x)) == outcome(lambda: op(value, x))


def test_a_scalar_whose_value_is_itself_converts_as_it_is(x):
    # A long double's item() is the scalar again: taking its operator once more would recurse.
    assert repr(np.longdouble(1.5) * x) == repr(1.5 * x)


def test_an_array_on_the_left_still_makes_an_object_array(x):
    product = np.array([1.0, 2.0]) * x
    assert isinstance(product, np.ndarray) and product.dtype == object
    assert [repr(e) for e in product] == [repr(1.0 * x), repr(2.0 * x)]


# `__array_ufunc__`, which NumPy looks up on an operand's class, reads as missing on Expression
# as it reads on a class without it: the same error, text and context.
@pytest.mark.parametrize("read, text, owner", [
    (lambda x: bq.Expression.__array_ufunc__,
     "type object 'brevanquist.Expression' has no attribute '__array_ufunc__'", bq.Expression),
    (lambda x: type(x).__array_ufunc__,
     "type object 'brevanquist.Expression' has no attribute '__array_ufunc__'", bq.Expression),
    (lambda x: x.__array_ufunc__,
     "'brevanquist.Expression' object has no attribute '__array_ufunc__'", None),
    (lambda x: bq.Expression.__dict__["__array_ufunc__"].__get__(None, bq.Expression),
     "type object 'brevanquist.Expression' has no attribute '__array_ufunc__'", None),
], ids=["class", "class of an instance", "instance", "descriptor read"])
def test_array_ufunc_reads_as_missing(read, text, owner, x):
    with pytest.raises(AttributeError) as raised:
        read(x)
    assert str(raised.value) == text
    if owner is not None:
        assert raised.value.name == "__array_ufunc__" and raised.value.obj is owner
    assert not hasattr(x, "__array_ufunc__") and getattr(bq.Expression, "__array_ufunc__", 7) == 7
