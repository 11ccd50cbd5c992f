"""Methods of Expression and the module functions: each method builds what the module
function of the same name builds, argument forms and errors."""

import builtins
import warnings

import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe
from expression_helpers import message, plain_terminal, raised  # noqa: F401

E = bq.Expression
x = E("x")
y = E("y")

UNARY = ["abs", "sqrt", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh",
         "acosh", "atanh", "exp", "ln", "log10", "log2", "ceil", "floor"]


def test_every_unary_operator_of_the_tree_is_spelled_here():
    # A new operator of the tree needs its module function and its method (UNARY), and `neg`.
    assert sorted(UNARY + ["neg"]) == sorted(name.lower() for name in probe.unary_numeric_op_names())


@pytest.mark.parametrize("name", UNARY)
def test_unary_method_equals_function(name):
    assert bq.is_same(getattr(x, name)(), getattr(bq, name)(x))
    debug = probe.expr_debug(getattr(bq, name)(x))
    assert debug.startswith(f"Located {{ inner: OverloadedUnaryNumeric {{ operator: Located {{ inner: {name.capitalize()},")


@pytest.mark.parametrize(
    "method, function",
    [
        (lambda: -x, lambda: bq.neg(x)),
        (lambda: x.bnot(), lambda: bq.bnot(x)),
        (lambda: x.diff(y), lambda: bq.diff(x, y)),
        (lambda: x & y, lambda: bq.band(x, y)),
        (lambda: x | y, lambda: bq.bor(x, y)),
        (lambda: x ^ y, lambda: bq.xor(x, y)),
        (lambda: x.sum(), lambda: bq.sum(x)),
        (lambda: x.sum(None), lambda: bq.sum(x, axis=None)),
        (lambda: x.sum(axis=0), lambda: bq.sum(operand=x, axis=0)),
        (lambda: x.prod(axis=[0, 1]), lambda: bq.prod(x, axis=(0, 1))),
        (lambda: x.min(), lambda: bq.min(x)),
        (lambda: x.max(y), lambda: bq.max(x, y)),
        (lambda: x.max(axis=0), lambda: bq.max(x, axis=0)),
        (lambda: x.map(lambda i: i), lambda: bq.map(lambda i: i, x)),
        (lambda: x.filter(lambda i: i), lambda: bq.filter(lambda i: i, x)),
        (lambda: x.flat_map(lambda i: i), lambda: bq.flat_map(lambda i: i, x)),
        (lambda: x.roll(1), lambda: bq.roll(x, 1)),
        (lambda: x.roll(1, axis=2), lambda: bq.roll(x, 1, axis=2)),
        (lambda: x.rows(), lambda: bq.rows(x)),
        (lambda: x.indices(), lambda: bq.indices(x)),
        (lambda: x.enumerate(), lambda: bq.enumerate(x)),
        (lambda: x.unique(), lambda: bq.unique(x)),
        (lambda: x.ndenumerate(), lambda: bq.ndenumerate(x)),
        (lambda: x.keys(), lambda: bq.keys(x)),
        (lambda: x.values(), lambda: bq.values(x)),
        (lambda: x.items(), lambda: bq.items(x)),
        (lambda: bq.sum(3, lambda i: x[i]), lambda: bq.sum(bq.map(lambda i: x[i], bq.stream(3)))),
        (lambda: bq.prod(3, lambda i: x[i], 7), lambda: bq.prod(bq.map(lambda i: x[i], bq.stream(3)))),
        (lambda: bq.sum(3, lambda i: x[i], axis=1), lambda: bq.sum(bq.map(lambda i: x[i], bq.stream(3)))),
    ],
)
def test_methods_equal_functions(method, function):
    assert bq.is_same(method(), function())


@pytest.mark.parametrize(
    "build, text",
    [
        (lambda: x.sum(axis=[0, 1]), 'Expression("x".sum(0, 1))'),
        (lambda: bq.max(x, 2), 'Expression(max("x", 2))'),
        (lambda: bq.min(x), 'Expression(min("x"))'),
        (lambda: bq.range(5), "Expression(range(5))"),
        (lambda: bq.range(1, 5), "Expression(range(1, 5))"),
        (lambda: bq.range(0, 5, 2), "Expression(range(0, 5, 2))"),
        (lambda: bq.product(1, 2), "Expression(stream((1, 2)))"),
        (lambda: bq.product(), "Expression(stream(()))"),
        (lambda: bq.stream(x), 'Expression(stream("x"))'),
        (lambda: bq.gendict(lambda k: k, [1, 2]), "Expression(gendict(lambda k: k, ([1, 2])))"),
        (lambda: bq.genarray(lambda t, i: t * i, (2, 3)), "Expression(genarray(lambda (t, i): t * i, (2, 3)))"),
        (lambda: bq.genarray(lambda t: t, 4), "Expression(genarray(lambda t: t, (4)))"),
        (lambda: x.len_at(0), 'Expression("x".len_at(0))'),
        (lambda: x.shape(), 'Expression("x".shape())'),
    ],
)
def test_built_trees(build, text):
    assert repr(build()) == text


