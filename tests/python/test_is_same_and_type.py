"""is_same over expressions and iterables, and the Type class."""

import builtins

import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe
from expression_helpers import message, plain_terminal, raised  # noqa: F401

E = bq.Expression


def made_here():
    return E("x") + 1


def made_there():
    return E("x") + 1


@pytest.mark.parametrize(
    "src, dst, same",
    [
        (made_here(), made_there(), True),  # spans take no part
        (E("x") + 1, E("x") + 2, False),
        (1, 1, True),
        (1, 1.0, False),
        ([1, 2], (1, 2), False),  # a list and a tuple are different expressions
        ([E(1), 2], [1, 2], True),
        (E("x").with_latex("X"), E("x"), False),  # LaTeX metadata is part of the tree
        (lambda i: i + 1, lambda j: j + 1, True),
        (float("inf"), float("inf"), True),
    ],
)
def test_expressions(src, dst, same):
    assert bq.is_same(src, dst) is same
    assert bq.is_same(src=src, dst=dst) is same


def gen(*items):
    yield from items


def test_iterables():
    assert bq.is_same(gen(E(1), E(2)), gen(1, 2)) is True
    assert bq.is_same({1}, {1}) is True  # sets are iterated, not converted
    exc = raised(bq.is_same, gen(1, 2), gen(1, 2, 3))
    assert exc.error_code == "E-TE0615" and "`dst`" in message(exc)
    exc = raised(bq.is_same, gen(1, 2, 3), gen(1, 2))
    assert exc.error_code == "E-TE0615" and "`src`" in message(exc)
    assert bq.is_same(gen(1, 2), gen(2, 3, 4)) is False  # the difference comes before the end
    exc = raised(bq.is_same, gen(1, object()), gen(1, 2))
    assert exc.error_code == "E-TE0614" and type(exc) is builtins.TypeError


def test_iterator_errors_pass_through():
    def failing():
        yield 1
        raise KeyError("boom")

    assert isinstance(raised(bq.is_same, failing(), gen(1, 2)), KeyError)
    assert isinstance(raised(bq.is_same, gen(1, 2), failing()), KeyError)


def test_incomparable_objects():
    exc = raised(bq.is_same, object(), object())
    assert exc.error_code == "E-TE0612" and "object" in message(exc)
    exc = raised(bq.is_same, object(), None)
    assert exc.error_code == "E-TE0613" and "object" in message(exc) and "NoneType" in message(exc)


def test_type_objects():
    t = probe.scalar_type(2, True, 3)
    assert str(t) == repr(t) == "int!"
    assert str(probe.scalar_type(3, False, 1)) == "float"
    assert str(probe.scalar_type(0, True, 1)) == "binary!"
    assert t == probe.scalar_type(2, True, 9)  # spans take no part
    assert t != probe.scalar_type(2, False, 3)
    assert (t == "int!") is False and (t != "int!") is True
    with pytest.raises(builtins.TypeError):
        t < t


def test_the_module_type_class():
    assert bq.Type.__module__ == "brevanquist" and bq.Type.__doc__ in (None, "")
    with pytest.raises(builtins.TypeError):
        bq.Type()
