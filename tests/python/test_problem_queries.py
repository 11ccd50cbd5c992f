"""The queries of `Problem` (`infer`, `type_of`, `used_placeholders`, `get_problem_schema`) and
the `Namespace` class."""

import pytest

from brevanquist import _brevanquist as ext
from expression_helpers import message, plain_terminal, raised  # noqa: F401  (autouse fixture)

E = ext.Expression


@pytest.fixture
def p():
    return ext.Problem("p")


def test_infer(p):
    assert str(p.infer(1)) == "binary" and str(p.infer(2)) == "natural"
    error = raised(p.infer, object())
    assert error.error_code == "E-TE0600" and "while processing 'expr'" in error.__notes__
    x = p.BinaryVar("x")
    error = raised(p.infer, E(x) + "a")
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")


def test_type_of(p):
    p.Float("a", ndim=1)
    p.BinaryVar("x")
    p.CategoryLabel("L")
    assert p.type_of("L") is None
    assert str(p.type_of("x")) == "binary!"
    assert isinstance(p.type_of("a"), ext.Type)
    error = raised(p.type_of, "nope")
    assert type(error) is ext.ModelingError and error.error_code == "E-MD0100"
    assert "x" in message(error) and "a" in message(error) and "L" in message(error)
    assert "while processing 'name'" in raised(p.type_of, 3).__notes__


def test_used_placeholders(p):
    a, b, unused = p.Float("A"), p.Float("B"), p.Float("C")
    n = p.Natural("N")
    p.NamedExpr("s", E(b) * 2)
    x = p.ContinuousVar("x", shape=(n,), lower_bound=0, upper_bound=1)
    p.objective = E(p.named_exprs["s"]) + E(b)
    p += p.Constraint("c", E(a) >= 0)
    assert [q.name for q in p.used_placeholders] == ["A", "B"]
    p += p.Constraint("d", ext.sum(x) <= 1)  # N only occurs in the shape of x
    assert [q.name for q in p.used_placeholders] == ["A", "B", "N"]
    assert unused.name not in [q.name for q in p.used_placeholders]


def test_get_problem_schema_is_not_available(p):
    error = raised(p.get_problem_schema)
    assert type(error) is NotImplementedError
    assert str(error) == "not yet implemented: FIXME: Implement after alpha release"


def test_namespace_starts_empty():
    ns = ext.Namespace()
    error = raised(ns.type_of, "x")
    assert type(error) is ext.ModelingError and error.error_code == "E-MD0100"
    assert type(raised(ext.Namespace, 1)) is TypeError


def test_namespace_items(p):
    ns = ext.Namespace()
    label = p.CategoryLabel("C")
    a = p.Float("a")
    x = p.BinaryVar("x")
    ns.add_category_label(label)
    ns.add_placeholder(a)
    ns.add_decision_var(x)
    assert ns.type_of("C") is None
    assert isinstance(ns.type_of("a"), ext.Type) and str(ns.type_of("x")) == "binary!"
    error = raised(ns.add_placeholder, a)
    assert type(error) is ext.ModelingError and error.error_code == "E-MD0101"
    assert "while processing 'placeholder'" in raised(ns.add_placeholder, x).__notes__
    assert "while processing 'var'" in raised(ns.add_decision_var, a).__notes__
    assert "while processing 'label'" in raised(ns.add_category_label, a).__notes__


def test_namespace_infer_takes_expressions_only(p):
    ns = ext.Namespace()
    n = ns.Placeholder("N", dtype=ext.DataType.NATURAL)
    assert str(ns.infer(E(n) + 1)) == "natural"
    for value in (n, 1):
        error = raised(ns.infer, value)
        assert type(error) is TypeError and "while processing 'expr'" in error.__notes__


def test_namespace_placeholder(p):
    ns = ext.Namespace()
    n = ns.Placeholder("N", dtype=ext.DataType.NATURAL)
    a = ns.Placeholder("a", dtype=float, shape=[n, None])
    assert "ndim=2" in repr(a)
    assert type(raised(ns.Placeholder, "b")) is TypeError  # dtype is required
    assert raised(ns.Placeholder, "N", dtype=int).error_code == "E-MD0101"
    assert raised(ns.Placeholder, "c", dtype=float, ndim=1, shape=[2, 3]).error_code == "E-MD0000"


def test_namespace_copies_are_independent(p):
    p.Float("a")
    ns = p.namespace()
    same = ext.Namespace.from_problem(p)
    p.Float("b")
    for copy in (ns, same):
        assert isinstance(copy.type_of("a"), ext.Type)
        assert raised(copy.type_of, "b").error_code == "E-MD0100"
    ns.Placeholder("c", dtype=float)
    assert "c" not in p.placeholders
    error = raised(ext.Namespace.from_problem, 1)
    assert type(error) is TypeError and "while processing 'problem'" in error.__notes__
