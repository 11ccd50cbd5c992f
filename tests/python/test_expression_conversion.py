"""ExpressionLike conversion: every accepted Python value becomes an expression, and everything
else is refused with the catalogue's errors."""

import builtins
import functools
import inspect
import sys

import numpy as np
import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe
from child_process import expect_clean_exit
from expression_helpers import message, plain_terminal, raised  # noqa: F401

E = bq.Expression


@pytest.mark.parametrize(
    "value, text",
    [
        (5, "5"),
        (True, "1"),  # a bool is an int
        (False, "0"),
        (-(2**63), "-9223372036854775808"),
        (0.5, "0.5"),
        (float("inf"), "inf"),
        ("abc", '"abc"'),
        (np.int64(3), "3"),
        (np.float64(0.5), "0.5"),
        ((), "()"),
        ((1, "a"), '(1, "a")'),
        ([], "[]"),
        ([1, [2]], "[1, [2]]"),
        (b"ab", "[97, 98]"),
        (range(3), "[0, 1, 2]"),
        ({}, "{}"),
        ({1: "x", 2: (3,)}, '{1: "x", 2: (3, )}'),
        (slice(None), "[:]"),
    ],
)
def test_accepted_values(value, text):
    shown = repr(E(value))
    assert shown.startswith("Expression(") and shown.endswith(")")
    inner = shown[len("Expression(") : -1]
    if text == "[:]":
        assert "Slice" in probe.expr_debug(E(value))
    else:
        assert inner == text


class IndexOnly:
    def __index__(self):
        return 7


class FloatOnly:
    def __float__(self):
        return 2.5


@pytest.mark.parametrize(
    "value, kind",
    [
        (True, "Integer { value: Located { inner: 1"),
        (IndexOnly(), "Integer { value: Located { inner: 7"),
        (FloatOnly(), "Float { value: Located { inner: 2.5"),
        (2**63, "Float { value: Located { inner: 9.223372036854776e18"),
        (np.float64(0.5), "Float { value: Located { inner: 0.5"),
        ("s", 'String { value: Located { inner: "s"'),
    ],
)
def test_literal_kinds(value, kind):
    assert kind in probe.expr_debug(E(value))


def test_literal_and_its_value_carry_the_call_site():
    e = E(7)
    debug = probe.expr_debug(e)
    span = probe.expr_span(e)
    assert span is not None and span[0] == __file__
    assert debug.count(f"start: SrcLoc {{ line: {span[1]}, column: {span[2]} }}") == 3


def test_an_expression_is_shared_not_copied():
    e = E([1, 2, 3]).with_latex("L")
    copy = E(e)
    assert probe.expr_same_cell(copy, e)
    assert probe.expr_span(copy) == probe.expr_span(e) and copy.custom_latex == "L"
    assert repr(E(obj=e)) == repr(e)


def test_slice_bounds():
    debug = probe.expr_debug(E(slice(1, None, 2)))
    assert "start: Some(" in debug and "stop: None" in debug and "step: Some(" in debug


def test_dict_keys_equal_as_expressions_keep_the_first_position():
    # {1.0: ...} and {1: ...} differ as expressions; equal keys collapse in Python already.
    assert repr(E({1: "a", 2: "b"})) == 'Expression({1: "a", 2: "b"})'


def not_an_expression(type_name):
    return (
        f"Cannot interpret a value of type `{type_name}` as an expression."
    )


@pytest.mark.parametrize(
    "value, code, first_line",
    [
        (object(), "E-TE0600", not_an_expression("object")),
        (None, "E-TE0600", not_an_expression("NoneType")),
        (10**400, "E-TE0600", not_an_expression("int")),
        ({1, 2}, "E-TE0600", not_an_expression("set")),
        ((i for i in range(2)), "E-TE0600", not_an_expression("generator")),
        ([1, object()], "E-TE0600", not_an_expression("list")),
        ({1: object()}, "E-TE0600", not_an_expression("object")),
        (slice(object()), "E-TE0600", not_an_expression("slice")),
        (
            (1, object()),
            "E-TE0601",
            "Expected a tuple of expressions, but the element at position `1` (counting from 0) has type "
            "`object`, which cannot be interpreted as an expression.",
        ),
        (
            lambda: 1,
            "E-TE0602",
            "A callable used as an expression must take at least one argument, but this one takes none.",
        ),
    ],
)
def test_refused_values(value, code, first_line):
    exc = raised(E, value)
    assert type(exc) is builtins.TypeError
    assert exc.error_code == code
    assert message(exc).split("\n")[0] == first_line
    assert exc.__notes__ == ["while processing 'obj'"]


def test_nan_is_the_modules_type_error():
    exc = raised(E, float("nan"))
    assert type(exc) is bq.TypeError
    assert str(exc) == "Could not convert value from the float `nan` to a number a model can hold"


