"""The item classes DecisionVar, Placeholder, NamedExpr and CategoryLabel: what their objects
show (getters, reprs), what they refuse, and how they enter expressions."""

import inspect

import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe
from expression_helpers import message, plain_terminal, raised  # noqa: F401

D = bq.DataType


@pytest.fixture
def p():
    if not hasattr(bq, "Problem"):
        pytest.skip("items are declared through Problem, which is not part of this build yet")
    return bq.Problem("p")


def test_reprs(p):
    N = p.Placeholder("N", dtype=D.NATURAL)
    L = p.CategoryLabel("L")
    cases = [
        (p.BinaryVar("x"), 'DecisionVariable(name="x", kind=BINARY, shape=, lower_bound=0, upper_bound=1, )'),
        (
            p.IntegerVar("y", shape=(N, 3), lower_bound=-1, upper_bound=N, latex="y_i", description="d"),
            'DecisionVariable(name="y", kind=INTEGER, shape=N, 3, lower_bound=-1, upper_bound=N, '
            'latex="y_i", description="d", )',
        ),
        (p.Placeholder("a", dtype=D.FLOAT), 'Placeholder(name="a", ndim=0, dtype=Scalar(Float), jagged=false, )'),
        (N, 'Placeholder(name="N", ndim=0, dtype=Scalar(Natural), jagged=false, )'),
        (p.Placeholder("W", dtype=D.INTEGER, ndim=2), 'Placeholder(name="W", ndim=2, dtype=Scalar(Integer), jagged=false, )'),
        (
            p.Placeholder("S", dtype=D.BINARY, shape=(N, None), latex='s"\\'),
            'Placeholder(name="S", ndim=2, shape=[N, :], dtype=Scalar(Binary), jagged=false, latex="s\\"\\\\", )',
        ),
        (p.Placeholder("J", dtype=D.FLOAT, ndim=2, jagged=True), 'Placeholder(name="J", ndim=2, dtype=Scalar(Float), jagged=true, )'),
        (L, 'CategoryLabel(name="L")'),
        (p.CategoryLabel('say "hi"', description="ignored"), 'CategoryLabel(name="say \\"hi\\"")'),
        (p.NamedExpr("n", N + 1), 'NamedExpr(name="n", definition=N + 1)'),
        (p.NamedExpr("m", N * 2, save_in_ommx=True), 'NamedExpr(name="m", definition=N * 2, save_in_ommx=true)'),
    ]
    for item, text in cases:
        assert repr(item) == text


@pytest.mark.parametrize("kind", ["DecisionVar", "Placeholder", "NamedExpr", "CategoryLabel"])
def test_no_truth_value(p, kind):
    N = p.Placeholder("N", dtype=D.NATURAL)
    item = {
        "DecisionVar": lambda: p.BinaryVar("x"),
        "Placeholder": lambda: N,
        "NamedExpr": lambda: p.NamedExpr("n", N + 1),
        "CategoryLabel": lambda: p.CategoryLabel("L"),
    }[kind]()
    for truth_test in (bool, lambda o: not o, lambda o: 1 if o else 0):
        error = raised(truth_test, item)
        assert type(error) is TypeError and error.error_code == "E-TE0611"
        assert message(error).startswith(f"A `{kind}` has no truth value, so it cannot be used with Python `if`")


def test_labels_iterate_as_empty_and_other_items_refuse_iteration(p):
    L = p.CategoryLabel("L")
    assert list(L) == []
    it = iter(L)
    assert it is not L and type(it) is bq.CategoryLabel and repr(it) == 'CategoryLabel(name="L")'
    error = raised(next, it)
    assert type(error) is StopIteration and error.error_code == "E-SE0011"
    assert "The category label `L` supports comprehension syntax only inside the decorator API." in str(error)
    for _ in L:
        pytest.fail("a label has no elements at runtime")

    N = p.Placeholder("N", dtype=D.NATURAL)
    for item in (p.BinaryVar("x"), N, p.NamedExpr("n", N + 1)):
        for iterate in (list, tuple, sum, lambda o: 1 in o, lambda o: [*o]):
            error = raised(iterate, item)
            assert type(error) is SyntaxError and error.error_code == "E-SE0000"


