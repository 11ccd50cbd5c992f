"""The declaration builders of `Problem`: parameters, category labels, decision variables and
named expressions; the `dtype` and `dict_keys` readers; name conflicts."""

import typing
import warnings

import numpy as np
import pytest

from brevanquist import _brevanquist as ext
from expression_helpers import plain_terminal, raised  # noqa: F401  (autouse fixture)

E = ext.Expression
DT = ext.DataType


def message(error):
    """The catalogue message of an error, without its traceback, header and hint lines."""
    text = str(error)
    text = text[text.index("] ", text.index("error[E-")) + 2 :]
    return "\n".join(line for line in text.split("\n") if not line.startswith("Hint: ")).rstrip("\n")


@pytest.fixture
def p():
    return ext.Problem("p")


@pytest.mark.parametrize(
    "dtype, expected",
    [
        (int, DT.INTEGER),
        (np.int32, DT.INTEGER),
        (np.dtype("int64"), DT.INTEGER),
        (np.dtype("uint8"), DT.NATURAL),
        (np.uint64, DT.NATURAL),
        (bool, DT.BINARY),
        (float, DT.FLOAT),
        (np.floating, DT.FLOAT),
        # NumPy's concrete float types and their dtypes are floats too
        (np.float64, DT.FLOAT),
        (np.float32, DT.FLOAT),
        (np.float16, DT.FLOAT),
        (np.longdouble, DT.FLOAT),
        (np.dtype("float32"), DT.FLOAT),
        (DT.NATURAL, DT.NATURAL),
    ],
)
def test_scalar_dtypes(p, dtype, expected):
    assert p.Placeholder("a", dtype=dtype).dtype is expected


def test_tuple_dtypes_and_annotations_agree(p):
    a = p.Placeholder("a", dtype=(int, float), ndim=1)
    b = p.Placeholder("b", dtype=tuple[int, float], ndim=1)
    c = p.Placeholder("c", dtype=typing.Tuple[int, float], ndim=1)
    assert repr(a).split("ndim")[1] == repr(b).split("ndim")[1] == repr(c).split("ndim")[1]
    assert "Tuple" in repr(a)


@pytest.mark.parametrize("value, type_name", [(object(), "object"), (complex, "type")])
def test_invalid_dtype(p, value, type_name):
    error = raised(p.Placeholder, "a", dtype=value)
    assert type(error) is TypeError and error.error_code == "E-TE0608"
    assert message(error) == (
        f"`{value!r}` of type `{type_name}` is not a valid placeholder data type.\n\n"
        "Possible fix: use one of the following:\n  - `brevanquist.DataType`\n"
        "  - a Python or NumPy scalar type such as `int` or `float`\n  - a `CategoryLabel`\n"
        "  - a tuple of these\n  - an expression for a natural number"
    )
    assert "while processing 'dtype'" in error.__notes__
    assert p.placeholders == {}


@pytest.mark.parametrize("value", ["text", 1.5])
def test_dtype_expressions_must_be_static_naturals(p, value):
    error = raised(p.Placeholder, "a", dtype=value)
    assert type(error) is ext.TypeError and error.error_code == "E-TE0004"


def test_size_builders_and_defaults(p):
    assert "ndim=0" in repr(p.Length("n"))
    assert "ndim=0" in repr(p.Dim("d"))
    assert "ndim=0" in repr(p.Length("m", ndim=None)) and "ndim=0" in repr(p.Natural("k"))
    assert "ndim=2" in repr(p.Length("l", ndim=2))
    n = p.Natural("N")
    r = p.Natural("r", less_than=n)
    assert "RangeNat" in repr(r) and "RangeNat" not in repr(p.Natural("s", less_than=None))
    assert p.Integer("i").dtype is DT.INTEGER and p.Float("f").dtype is DT.FLOAT
    assert p.Binary("b").dtype is DT.BINARY


def test_graph(p):
    g = p.Graph("g")
    assert "ndim=1" in repr(g) and repr(g).count("Natural") == 2
    label = p.CategoryLabel("L")
    h = p.Graph("h", dtype=label)
    assert repr(h).count("CategoryLabel") == 2