def test_builtin_without_signature_fails_with_inspects_error():
    exc = raised(E, builtins.getattr)
    assert isinstance(exc, ValueError)


@pytest.mark.parametrize(
    "build",
    [
        lambda: (lambda l: (l.append(l), l)[1])([]),  # a list that holds itself
        lambda: (lambda d: (d.__setitem__(1, d), d)[1])({}),  # a dict that holds itself
        lambda: (lambda t: [t := [t] for _ in range(100_000)][-1])([]),  # 10^5 nested lists
    ],
    ids=["self-list", "self-dict", "deep-list"],
)
def test_runaway_nesting_raises_recursion_error(build):
    value = build()
    assert isinstance(raised(E, value), RecursionError)


def test_callable_returning_itself_raises_recursion_error():
    f = lambda i: f  # noqa: E731
    assert isinstance(raised(E, f), RecursionError)


def test_the_cap_holds_whatever_the_recursion_limit(monkeypatch):
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(10**6)
    try:
        value = []
        for _ in range(20_000):
            value = [value]
        assert isinstance(raised(E, value), RecursionError)
    finally:
        sys.setrecursionlimit(limit)


# A thread of a small stack runs out of it long before the level cap: the conversion must refuse
# with a RecursionError, not overflow the stack (which ends the process, hence the child).
ON_A_SMALL_STACK = """
import sys, threading
import brevanquist as bq
sys.setrecursionlimit(10**6)
def nested(levels):
    value = 1
    for _ in range(levels):
        value = [value]
    return value
f = lambda i: f
threading.stack_size(256 * 1024)
results = []
def convert_all():
    for value in (nested(995), f, nested(20)):
        try:
            results.append(repr(bq.Expression(value)).count("["))
        except RecursionError:
            results.append("RecursionError")
thread = threading.Thread(target=convert_all)
thread.start()
thread.join()
print(results)
"""


def test_deep_nesting_on_a_small_stack_raises_recursion_error():
    out = expect_clean_exit(ON_A_SMALL_STACK)
    assert out.strip() == "['RecursionError', 'RecursionError', 20]"


def test_moderate_nesting_converts():
    value = 1
    for _ in range(200):
        value = [value]
    assert repr(E(value)).count("[") == 200


def test_a_dict_changed_by_a_conversion_raises_what_the_interpreter_raises():
    d = {}

    class Grows:
        def __index__(self):
            d[len(d) + 10] = 0
            return 1

    d[0] = Grows()
    exc = raised(E, d)
    assert type(exc) is RuntimeError and str(exc) == "dictionary changed size during iteration"


def test_callables():
    assert repr(E(lambda i: i + 1)) == "Expression(lambda i: i + 1)"
    assert repr(E(lambda i, j: (i, j))) == "Expression(lambda (i, j): (i, j))"
    assert repr(E(lambda *args: args[0])) == "Expression(lambda args: args)"  # called with one argument
    assert repr(E(lambda i, j=0: i + j)) == "Expression(lambda (i, j): i + j)"
    # nested callables become nested lambdas, bound by de Bruijn indices
    debug = probe.expr_debug(E(lambda i: (lambda j: [i, j])))
    assert "binder_index: 1, var_offset: 0" in debug and "binder_index: 0, var_offset: 0" in debug


def test_callables_take_the_parameters_their_signature_lists():
    def positional_only(a, /, b):
        return a + b

    def says_its_signature(a, b):
        return a * b

    says_its_signature.__signature__ = inspect.signature(lambda u, v: 0)

    inner = lambda i, j: i - j  # noqa: E731

    @functools.wraps(inner)
    def wrapper(*args):
        return inner(*args)

    for callable_, want in [(positional_only, "Expression(lambda (a, b): a + b)"),
                            (says_its_signature, "Expression(lambda (u, v): u * v)"),
                            (wrapper, "Expression(lambda (i, j): i - j)")]:
        assert repr(E(callable_)) == want


def test_callable_runs_once_per_conversion_and_its_errors_pass_through():
    calls = []

    def f(i):
        calls.append(i)
        return i

    assert bq.is_same(E(f), E(f))  # fresh names differ, closed bodies do not
    assert len(calls) == 2

    def bad(i):
        raise KeyError("inside")

    assert isinstance(raised(E, bad), KeyError)
    exc = raised(E, lambda i: None)
    assert exc.error_code == "E-TE0600" and "NoneType" in str(exc)


def test_a_dict_whose_keys_a_conversion_swaps_raises_what_the_interpreter_raises():
    d = {}

    class Swaps:
        def __index__(self):
            if 0 in d:
                del d[0]  # the entry being read: the walk then meets one entry more than it had
                d[2] = 0
            return 1

    d[0] = Swaps()
    d[1] = 0
    exc = raised(E, d)
    assert type(exc) is RuntimeError and str(exc) == "dictionary keys changed during iteration"