def test_decision_variable_getters(p):
    N = p.Placeholder("N", dtype=D.NATURAL)
    x = p.BinaryVar("x")
    assert (x.name, x.ndim, x.shape, x.description, x.custom_latex) == ("x", 0, (), None, None)
    assert x.kind is bq.DecisionVarKind.BINARY and x.kind is x.kind
    assert (repr(x.lower_bound), repr(x.upper_bound)) == ("Expression(0)", "Expression(1)")
    assert x.lower_bound is not x.lower_bound  # a new object every time
    y = p.ContinuousVar("y", shape=(N, 2), lower_bound=0, upper_bound=N, latex="", description="")
    assert y.ndim == 2 and [repr(e) for e in y.shape] == ["Expression(N)", "Expression(2)"]
    assert y.kind is bq.DecisionVarKind.CONTINUOUS
    assert (y.custom_latex, y.description) == ("", "")
    assert repr(y.upper_bound) == "Expression(N)"
    for name in ("name", "kind", "shape", "lower_bound"):
        with pytest.raises(AttributeError):
            setattr(x, name, 1)


def test_placeholder_getters(p):
    N = p.Placeholder("N", dtype=D.NATURAL, description="size", latex="n")
    assert (N.name, N.ndim, N.shape, N.shape_spec, N.jagged) == ("N", 0, (), None, False)
    assert N.dtype is D.NATURAL and (N.description, N.custom_latex) == ("size", "n")
    W = p.Placeholder("W", dtype=D.FLOAT, ndim=2)
    assert W.shape_spec is None
    assert [repr(e) for e in W.shape] == ["Expression(W.len_at(0))", "Expression(W.len_at(1))"]
    J = p.Placeholder("J", dtype=D.FLOAT, ndim=2, jagged=True)
    assert J.jagged is True
    first, second = J.shape
    assert repr(first) == "Expression(J.len_at(0))" and second is None
    S = p.Placeholder("S", dtype=D.INTEGER, shape=(N, None))
    for spec in (S.shape, S.shape_spec):
        assert repr(spec[0]) == "Expression(N)" and spec[1] is None
    assert S.shape[0] is not S.shape[0]


def test_named_expression_getters(p):
    N = p.Placeholder("N", dtype=D.NATURAL)
    line = inspect.currentframe().f_lineno + 1
    n = p.NamedExpr("n", N * N + 1)
    assert (n.name, n.description, n.custom_latex, n.save_in_ommx) == ("n", None, None, False)
    definition = n.definition
    assert repr(definition) == "Expression(N * N + 1)" and definition is not n.definition
    assert probe.expr_span(definition)[1] == line  # the definition's own span, not a reference


def test_category_label_methods(p):
    L = p.CategoryLabel("L", description="the labels")
    assert (L.name(), L.description(), L.custom_latex()) == ("L", "the labels", None)
    assert L.count.__text_signature__ == "($self)"
    assert L.count.__doc__.startswith("Get the count/size of this category label as an expression.\n")
    assert repr(L.count()) == repr(bq.count(L)) == "Expression(L.count())"
    error = raised(bq.count, 3)
    assert type(error) is TypeError and str(error) == "'int' object is not an instance of 'CategoryLabel'"
    assert error.__notes__ == ["while processing 'category_label'"]


STREAM_METHODS = [
    "sum", "prod", "map", "filter", "flat_map", "roll", "rows", "unique", "indices", "enumerate",
    "ndenumerate", "keys", "values", "items",
]


@pytest.mark.parametrize("cls", ["DecisionVar", "NamedExpr", "Placeholder"])
def test_item_stream_methods_read_as_the_expression_methods(cls):
    """Same text signatures and docstrings as `Expression`: `filter` takes a `predicate`."""
    item = getattr(bq, cls)
    for name in STREAM_METHODS:
        mine, theirs = getattr(item, name), getattr(bq.Expression, name)
        assert (mine.__text_signature__, mine.__doc__) == (theirs.__text_signature__, theirs.__doc__), name
    assert item.filter.__text_signature__ == "($self, predicate)"


