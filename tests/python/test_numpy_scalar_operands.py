"""A NumPy scalar on the left of an Expression's operator (`c[i] * x[i]` with `c` an array) gives
its operator up to the Expression's, which applies it to the scalar's Python value: the result,
or the error, is what the Python value on the left gives (as NumPy's object loop gave it), and an
array on the left still makes an object array of expressions."""

import operator

import numpy as np
import pytest

import _bq_testing as probe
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


# Each form written once, so that the trees built from a scalar and from its Python value carry
# the same spans; the debug forms compare every node, literal and span.
WRITTEN = {
    "c * x": lambda c, x: c * x,
    "x * c": lambda c, x: x * c,
    "c - x": lambda c, x: c - x,
    "x + c": lambda c, x: x + c,
    "x <= c": lambda c, x: x <= c,
    "c == x": lambda c, x: c == x,
    "x[c]": lambda c, x: bq.Expression("v")[c, x],
}


class Float64Subclass(np.float64):
    pass


class Int64Subclass(np.int64):
    pass


@pytest.mark.parametrize("receiver", ["element", "variable"])
@pytest.mark.parametrize("written", WRITTEN.values(), ids=WRITTEN.keys())
@pytest.mark.parametrize("scalar", [np.float64(2.5), np.float64(-0.0), np.float64("inf"),
                                    np.float64(1e300), np.int64(3), np.int64(-2**63),
                                    np.int64(2**63 - 1), Float64Subclass(0.5),
                                    Int64Subclass(7)], ids=repr)
def test_a_numpy_float64_or_int64_builds_what_its_python_value_builds(scalar, written, receiver):
    p = bq.Problem("n")
    x = p.BinaryVar("x", shape=(3,))[1] if receiver == "element" else p.BinaryVar("y")
    value = scalar.item()
    assert type(value) in (int, float)
    assert probe.expr_debug(bq.Expression(written(scalar, x))) == \
        probe.expr_debug(bq.Expression(written(value, x)))


@pytest.mark.parametrize("written", WRITTEN.values(), ids=WRITTEN.keys())
def test_a_nan_float64_is_refused_as_the_float_nan_is(written, x):
    assert outcome(lambda: written(np.float64("nan"), x)) == outcome(lambda: written(float("nan"), x))


# Keys read from an array of indices: each index is the literal of its value, at its text.
@pytest.mark.parametrize("key", [(np.int64(2),), (np.int64(1), 2), (0, np.int64(-1)),
                                 (np.int64(2**63 - 1), np.int64(0))], ids=repr)
@pytest.mark.parametrize("receiver", ["expression", "variable"])
def test_numpy_int64_keys_index_as_their_python_values(key, receiver):
    p = bq.Problem("n")
    x = bq.Expression("x") if receiver == "expression" else p.BinaryVar("y", shape=(3, 3))
    index = lambda *k: x[k[0]] if len(k) == 1 else x[k[0], k[1]]  # noqa: E731
    values = tuple(int(k) for k in key)
    assert probe.expr_debug(index(*key)) == probe.expr_debug(index(*values))
    assert probe.expr_index_spans(index(*key)) == probe.expr_index_spans(index(*values))
    # No source for the line: every index at the call.
    written, python = ({"x": x, "key": k} for k in (key, values))
    for scope in (written, python):
        exec("s = x[key]", scope)
    assert probe.expr_debug(written["s"]) == probe.expr_debug(python["s"])