def test_fold_node_kinds():
    assert probe.expr_debug(x.sum()).startswith("Located { inner: OverloadedNumericFold { operator: Located { inner: Sum, src_span: NoSrcSpan }")
    assert probe.expr_debug(x.prod(axis=0)).startswith("Located { inner: FoldTensorLike { operator: Located { inner: Prod, src_span: NoSrcSpan }")
    assert probe.expr_debug(bq.max(x, y)).startswith("Located { inner: OverloadedBinaryNumeric { operator: Located { inner: Max, src_span: NoSrcSpan }")
    assert probe.expr_debug(bq.keys(x)).startswith("Located { inner: DictOp { operator: Located { inner: Keys, src_span: NoSrcSpan }")
    assert "axis: None" in probe.expr_debug(bq.roll(x, 1)) and "axis: Some(2)" in probe.expr_debug(bq.roll(x, 1, axis=2))


def arity_fix(function):
    return (
        f"Unexpected extra positional arguments to `brevanquist.{function}`.\n\n"
        "Possible fix: call it in one of the following forms:\n"
        f"  - `{function}(expr)`\n  - `{function}(expr, axis=...)`\n  - `{function}(index_set, callable)`"
    )


@pytest.mark.parametrize(
    "call, code, text, notes",
    [
        (lambda: bq.sum(x, 3), "E-TE0604", arity_fix("sum"), None),
        (lambda: bq.prod(x, 3), "E-TE0604", arity_fix("prod"), None),
        (lambda: bq.max(x, object(), axis=0), "E-TE0605",
         "`axis` cannot be specified when calling `brevanquist.max` with two expressions.\n\n"
         "Possible fix: drop `axis=`, or pass a single tensor-like expression instead.", None),
        (lambda: x.max(y, axis=0), "E-TE0605", None, None),
        (lambda: bq.min(), "E-TE0606",
         "`brevanquist.min` takes one or two positional arguments.\n\n"
         "Possible fix: pass a single tensor-like expression or two expressions.", None),
        (lambda: bq.max(x, y, x), "E-TE0606", None, None),
        (lambda: x.max(y, x), "E-TE0606", None, None),
        (lambda: bq.range(), "E-TE0607",
         "`brevanquist.range` takes one, two, or three positional arguments.\n\n"
         "Possible fix: call it in one of the following forms:\n"
         "  - `range(stop)`\n  - `range(start, stop)`\n  - `range(start, stop, step)`", None),
        (lambda: bq.range(1, 2, 3, 4), "E-TE0607", None, None),
        (lambda: bq.range(1, object()), "E-TE0600", None, None),
        (lambda: bq.product(1, object()), "E-TE0600", None, None),
        (lambda: bq.ln(object()), "E-TE0600", None, ["while processing 'expr'"]),
        (lambda: bq.band(x, object()), "E-TE0600", None, ["while processing 'rhs'"]),
        (lambda: x.diff(object()), "E-TE0600", None, ["while processing 'rhs'"]),
        (lambda: x.sum(axis=-1), "E-TE0603",
         "An `axis` must be a non-negative integer or a tuple/list of non-negative integers, but got `-1`.",
         ["while processing 'axis'"]),
        (lambda: bq.sum(x, axis="0"), "E-TE0603", None, ["while processing 'axis'"]),
        (lambda: bq.sum(3, lambda i: x[i], axis=1.0), "E-TE0603", None, ["while processing 'axis'"]),
        (lambda: bq.map(3, object()), "E-TE0609", "Expected a callable object, but got `int`.",
         ["while processing 'func'"]),
        (lambda: x.map(3), "E-TE0609", None, ["while processing 'func'"]),
        (lambda: bq.filter(3, x), "E-TE0609", None, ["while processing 'predicate'"]),
        (lambda: bq.gendict(3, object()), "E-TE0609", None, ["while processing 'func'"]),
        (lambda: bq.gendict(lambda: 0, x), "E-TE0602", None, None),
        (lambda: x.map(lambda: 0), "E-TE0602", None, None),
        (lambda: bq.roll(x, object()), "E-TE0600", None, None),
    ],
)
def test_argument_errors(call, code, text, notes):
    exc = raised(call)
    assert type(exc) is builtins.TypeError
    assert exc.error_code == code
    if text is not None:
        assert message(exc).startswith(text)
    assert getattr(exc, "__notes__", None) == notes