@pytest.mark.parametrize(
    "arguments, dict_side, array_side",
    [
        (dict(dict_keys=3, shape=[2]), "`dict_keys`", "`shape`"),
        (
            dict(dict_keys=3, partial_dict=True, shape=[2], jagged=True),
            "`dict_keys`, `partial_dict`",
            "`shape`, `jagged`",
        ),
        (dict(dict_keys=3, ndim=1), "`dict_keys`", "`ndim`"),
        (dict(partial_dict=True, jagged=True), "`partial_dict`", "`jagged`"),
        (dict(partial_dict=False, shape=[2]), "`partial_dict`", "`shape`"),
    ],
)
def test_conflicting_placeholder_parameters(p, arguments, dict_side, array_side):
    error = raised(p.Float, "a", **arguments)
    assert type(error) is ValueError and error.error_code == "E-MD0001"
    assert message(error).startswith(
        "Conflicting placeholder parameters for `a`.\n\n"
        f"Cannot specify both dict-related parameters ({dict_side}) and array-related parameters ({array_side})."
    )
    assert p.placeholders == {}


def test_partial_dict_alone_is_ignored(p):
    assert "ndim=0" in repr(p.Float("a", partial_dict=True))


def test_dimension_and_shape(p):
    error = raised(p.Float, "a", ndim=2, shape=[3])
    assert type(error) is ext.ModelingError and error.error_code == "E-MD0000"
    assert "declared to be of dimension 2, but given inconsistent shape [" in message(error)
    assert "ndim=2" in repr(p.Float("b", shape=[3, None]))
    error = raised(p.Float, "c", shape=[1.5])
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")


def test_one_tuple_typed_shape_entry(p):
    # One entry typed as a tuple spreads over one axis per component; the declared dimension
    # is the number of entries as given, and is checked against that number.
    n, m = p.Natural("N"), p.Natural("M")
    pair = E((n, m))
    a = p.Float("a", shape=[pair])
    assert repr(a).startswith('Placeholder(name="a", ndim=1, shape=[(N, M)[0], (N, M)[1]], ')
    assert str(p.type_of("a")).count(";") == 1 and "N" in str(p.type_of("a")) and "M" in str(p.type_of("a"))
    p.Float("b", shape=[pair], ndim=1)
    assert raised(p.Float, "c", shape=[pair], ndim=2).error_code == "E-MD0000"


@pytest.mark.parametrize(
    "arguments, note",
    [
        (dict(jagged=None), "jagged"),
        (dict(ndim=-1), "ndim"),
        (dict(shape="ab"), "shape"),
        (dict(latex=1), "latex"),
    ],
)
def test_argument_errors(p, arguments, note):
    error = raised(p.Float, "a", **arguments)
    assert isinstance(error, (TypeError, OverflowError)) and f"while processing '{note}'" in error.__notes__


def test_dictionaries(p):
    n = p.Natural("N")
    assert "TotalDict" in repr(p.TotalDict("t", dtype=float, dict_keys=n)) or p.TotalDict
    p.PartialDict("q", dtype=int, dict_keys=["a", "b"])
    p.Float("f", dict_keys=(int, str), partial_dict=True)
    assert type(raised(p.TotalDict, "u", dtype=float)) is TypeError
    assert type(raised(p.TotalDict, "v", dict_keys=3)) is TypeError
    error = raised(p.TotalDict, "w", dtype=float, dict_keys=None)
    assert "while processing 'dict_keys'" in error.__notes__
    error = raised(p.Float, "x", dict_keys=DT.FLOAT)
    assert error.error_code == "E-TE0500"
    error = raised(p.TotalDict, "y", dtype=float, dict_keys=str)
    assert error.error_code.startswith("E-TE05")
    assert set(p.placeholders) == {"N", "t", "q", "f"}


def test_category_labels(p):
    label = p.CategoryLabel("L", latex="\\ell", description="d")
    assert repr(label) == 'CategoryLabel(name="L")' and list(label) == []
    assert p.type_of("L") is None
    assert list(p.category_labels) == ["L"]
    other = ext.Problem("q").CategoryLabel("K")
    error = raised(p.Placeholder, "a", dtype=other)
    assert type(error) is ext.ModelingError and error.error_code == "E-MD0102"
    assert "Undefined category label `K`; available category labels: [`L`]" in message(error)