def test_category_label_method_signatures():
    """Category labels take `func` for all three stream methods, and only `count` has help text."""
    L = bq.CategoryLabel
    signatures = {
        "name": "($self)", "description": "($self)", "custom_latex": "($self)", "count": "($self)",
        "map": "($self, func)", "filter": "($self, func)", "flat_map": "($self, func)",
        "bnot": "($self)", "diff": "($self, rhs)",
    }
    for name, signature in signatures.items():
        method = getattr(L, name)
        assert method.__text_signature__ == signature, name
        assert bool(method.__doc__) == (name == "count"), name


def test_items_in_operators_and_methods(p):
    N = p.Placeholder("N", dtype=D.NATURAL)
    W = p.Placeholder("W", dtype=D.FLOAT, ndim=2)
    x = p.BinaryVar("x", shape=(N,))
    n = p.NamedExpr("n", N + 1)
    L = p.CategoryLabel("L")
    cases = [
        (lambda: x + 1, "x + 1"),
        (lambda: 2 - x, "2 - x"),
        (lambda: 2 / x, "2 / x"),
        (lambda: x % N, "x % N"),
        (lambda: pow(x, 2, 3), "x ** 2 % 3"),
        (lambda: pow(2, n, 3), "2 ** n % 3"),
        (lambda: -W, "- W"),
        (lambda: 1 <= x, "x >= 1"),
        (lambda: n == N, "n == N"),
        (lambda: L != "a", 'L != "a"'),
        (lambda: 3 < L, "L > 3"),
        (lambda: n & 1, "n && 1"),
        (lambda: True | N, "1 || N"),
        (lambda: 1 ^ L, "1 ^ L"),
        (lambda: L & n, "L && n"),
        (lambda: x[0], "x[0]"),
        (lambda: W[0, N], "W[0, N]"),
        (lambda: W[(0, N)], "W[0, N]"),
        (lambda: n[:], "n[:]"),
        (lambda: x.sum(), "sum(x)"),
        (lambda: W.sum(axis=[0, 1]), "W.sum(0, 1)"),
        (lambda: x.max(), "max(x)"),
        (lambda: x.min(N), "min(x, N)"),
        (lambda: N.map(lambda i: W[i, i]), "N.map(lambda i: W[i, i])"),
        (lambda: L.filter(func=lambda l: l == "a"), 'L.filter(lambda l: l == "a")'),
        (lambda: W.rows(), "W.rows()"),
        (lambda: W.len_at(1), "W.len_at(1)"),
        (lambda: n.bnot(), "! n"),
        (lambda: L.diff(rhs=L), "diff(L, L)"),
        (lambda: x.abs(), "x.abs()"),
        (lambda: W.roll(1, axis=0), "W.roll(1, axis=0)"),
        (lambda: bq.Expression([x, N, n, L]), "[x, N, n, L]"),
        (lambda: bq.sum(x), "sum(x)"),
    ]
    for build, text in cases:
        result = build()
        assert type(result) is bq.Expression and repr(result) == f"Expression({text})"


def test_what_items_refuse_as_operands(p):
    N = p.Placeholder("N", dtype=D.NATURAL)
    x = p.BinaryVar("x")
    L = p.CategoryLabel("L")
    # A comparison never answers NotImplemented; ** raises instead of deferring.
    for build in (lambda: x == None, lambda: N < object(), lambda: L == None, lambda: x ** None,
                  lambda: pow(N, 2, object())):
        error = raised(build)
        assert type(error) is TypeError and error.error_code == "E-TE0600"
    # The other operators defer, so the interpreter reports the operand types.
    for build in (lambda: x + None, lambda: object() * N, lambda: L & None):
        error = raised(build)
        assert type(error) is TypeError and "unsupported operand type" in str(error)
    # DecisionVar has no logical operators and no bnot/diff; labels have no arithmetic.
    for build in (lambda: x & 1, lambda: 1 | x, lambda: L + 1, lambda: x // 2, lambda: N @ N, lambda: N << 1,
                  lambda: abs(x), lambda: +N, lambda: -L):
        text = str(raised(build))
        assert "bad operand type" in text or "unsupported operand type" in text
    assert not hasattr(x, "bnot") and not hasattr(x, "diff") and not hasattr(L, "sum")
    for item in (x, N, L):
        with pytest.raises(TypeError, match="unhashable"):
            hash(item)
    error = raised(N.len_at, -1)
    assert type(error) is OverflowError and error.__notes__ == ["while processing 'axis'"]
    assert repr(N.len_at(5)) == "Expression(N.len_at(5))"  # checked only when typed
    error = raised(L.map, 3)
    assert error.error_code == "E-TE0609" and error.__notes__ == ["while processing 'func'"]
    error = raised(x.__getitem__, "i")
    assert type(error) is TypeError and str(error) == "Can't extract `str` to `Vec`"


