"""Published texts of the Expression methods and module functions, and the shapes genarray
accepts from declared items."""

import pytest

from brevanquist import _brevanquist as bq

E = bq.Expression
SCALAR_NOTE = ("Note that `expr` must be a scalar. Also, evaluating models where this "
               "operation is performed on decision variables is currently unsupported.")


@pytest.mark.parametrize("cls", [bq.Expression, bq.DecisionVar, bq.NamedExpr, bq.Placeholder])
@pytest.mark.parametrize(
    "method, doc",
    [
        ("exp", "Returns an expression representing the application of the exponential "
                "function on the given expression.\n\n" + SCALAR_NOTE),
        ("ln", "Returns an expression representing the natural logarithm of the given "
               "expression.\n\n" + SCALAR_NOTE),
        ("floor", ""),
        # min and max publish only their signature head.
        ("min", ""),
        ("max", ""),
    ],
)
def test_method_docstrings(cls, method, doc):
    assert (getattr(cls, method).__doc__ or "") == doc


@pytest.mark.parametrize(
    "method, signature",
    [("min", "($self, *args, axis=None)"), ("max", "($self, *args, axis=None)"),
     ("_repr_latex_", "($self)")],
)
def test_method_text_signatures(method, signature):
    assert getattr(E, method).__text_signature__ == signature


@pytest.fixture
def items():
    p = bq.Problem("p")
    n = p.Placeholder("N", dtype=bq.DataType.NATURAL)
    x = p.BinaryVar("x", shape=(3,))
    d = p.NamedExpr("d", n + 1)
    return n, x, d


@pytest.mark.parametrize("which", [0, 1, 2])
def test_genarray_takes_one_declared_item_as_one_dimension(items, which):
    item = items[which]
    single = bq.genarray(lambda i: i, item)
    assert repr(single) == f"Expression(genarray(lambda i: i, ({item.name})))"
    assert bq.is_same(single, bq.genarray(lambda i: i, (item,)))


def test_genarray_shape_errors_keep_the_note():
    with pytest.raises(TypeError) as info:
        bq.genarray(lambda i: i, "ab")
    assert info.value.__notes__ == ["while processing 'shape'"]