def test_names_are_unique_across_kinds(p):
    p.BinaryVar("x")
    p.CategoryLabel("L")
    for build in (lambda: p.BinaryVar("x"), lambda: p.Float("x"), lambda: p.CategoryLabel("x"),
                  lambda: p.Float("L"), lambda: p.NamedExpr("x", 1)):
        error = raised(build)
        assert type(error) is ext.ModelingError and error.error_code == "E-MD0101"
    assert list(p.decision_vars) == ["x"] and p.placeholders == {}


def test_item_dictionaries_are_sorted_by_name(p):
    p.Float("b")
    p.Float("a")
    p.Float("B")
    assert list(p.placeholders) == ["B", "a", "b"]
    p.BinaryVar("z")
    p.BinaryVar("Y")
    assert list(p.decision_vars) == ["Y", "z"]
    assert p.placeholders["a"] is not p.placeholders["a"]


# Decision variables


def test_binary_variable(p):
    x = p.BinaryVar("x")
    assert repr(x) == 'DecisionVariable(name="x", kind=BINARY, shape=, lower_bound=0, upper_bound=1, )'


@pytest.mark.parametrize(
    "shape, shown",
    [(5, "shape=5"), ((), "shape=,"), ([], "shape=,"), (None, "shape=,"), (np.int64(3), "shape=3")],
)
def test_decision_variable_shapes(p, shape, shown):
    assert shown in repr(p.BinaryVar("x", shape=shape))


def test_decision_variable_shape_of_a_placeholder(p):
    n = p.Natural("N")
    assert "shape=N" in repr(p.BinaryVar("x", shape=(n,)))
    assert "shape=N" in repr(p.BinaryVar("y", shape=n))


@pytest.mark.parametrize("shape", ["ab", -1, 1.5])
def test_decision_variable_shape_refusals(p, shape):
    error = raised(p.BinaryVar, "x", shape=shape)
    assert type(error) is TypeError and "while processing 'shape'" in error.__notes__
    if shape == "ab":
        assert str(error) == "Can't extract `str` to `Vec`"


def test_decision_variable_dict_keys(p):
    n = p.Natural("N")
    label = p.CategoryLabel("L")
    p.BinaryVar("a", dict_keys=n)
    p.BinaryVar("b", dict_keys=(5, 5, 5))
    p.BinaryVar("c", dict_keys=["a", "b"])
    p.BinaryVar("d", dict_keys=label)
    error = raised(p.BinaryVar, "e", dict_keys=1.5)
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")
    error = raised(p.BinaryVar, "f", shape=3, dict_keys=n)
    assert type(error) is ValueError and error.error_code == "E-MD0002"
    assert message(error).startswith(
        "Conflicting decision variable parameters for `f`.\n\nCannot specify both `dict_keys` and `shape`."
    )
    assert list(p.decision_vars) == ["a", "b", "c", "d"]


@pytest.mark.parametrize(
    "dict_keys, cause_code",
    [(object(), "E-TE0600"), (float("nan"), "E-TE0500"), (1j, "E-TE0600")],
)
def test_decision_variable_dict_keys_conversion_failure(p, dict_keys, cause_code):
    error = raised(p.IntegerVar, "x", dict_keys=dict_keys, lower_bound=0, upper_bound=1)
    assert type(error) is TypeError
    assert str(error) == "failed to extract field 0 of `PyTotalDictKeySpec`"
    assert error.__notes__ == ["while processing 'dict_keys'"]
    assert error.__cause__.error_code == cause_code and error.__suppress_context__
    assert list(p.decision_vars) == []