def test_operands_carry_the_declaration_span_and_conversions_the_call_site(p):
    decl = inspect.currentframe().f_lineno + 1
    x = p.BinaryVar("x")
    use = inspect.currentframe().f_lineno + 1
    e = x + 1
    assert probe.expr_span(e)[1] == use
    assert f"line: {decl}," in probe.expr_debug(e)
    converted = bq.Expression(x) + 1  # converted as an argument: located at that call
    assert f"line: {decl}," not in probe.expr_debug(converted)


def test_scalar_natural_placeholders_carry_the_natural_set_style(p):
    natural = p.Placeholder("N", dtype=D.NATURAL)
    integer = p.Placeholder("I", dtype=D.INTEGER)
    vector = p.Placeholder("V", dtype=D.NATURAL, ndim=1)
    styled = [item for item in (natural, integer, vector) if "kind: Natural" in probe.expr_debug(-item)]
    assert styled == [natural]


def test_is_same_for_items(p):
    N = p.Placeholder("N", dtype=D.NATURAL, description="one text")
    x = p.BinaryVar("x")
    q = bq.Problem("q")
    N2 = q.Placeholder("N", dtype=D.NATURAL, description="another text", latex="n")
    x2 = q.BinaryVar("x", description="documented")
    M = q.Placeholder("M", dtype=D.NATURAL)
    V = q.Placeholder("V", dtype=D.NATURAL, ndim=1)
    W = bq.Problem("r").Placeholder("V", dtype=D.NATURAL, ndim=2)
    y = q.IntegerVar("y", lower_bound=0, upper_bound=1)
    cases = [
        (N, N2, True),  # documentation and spans take no part
        (x, x2, True),
        (N, M, False),
        (V, W, False),  # ndim differs
        (x, y, False),
        (x, bq.Expression(x), True),  # compared as the expressions they convert to
        ([x, N], [x2, N2], True),  # lists are expressions too
        ([x, N], (x2, N2), False),  # a list is not a tuple
        (iter([x, N]), (v for v in (x2, N2)), True),  # iterables are compared pairwise
        (iter([x, N]), iter([x2, M]), False),
    ]
    for src, dst, same in cases:
        assert bq.is_same(src, dst) is same
    error = raised(bq.is_same, N, bq.ConstraintDetectionConfig())
    assert type(error) is TypeError and error.error_code == "E-TE0613"
    assert "`Placeholder`" in message(error) and "`ConstraintDetectionConfig`" in message(error)


def test_is_same_for_problems_and_constraints():
    if not hasattr(bq, "Problem"):
        pytest.skip("Problem is not part of this build yet")

    def build(name="p", label_text=None, placeholder_text=None, description=None):
        p = bq.Problem(name, description=description)
        N = p.Placeholder("N", dtype=D.NATURAL, description=placeholder_text)
        p.CategoryLabel("L", description=label_text)
        x = p.BinaryVar("x", shape=(N,))
        p += x.sum()
        p += p.Constraint("c", x.sum() <= N)
        return p

    p = build()
    cases = [
        (build(), True),
        (build(placeholder_text="documented"), True),  # an item's documentation takes no part
        (build(label_text="documented"), False),  # a label is compared whole
        (build(description="d"), False),
        (build(name="q"), False),
    ]
    for other, same in cases:
        assert bq.is_same(p, other) is same
    q = bq.Problem("p")
    x = q.BinaryVar("x")
    c = q.Constraint("c", x <= 1)
    assert bq.is_same(c, q.Constraint("c", x <= 1)) is True
    assert bq.is_same(c, q.Constraint("c", x <= 1, description="d")) is False
    assert bq.is_same(c, q.Constraint("c", x >= 1)) is False
    error = raised(bq.is_same, p, q.Placeholder("a", dtype=D.FLOAT))
    assert type(error) is TypeError and error.error_code == "E-TE0613"
    assert "`Problem`" in message(error) and "`Placeholder`" in message(error)