@pytest.mark.parametrize(
    "call, kind, notes",
    [
        (lambda: x.roll(1, axis=-1), OverflowError, ["while processing 'axis'"]),
        (lambda: bq.roll(x, 1, axis=-1), OverflowError, ["while processing 'axis'"]),
        (lambda: x.len_at(-1), OverflowError, ["while processing 'axis'"]),
        (lambda: x.len_at(2**64), OverflowError, ["while processing 'axis'"]),
        (lambda: x.len_at(1.5), builtins.TypeError, ["while processing 'axis'"]),
        (lambda: x.with_latex(3), builtins.TypeError, ["while processing 'latex'"]),
        (lambda: x.shape(latex=3), builtins.TypeError, ["while processing 'latex'"]),
        (lambda: bq.count(x), builtins.TypeError, ["while processing 'category_label'"]),
        (lambda: bq.genarray(lambda i: i, "ab"), builtins.TypeError, ["while processing 'shape'"]),
        (lambda: x.roll(1, 0), builtins.TypeError, None),
        (lambda: bq.roll(x, 1, 0), builtins.TypeError, None),
        (lambda: x.len_at(0, "N"), builtins.TypeError, None),
        (lambda: bq.ln(x, y), builtins.TypeError, None),
        (lambda: bq.range(stop=5), builtins.TypeError, None),
        (lambda: bq.sum(), builtins.TypeError, None),
        (lambda: E(), builtins.TypeError, None),
    ],
)
def test_other_argument_errors(call, kind, notes):
    exc = raised(call)
    assert type(exc) is kind and not hasattr(exc, "error_code")
    assert getattr(exc, "__notes__", None) == notes


def test_count_names_the_class():
    exc = raised(bq.count, 3)
    assert str(exc) == "'int' object is not an instance of 'CategoryLabel'"


def test_shape_error_texts():
    assert str(raised(bq.genarray, lambda i: i, "ab")) == "Can't extract `str` to `Vec`"
    assert str(raised(bq.genarray, lambda i: i, -1)) == "'int' object is not a sequence"
    assert raised(bq.genarray, lambda i: i, [object()]).error_code == "E-TE0600"


def test_set_is_deprecated():
    with pytest.warns(DeprecationWarning, match="^brevanquist.set is deprecated, use brevanquist.stream instead$"):
        e = bq.set(x)
    assert bq.is_same(e, bq.stream(x))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert isinstance(raised(bq.set, x), DeprecationWarning)
        assert raised(bq.set, object()).error_code == "E-TE0600"  # no warning before the conversion


def test_latex_members():
    assert x.custom_latex is None
    named = x.with_latex(r"\alpha_{i}")
    assert named.custom_latex == r"\alpha_{i}" and x.custom_latex is None
    assert named.with_latex(None).custom_latex is None
    assert repr(named) == repr(x) and probe.expr_span(named) == probe.expr_span(x)
    assert (x == 1).with_latex("C").custom_latex == "C"  # a comparison keeps it in its record
    assert x.len_at(0, latex="N").custom_latex == "N" and x.len_at(0).custom_latex is None
    assert x.shape("S").custom_latex == "S"
    assert "inner: LenAt" in probe.expr_debug(x.len_at(3)) or "len_at" in repr(x.len_at(3))
    with pytest.raises(AttributeError):
        x.custom_latex = "x"


def test_callable_conversion_order():
    calls = []
    bq.gendict(lambda k: calls.append("func") or k, E(calls.append("keys") or 1))
    assert calls == ["keys", "func"]
    seen = []

    def predicate(i):
        seen.append(i)
        return i

    assert isinstance(raised(x.map, lambda i: 1 / 0), ZeroDivisionError)
    x.filter(predicate)
    assert len(seen) == 1 and type(seen[0]) is E