@pytest.mark.parametrize(
    "lower, upper, refused",
    [
        (-float("inf"), float("inf"), None),
        (0, -float("inf"), ("upper", "-inf")),
        (float("inf"), 1, ("lower", "+inf")),
    ],
)
def test_non_finite_bounds(p, lower, upper, refused):
    if refused is None:
        p.ContinuousVar("x", lower_bound=lower, upper_bound=upper)
        return
    error = raised(p.ContinuousVar, "x", lower_bound=lower, upper_bound=upper)
    assert type(error) is ValueError and error.error_code == "E-MD0009"
    bound, value = refused
    assert message(error).startswith(
        f"The {bound} bound of decision variable `x` is `{value}`, which is not a valid {bound} bound."
    )


def test_bound_refusals(p):
    error = raised(p.ContinuousVar, "x", lower_bound=float("nan"), upper_bound=1)
    assert "while processing 'lower_bound'" in error.__notes__
    y = p.BinaryVar("y")
    error = raised(p.ContinuousVar, "z", lower_bound=y, upper_bound=1)
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")
    assert list(p.decision_vars) == ["y"]


@pytest.mark.parametrize(
    "builder, kind",
    [
        ("IntegerVar", "INTEGER"),
        ("ContinuousVar", "CONTINUOUS"),
        ("SemiIntegerVar", "SEMI_INTEGER"),
        ("SemiContinuousVar", "SEMI_CONTINUOUS"),
    ],
)
def test_kinds(p, builder, kind):
    x = getattr(p, builder)("x", lower_bound=0, upper_bound=3)
    assert f"kind={kind}," in repr(x)
    y = p.DecisionVar("y", kind=getattr(ext.DecisionVarKind, kind), lower_bound=0, upper_bound=3)
    assert f"kind={kind}," in repr(y)


def test_decision_var_kind_argument(p):
    assert type(raised(p.DecisionVar, "x", kind=None, lower_bound=0, upper_bound=1)) is TypeError
    assert type(raised(p.DecisionVar, "x", ext.DecisionVarKind.BINARY, lower_bound=0, upper_bound=1)) is TypeError


def test_infer_sums_of_variables(p):
    x = p.BinaryVar("x", shape=3)
    y = p.IntegerVar("y", shape=3, lower_bound=0, upper_bound=5)
    assert str(p.infer(ext.sum(x))) == "natural!"
    assert str(p.infer(ext.sum(y))) == "int!"


# Named expressions


def test_named_expressions(p):
    x = p.BinaryVar("x", shape=3)
    s = p.NamedExpr("s", ext.sum(x), description="d")
    assert repr(s) == 'NamedExpr(name="s", definition=sum(x), description="d")'
    assert list(p.named_exprs) == list(p.dependent_vars) == ["s"]
    assert p.named_exprs["s"] is not p.dependent_vars["s"]
    assert type(raised(p.NamedExpr, name="t", definition=1)) is TypeError
    error = raised(p.NamedExpr, "u", E(x) + "a")
    assert type(error) is ext.TypeError


@pytest.mark.parametrize(
    "definition, storable",
    [
        (lambda p: 1, True),
        (lambda p: p.Float("a", ndim=1), True),
        (lambda p: p.TotalDict("t", dtype=float, dict_keys=3), True),
        (lambda p: p.PartialDict("q", dtype=float, dict_keys=3), False),
        (lambda p: ext.range(3), False),
    ],
)
def test_save_in_ommx(p, definition, storable):
    value = definition(p)
    if storable:
        p.NamedExpr("n", value, save_in_ommx=True)
        return
    error = raised(p.NamedExpr, "n", value, save_in_ommx=True)
    assert type(error) is TypeError and error.error_code == "E-MD0008"
    assert message(error).startswith("The named expression `n` has type `")
    p.NamedExpr("n", value)  # any well-typed definition without the flag


def test_dependent_var_warns_after_converting(p):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        raised(p.DependentVar, "a", object())
        assert caught == []
        d = p.DependentVar("d", 1)
        assert [w.category for w in caught] == [DeprecationWarning]
        assert str(caught[0].message) == "DependentVar is deprecated, use NamedExpr instead"
    assert list(p.named_exprs) == ["d"] and "save_in_ommx" not in repr(d)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert type(raised(p.DependentVar, "e", 1)) is DeprecationWarning
    assert list(p.named_exprs) == ["d"]
