# Generated from the module's API description by scripts/generate_stubs.py: do not edit.

import builtins
import typing
from brevanquist._brevanquist import _core

__all__ = [
    "DataType", "DecisionVarKind", "ConstraintSense", "ProblemSense", "Expression", "Placeholder",
    "CategoryLabel", "DecisionVar", "NamedExpr", "Constraint", "ExpressionLike",
    "ExpressionFunction",
]


ExpressionLike: typing.TypeAlias = _core.Expression | builtins.int | builtins.float | _core.DecisionVar | _core.NamedExpr | _core.CategoryLabel | _core.Placeholder | typing.List[ExpressionLike] | typing.Tuple[ExpressionLike, ...] | ExpressionFunction | typing.Dict[ExpressionLike, ExpressionLike]
"""
    Any type that can be converted to an `Expression`, including:
    - `Expression` itself,
    - Numeric values like `int` and `float`,
    - `DecisionVar`, `DependentVar`, and `Placeholder`, `CategoryLabel`, and
    - tuples, lists, and dictionaries of them.
    """


ExpressionFunction: typing.TypeAlias = typing.Callable[[Expression], ExpressionLike] | typing.Callable[[Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression, Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression, Expression, Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression, Expression, Expression, Expression, Expression, Expression], ExpressionLike] | typing.Callable[[Expression, Expression, Expression, Expression, Expression, Expression, Expression, Expression, Expression, Expression], ExpressionLike]
"""
    Any function that takes one or more Expressions as input and returns an Expression.
    Due to the limitation of Python's typing system, we define overloads for up to 5 arguments here, but you can accept more if needed.
    """


@typing.final
class ConstraintSense:
    """Classification of a constraint based on the comparison used.

    - `lhs == rhs`: `ConstraintSense.EQUAL`
    - `lhs <= rhs`: `ConstraintSense.LESS_THAN_EQUAL`
    - `lhs >= rhs`: `ConstraintSense.GREATER_THAN_EQUAL`"""
    EQUAL: ConstraintSense
    LESS_THAN_EQUAL: ConstraintSense
    GREATER_THAN_EQUAL: ConstraintSense


@typing.final
class DecisionVarKind:
    """The type of values a decision variable may have.

    - `BINARY`: only 1 or 0.
    - `INTEGER`: discrete values within the bounds.
    - `CONTINUOUS`: any real number within the bounds.
    - `SEMI_INTEGER`: like `INTEGER`, but always accepting 0. Support in tooling is limited.
    - `SEMI_CONTINUOUS`: like `CONTINUOUS`, but always accepting 0. Support in tooling is limited."""
    BINARY: DecisionVarKind
    INTEGER: DecisionVarKind
    CONTINUOUS: DecisionVarKind
    SEMI_INTEGER: DecisionVarKind
    SEMI_CONTINUOUS: DecisionVarKind


@typing.final
class ProblemSense:
    """An optimization sense

    Specifies whether the problem is a minization or maximization problem.
    Mostly used in the constructor for `Problem`, or obtained from
    an existing problem through `Problem.sense()`"""
    MINIMIZE: ProblemSense
    MAXIMIZE: ProblemSense


@typing.final
class DataType:
    """The type of values in the instance data.

    Used as the `dtype` of a `Placeholder`: the type checker reads it as the element type of the
    placeholder, and random instance generation draws values of that type. A tuple of data
    types declares tuple-valued elements."""
    INTEGER: DataType
    FLOAT: DataType
    BINARY: DataType
    NATURAL: DataType


@typing.final
class Expression:
    @property
    def custom_latex(self) -> typing.Optional[builtins.str]:
        """The custom latex representation of this expression, if defined."""
    def _repr_latex_(self) -> builtins.str: ...
    def with_latex(self, latex: typing.Optional[builtins.str]) -> _core.Expression:
        """A copy of this expression that renders as the LaTeX text `latex` (`None` removes it)."""
    def shape(self, latex: typing.Optional[builtins.str] = None) -> _core.Expression:
        """The shape of this expression, as an opaque expression.

        `latex` gives the LaTeX text it renders as."""
    def len_at(self, axis: builtins.int, *, latex: typing.Optional[builtins.str] = None) -> _core.Expression:
        """The length of this expression along `axis`, as an opaque expression.

        Typical use: `N = W.len_at(0)` to size new objects after existing data."""
    def __eq__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __ne__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __lt__(self, other: typing.Any) -> _core.Expression: ...
    def __le__(self, other: typing.Any) -> _core.Expression: ...
    def __gt__(self, other: typing.Any) -> _core.Expression: ...
    def __ge__(self, other: typing.Any) -> _core.Expression: ...
    def sum(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the summation of `self`, an alternative to the module function `sum`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def prod(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the multiplication of `self`, an alternative to the module function `prod`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def __iter__(self) -> typing.Any: ...
    def __getitem__(self, subscripts: typing.Any) -> _core.Expression: ...
    def map(self, func: ExpressionFunction) -> _core.Expression:
        """Passes each element of a sequence (or each number from 0 below a natural scalar) to `func`: `x.map(lambda i: w[i])`."""
    def roll(self, shift: typing.Any, *, axis: typing.Optional[builtins.int] = None) -> _core.Expression: ...
    def filter(self, predicate: ExpressionFunction) -> _core.Expression:
        """Keeps the elements for which `predicate` is true: `x.filter(lambda i: i % 2 == 0)`."""
    def flat_map(self, func: ExpressionFunction) -> _core.Expression:
        """Like `map`, but flattens the sequences that `func` returns."""
    def rows(self) -> _core.Expression:
        """A sequence over the rows (the first axis) of a multi-dimensional array."""
    def indices(self) -> _core.Expression:
        """The stream of indices of an array or jagged array."""
    def enumerate(self) -> _core.Expression:
        """A stream of (index, element) pairs, indices counted from 0."""
    def unique(self) -> _core.Expression:
        """The elements with duplicates removed, order preserved, as a stream."""
    def ndenumerate(self) -> _core.Expression:
        """An array of (index tuple, element) pairs."""
    def keys(self) -> _core.Expression:
        """The keys of a dictionary-like object."""
    def values(self) -> _core.Expression:
        """The values of a dictionary-like object."""
    def items(self) -> _core.Expression:
        """The (key, value) pairs of a dictionary-like object."""
    def __neg__(self) -> _core.Expression: ...
    def abs(self) -> _core.Expression:
        """Returns an expression representing the absolute value of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sqrt(self) -> _core.Expression:
        """Returns an expression representing the square root of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sin(self) -> _core.Expression:
        """Returns an expression representing the sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cos(self) -> _core.Expression:
        """Returns an expression representing the cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tan(self) -> _core.Expression:
        """Returns an expression representing the tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asin(self) -> _core.Expression:
        """Returns an expression representing the arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acos(self) -> _core.Expression:
        """Returns an expression representing the arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atan(self) -> _core.Expression:
        """Returns an expression representing the arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def exp(self) -> _core.Expression:
        """Returns an expression representing the application of the exponential function on the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ln(self) -> _core.Expression:
        """Returns an expression representing the natural logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log10(self) -> _core.Expression:
        """Returns an expression representing the decimal logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log2(self) -> _core.Expression:
        """Returns an expression representing the binary logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ceil(self) -> _core.Expression:
        """Returns an expression representing the ceiling of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def floor(self) -> _core.Expression: ...
    def __add__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __radd__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __sub__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rsub__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mul__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmul__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __truediv__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rtruediv__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mod__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmod__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __pow__(self, exponent: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    def __rpow__(self, base: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    @typing.overload
    def min(self) -> _core.Expression: ...
    @typing.overload
    def min(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def min(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    @typing.overload
    def max(self) -> _core.Expression: ...
    @typing.overload
    def max(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def max(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    def bnot(self) -> _core.Expression: ...
    def __and__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rand__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __or__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __ror__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __xor__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rxor__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def diff(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __new__(cls, obj: _core.ExpressionLike) -> _core.Expression: ...
    def __call__(self, *args: typing.Any) -> _core.Expression: ...
    def __repr__(self) -> builtins.str: ...


@typing.final
class CategoryLabel:
    """A category label corresponds to a set of labels representing some specific category (e.g. the name of percels, or the ids of factors, etc).
    A value of category label is treated opaque in Brevanquist, and can only be tested for equality / non-equality and used as keys in dictionary-like structures.

    {py:class}`~brevanquist.CategoryLabel` objects can be created via {py:meth}`Problem.CategoryLabel() <brevanquist.Problem.CategoryLabel>`.
    The concrete values should be given in `instance_data` dictionary together with placeholder values when creating a {py:class}`~brevanquist.Compiler` object or in {py:meth}`~brevanquist.Problem.eval`.
    In `instance_data`, category label should be given a list of either strings or integers."""
    def __repr__(self) -> builtins.str: ...
    def name(self) -> builtins.str: ...
    def description(self) -> typing.Optional[builtins.str]: ...
    def custom_latex(self) -> typing.Optional[builtins.str]: ...
    def __next__(self) -> _core.Expression: ...
    def __iter__(self) -> _core.CategoryLabel: ...
    def __eq__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __ne__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __lt__(self, other: typing.Any) -> _core.Expression: ...
    def __le__(self, other: typing.Any) -> _core.Expression: ...
    def __gt__(self, other: typing.Any) -> _core.Expression: ...
    def __ge__(self, other: typing.Any) -> _core.Expression: ...
    def bnot(self) -> _core.Expression: ...
    def __and__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rand__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __or__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __ror__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __xor__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rxor__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def diff(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def count(self) -> _core.Expression:
        """Get the count/size of this category label as an expression.
        Returns an expression that evaluates to the number of labels in this category."""
    def map(self, func: ExpressionFunction) -> _core.Expression: ...
    def filter(self, func: ExpressionFunction) -> _core.Expression: ...
    def flat_map(self, func: ExpressionFunction) -> _core.Expression: ...


@typing.final
class DecisionVar:
    """A decision variable in a mathematical model.

    The solver chooses its values. A decision variable is a scalar, an array of a declared
    `shape`, or a dictionary over declared `dict_keys`; each element lies between
    `lower_bound` and `upper_bound` (a number, an array of the variable's shape, a dictionary
    over its keys, or a function of the index).

    Decision variables belong to a problem: create them with `Problem.BinaryVar()`,
    `Problem.IntegerVar()`, `Problem.ContinuousVar()`, `Problem.SemiIntegerVar()`,
    `Problem.SemiContinuousVar()` or `Problem.DecisionVar()`.

    **Attributes:**
    - `name` (`str`): the name.
    - `kind` (`DecisionVarKind`): the kind of values.
    - `shape` (`tuple[Expression, ...] | None`): the size of each axis.
    - `ndim` (`int | None`): the number of axes.
    - `lower_bound`, `upper_bound` (`Expression`): the bounds.
    - `description`, `custom_latex` (`str | None`).

    **Examples:**
    ```python
    >>> import brevanquist as bq
    >>> problem = bq.Problem("example")
    >>> N = problem.Placeholder("N", dtype=bq.DataType.NATURAL)
    >>> x = problem.BinaryVar("x", shape=(N,))
    >>> y = problem.IntegerVar("y", lower_bound=0, upper_bound=10)
    ```"""
    @property
    def name(self) -> builtins.str:
        """The name of the decision variable."""
    @property
    def kind(self) -> _core.DecisionVarKind:
        """The kind of the decision variable (`DecisionVarKind`)."""
    @property
    def description(self) -> typing.Optional[builtins.str]:
        """The description, or `None`."""
    @property
    def ndim(self) -> typing.Optional[builtins.int]:
        """The number of axes (0 for a scalar); `None` for a dictionary variable."""
    @property
    def shape(self) -> typing.Optional[builtins.tuple[typing.Any, ...]]:
        """The size of each axis as expressions; `None` for a dictionary variable."""
    @property
    def lower_bound(self) -> _core.Expression | builtins.list[_core.Expression] | ExpressionFunction:
        """The lower bound, as an expression."""
    @property
    def upper_bound(self) -> _core.Expression | builtins.list[_core.Expression] | ExpressionFunction:
        """The upper bound, as an expression."""
    @property
    def custom_latex(self) -> typing.Optional[builtins.str]:
        """The custom LaTeX text, or `None`."""
    def __repr__(self) -> builtins.str: ...
    def _repr_latex_(self) -> builtins.str: ...
    def __eq__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __ne__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __lt__(self, other: typing.Any) -> _core.Expression: ...
    def __le__(self, other: typing.Any) -> _core.Expression: ...
    def __gt__(self, other: typing.Any) -> _core.Expression: ...
    def __ge__(self, other: typing.Any) -> _core.Expression: ...
    def sum(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the summation of `self`, an alternative to the module function `sum`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def prod(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the multiplication of `self`, an alternative to the module function `prod`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def __iter__(self) -> typing.Any: ...
    def __getitem__(self, subscripts: typing.Any) -> _core.Expression: ...
    def map(self, func: ExpressionFunction) -> _core.Expression:
        """Passes each element of a sequence (or each number from 0 below a natural scalar) to `func`: `x.map(lambda i: w[i])`."""
    def roll(self, shift: typing.Any, *, axis: typing.Optional[builtins.int] = None) -> _core.Expression: ...
    def filter(self, predicate: ExpressionFunction) -> _core.Expression:
        """Keeps the elements for which `predicate` is true: `x.filter(lambda i: i % 2 == 0)`."""
    def flat_map(self, func: ExpressionFunction) -> _core.Expression:
        """Like `map`, but flattens the sequences that `func` returns."""
    def rows(self) -> _core.Expression:
        """A sequence over the rows (the first axis) of a multi-dimensional array."""
    def indices(self) -> _core.Expression:
        """The stream of indices of an array or jagged array."""
    def enumerate(self) -> _core.Expression:
        """A stream of (index, element) pairs, indices counted from 0."""
    def unique(self) -> _core.Expression:
        """The elements with duplicates removed, order preserved, as a stream."""
    def ndenumerate(self) -> _core.Expression:
        """An array of (index tuple, element) pairs."""
    def keys(self) -> _core.Expression:
        """The keys of a dictionary-like object."""
    def values(self) -> _core.Expression:
        """The values of a dictionary-like object."""
    def items(self) -> _core.Expression:
        """The (key, value) pairs of a dictionary-like object."""
    def __neg__(self) -> _core.Expression: ...
    def abs(self) -> _core.Expression:
        """Returns an expression representing the absolute value of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sqrt(self) -> _core.Expression:
        """Returns an expression representing the square root of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sin(self) -> _core.Expression:
        """Returns an expression representing the sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cos(self) -> _core.Expression:
        """Returns an expression representing the cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tan(self) -> _core.Expression:
        """Returns an expression representing the tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asin(self) -> _core.Expression:
        """Returns an expression representing the arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acos(self) -> _core.Expression:
        """Returns an expression representing the arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atan(self) -> _core.Expression:
        """Returns an expression representing the arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def exp(self) -> _core.Expression:
        """Returns an expression representing the application of the exponential function on the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ln(self) -> _core.Expression:
        """Returns an expression representing the natural logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log10(self) -> _core.Expression:
        """Returns an expression representing the decimal logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log2(self) -> _core.Expression:
        """Returns an expression representing the binary logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ceil(self) -> _core.Expression:
        """Returns an expression representing the ceiling of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def floor(self) -> _core.Expression: ...
    def __add__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __radd__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __sub__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rsub__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mul__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmul__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __truediv__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rtruediv__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mod__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmod__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __pow__(self, exponent: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    def __rpow__(self, base: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    @typing.overload
    def min(self) -> _core.Expression: ...
    @typing.overload
    def min(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def min(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    @typing.overload
    def max(self) -> _core.Expression: ...
    @typing.overload
    def max(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def max(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...


@typing.final
class NamedExpr:
    """A named expression in a mathematical model.

    Named expressions are defined in terms of other variables: they give a name to a common
    sub-expression of a model.

    Unlike decision variables, the solver does not optimise them, and unlike placeholders,
    their values follow from the model rather than from the instance data.

    With `save_in_ommx=True` the expression is saved as a NamedFunction in the OMMX instance;
    otherwise it is only expanded inline where it is used.

    A named expression belongs to a namespace such as a `Problem`: it cannot be constructed
    directly, but is made with `Problem.NamedExpr()`.

    **Attributes:**
    - `name` (`str`): the name.
    - `definition` (`Expression`): the defining expression.
    - `description` (`str | None`): an optional description.
    - `custom_latex` (`str | None`): an optional LaTeX representation.
    - `save_in_ommx` (`bool`): whether it is saved as a NamedFunction in OMMX output.

    **Examples:**
    ```python
    >>> import brevanquist as bq
    >>> problem = bq.Problem("example")
    >>> x = problem.Placeholder("x", dtype=bq.DataType.FLOAT)
    >>> x_squared = problem.NamedExpr("x_squared", x * x)
    ```"""
    @property
    def name(self) -> builtins.str:
        """The name of the named expression"""
    @property
    def definition(self) -> _core.Expression:
        """The expression that defines this named expression"""
    @property
    def description(self) -> typing.Optional[builtins.str]:
        """Optional description of the named expression"""
    @property
    def custom_latex(self) -> typing.Optional[builtins.str]:
        """Optional custom LaTeX representation"""
    @property
    def save_in_ommx(self) -> builtins.bool:
        """Whether this named expression is saved as a NamedFunction in OMMX output"""
    def _repr_latex_(self) -> builtins.str: ...
    def __eq__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __ne__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __lt__(self, other: typing.Any) -> _core.Expression: ...
    def __le__(self, other: typing.Any) -> _core.Expression: ...
    def __gt__(self, other: typing.Any) -> _core.Expression: ...
    def __ge__(self, other: typing.Any) -> _core.Expression: ...
    def sum(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the summation of `self`, an alternative to the module function `sum`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def prod(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the multiplication of `self`, an alternative to the module function `prod`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def __iter__(self) -> typing.Any: ...
    def __getitem__(self, subscripts: typing.Any) -> _core.Expression: ...
    def map(self, func: ExpressionFunction) -> _core.Expression:
        """Passes each element of a sequence (or each number from 0 below a natural scalar) to `func`: `x.map(lambda i: w[i])`."""
    def roll(self, shift: typing.Any, *, axis: typing.Optional[builtins.int] = None) -> _core.Expression: ...
    def filter(self, predicate: ExpressionFunction) -> _core.Expression:
        """Keeps the elements for which `predicate` is true: `x.filter(lambda i: i % 2 == 0)`."""
    def flat_map(self, func: ExpressionFunction) -> _core.Expression:
        """Like `map`, but flattens the sequences that `func` returns."""
    def rows(self) -> _core.Expression:
        """A sequence over the rows (the first axis) of a multi-dimensional array."""
    def indices(self) -> _core.Expression:
        """The stream of indices of an array or jagged array."""
    def enumerate(self) -> _core.Expression:
        """A stream of (index, element) pairs, indices counted from 0."""
    def unique(self) -> _core.Expression:
        """The elements with duplicates removed, order preserved, as a stream."""
    def ndenumerate(self) -> _core.Expression:
        """An array of (index tuple, element) pairs."""
    def keys(self) -> _core.Expression:
        """The keys of a dictionary-like object."""
    def values(self) -> _core.Expression:
        """The values of a dictionary-like object."""
    def items(self) -> _core.Expression:
        """The (key, value) pairs of a dictionary-like object."""
    def __neg__(self) -> _core.Expression: ...
    def abs(self) -> _core.Expression:
        """Returns an expression representing the absolute value of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sqrt(self) -> _core.Expression:
        """Returns an expression representing the square root of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sin(self) -> _core.Expression:
        """Returns an expression representing the sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cos(self) -> _core.Expression:
        """Returns an expression representing the cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tan(self) -> _core.Expression:
        """Returns an expression representing the tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asin(self) -> _core.Expression:
        """Returns an expression representing the arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acos(self) -> _core.Expression:
        """Returns an expression representing the arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atan(self) -> _core.Expression:
        """Returns an expression representing the arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def exp(self) -> _core.Expression:
        """Returns an expression representing the application of the exponential function on the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ln(self) -> _core.Expression:
        """Returns an expression representing the natural logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log10(self) -> _core.Expression:
        """Returns an expression representing the decimal logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log2(self) -> _core.Expression:
        """Returns an expression representing the binary logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ceil(self) -> _core.Expression:
        """Returns an expression representing the ceiling of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def floor(self) -> _core.Expression: ...
    def __add__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __radd__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __sub__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rsub__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mul__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmul__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __truediv__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rtruediv__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mod__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmod__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __pow__(self, exponent: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    def __rpow__(self, base: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    @typing.overload
    def min(self) -> _core.Expression: ...
    @typing.overload
    def min(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def min(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    @typing.overload
    def max(self) -> _core.Expression: ...
    @typing.overload
    def max(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def max(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    def bnot(self) -> _core.Expression: ...
    def __and__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rand__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __or__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __ror__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __xor__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rxor__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def diff(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __repr__(self) -> builtins.str: ...


@typing.final
class Placeholder:
    """A placeholder for instance-specific parameters.

    A placeholder stands for data that is given only when the model is compiled into an
    instance (`Problem.eval`, `Compiler`), in the `instance_data` dictionary under the
    placeholder's name.

    - Array placeholders have `ndim` axes; a `shape` fixes the length of some of them, and
      `jagged=True` allows rows of different lengths.
    - Dictionary placeholders have `dict_keys` (a key type, a tuple of key types, one for
      each component of a key, or an expression listing the keys); with `partial_dict=True`
      not every key needs a value. Key types without a bound (`DataType.INTEGER`,
      `DataType.NATURAL`, `str`) need `partial_dict=True`.

    **Attributes:**
    - `name` (`str`), `ndim` (`int | None`), `shape`, `shape_spec`, `dtype`, `jagged` (`bool`),
      `description` and `custom_latex` (`str | None`).

    **Raises:**
    - `ModelingError` when conflicting parameters are given (`ndim`/`shape` with `dict_keys`).

    **Examples:**
    ```python
    >>> import brevanquist as bq
    >>> problem = bq.Problem("example")
    >>> N = problem.Placeholder("N", dtype=bq.DataType.NATURAL)
    >>> W = problem.Placeholder("W", shape=(N, N), dtype=bq.DataType.FLOAT)
    >>> C = problem.Placeholder("C", dtype=bq.DataType.FLOAT, dict_keys=(bq.DataType.NATURAL, str), partial_dict=True)
    >>> C
    Placeholder(name="C", dict, dict_keys=(natural, String), dtype=Scalar(Float), jagged=false, )
    >>> data = {"N": 2, "W": [[0.0, 1.5], [1.5, 0.0]], "C": {(0, "a"): 2.0, (1, "b"): 3.0}}
    >>> instance = problem.eval(data)
    ```"""
    @property
    def name(self) -> builtins.str:
        """The name of the placeholder."""
    @property
    def ndim(self) -> typing.Optional[builtins.int]:
        """The number of axes (0 for a scalar); `None` for a dictionary placeholder."""
    @property
    def shape(self) -> typing.Optional[typing.Tuple[Expression,...]]:
        """The length of each axis: the declared sizes, or else expressions for the lengths of the data (`None` for the inner axes of a jagged array); `None` for a dictionary placeholder."""
    @property
    def shape_spec(self) -> typing.Optional[typing.Tuple[typing.Optional[Expression],...]]:
        """The declared shape, each entry an expression or `None`; `None` when no shape was declared."""
    @property
    def dtype(self) -> _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.Expression:
        """The element type: a `DataType`, a `CategoryLabel`, an expression bounding naturals, or a tuple of those."""
    @property
    def jagged(self) -> builtins.bool:
        """Whether the placeholder is a jagged array."""
    @property
    def description(self) -> typing.Optional[builtins.str]:
        """The description, or `None`."""
    @property
    def custom_latex(self) -> typing.Optional[builtins.str]:
        """The custom LaTeX text, or `None`."""
    def _repr_latex_(self) -> builtins.str: ...
    def __eq__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __ne__(self, other: typing.Any) -> _core.Expression: ...  # type: ignore[override]  # pyright: ignore[reportIncompatibleMethodOverride]
    def __lt__(self, other: typing.Any) -> _core.Expression: ...
    def __le__(self, other: typing.Any) -> _core.Expression: ...
    def __gt__(self, other: typing.Any) -> _core.Expression: ...
    def __ge__(self, other: typing.Any) -> _core.Expression: ...
    def sum(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the summation of `self`, an alternative to the module function `sum`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def prod(self, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression:
        """Returns the multiplication of `self`, an alternative to the module function `prod`.

        With `axis`, only the given axes of a multi-dimensional expression are reduced. Invalid operands are reported when the expression is type-checked inside a problem."""
    def __iter__(self) -> typing.Any: ...
    def __getitem__(self, subscripts: typing.Any) -> _core.Expression: ...
    def map(self, func: ExpressionFunction) -> _core.Expression:
        """Passes each element of a sequence (or each number from 0 below a natural scalar) to `func`: `x.map(lambda i: w[i])`."""
    def roll(self, shift: typing.Any, *, axis: typing.Optional[builtins.int] = None) -> _core.Expression: ...
    def filter(self, predicate: ExpressionFunction) -> _core.Expression:
        """Keeps the elements for which `predicate` is true: `x.filter(lambda i: i % 2 == 0)`."""
    def flat_map(self, func: ExpressionFunction) -> _core.Expression:
        """Like `map`, but flattens the sequences that `func` returns."""
    def rows(self) -> _core.Expression:
        """A sequence over the rows (the first axis) of a multi-dimensional array."""
    def indices(self) -> _core.Expression:
        """The stream of indices of an array or jagged array."""
    def enumerate(self) -> _core.Expression:
        """A stream of (index, element) pairs, indices counted from 0."""
    def unique(self) -> _core.Expression:
        """The elements with duplicates removed, order preserved, as a stream."""
    def ndenumerate(self) -> _core.Expression:
        """An array of (index tuple, element) pairs."""
    def keys(self) -> _core.Expression:
        """The keys of a dictionary-like object."""
    def values(self) -> _core.Expression:
        """The values of a dictionary-like object."""
    def items(self) -> _core.Expression:
        """The (key, value) pairs of a dictionary-like object."""
    def __neg__(self) -> _core.Expression: ...
    def abs(self) -> _core.Expression:
        """Returns an expression representing the absolute value of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sqrt(self) -> _core.Expression:
        """Returns an expression representing the square root of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sin(self) -> _core.Expression:
        """Returns an expression representing the sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cos(self) -> _core.Expression:
        """Returns an expression representing the cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tan(self) -> _core.Expression:
        """Returns an expression representing the tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asin(self) -> _core.Expression:
        """Returns an expression representing the arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acos(self) -> _core.Expression:
        """Returns an expression representing the arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atan(self) -> _core.Expression:
        """Returns an expression representing the arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def sinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic sine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def cosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic cosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def tanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic tangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def asinh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arcsine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def acosh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arccosine of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def atanh(self) -> _core.Expression:
        """Returns an expression representing the hyperbolic arctangent of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def exp(self) -> _core.Expression:
        """Returns an expression representing the application of the exponential function on the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ln(self) -> _core.Expression:
        """Returns an expression representing the natural logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log10(self) -> _core.Expression:
        """Returns an expression representing the decimal logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def log2(self) -> _core.Expression:
        """Returns an expression representing the binary logarithm of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def ceil(self) -> _core.Expression:
        """Returns an expression representing the ceiling of the given expression.

        Note that `expr` must be a scalar. Also, evaluating models where this operation is performed on decision variables is currently unsupported."""
    def floor(self) -> _core.Expression: ...
    def __add__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __radd__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __sub__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rsub__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mul__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmul__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __truediv__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rtruediv__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __mod__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rmod__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __pow__(self, exponent: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    def __rpow__(self, base: typing.Any, modulo: typing.Optional[typing.Any] = None) -> _core.Expression: ...
    @typing.overload
    def min(self) -> _core.Expression: ...
    @typing.overload
    def min(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def min(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    @typing.overload
    def max(self) -> _core.Expression: ...
    @typing.overload
    def max(self, *, axis: typing.Optional[builtins.int | typing.Sequence[builtins.int]] = None) -> _core.Expression: ...
    @typing.overload
    def max(self, rhs: _core.ExpressionLike, /) -> _core.Expression: ...
    def bnot(self) -> _core.Expression: ...
    def __and__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rand__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __or__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __ror__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def __xor__(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def __rxor__(self, lhs: _core.ExpressionLike) -> _core.Expression: ...
    def diff(self, rhs: _core.ExpressionLike) -> _core.Expression: ...
    def len_at(self, axis: builtins.int, *, latex: typing.Optional[builtins.str] = None) -> _core.Expression:
        """The length of this placeholder along `axis`, as an expression.

        `latex` gives the LaTeX text it renders as. An axis beyond the placeholder's axes (or a non-zero axis of a jagged array) is reported when the expression is typed."""
    def __repr__(self) -> builtins.str: ...


@typing.final
class Constraint:
    """A constraint in the mathematical optimization model.

    Constraints exist within the namespace of a problem: build them with `Problem.Constraint()` and add them to the problem with `+=`."""
    @property
    def name(self) -> builtins.str:
        """The name of the constraint."""
    @property
    def sense(self) -> _core.ConstraintSense:
        """An enum representing the comparison involved in this constraint: whether it's
        equality (==), greater-than (>=), or lesser-than (<=).

        - `ConstraintSense.EQUAL`: `lhs == rhs`
        - `ConstraintSense.GREATER_THAN_EQUAL`: `lhs >= rhs`
        - `ConstraintSense.LESS_THAN_EQUAL`: `lhs <= rhs`"""
    @property
    def left(self) -> _core.Expression:
        """The left-hand side expression of the equality/inequality this constraint represents."""
    @property
    def right(self) -> _core.Expression:
        """The right-hand side expression of the equality/inequality this constraint represents."""
    @property
    def expression(self) -> _core.Expression:
        """The full expression of the equality/inequality this constraint represents."""
    @property
    def is_equality(self) -> builtins.bool:
        """Returns true if the constraint is an equality constraint.

        Returns
        -------
        `bool`: `True` if the constraint is an equality constraint.

        Example
        -------
        >>> import brevanquist as bq
        >>> p = bq.Problem("p")
        >>> x = p.BinaryVar("x")
        >>> p.Constraint("c", x == 1).is_equality
        True"""
    @property
    def is_inequality(self) -> builtins.bool:
        """Returns true if the constraint is an inequality constraint.

        Returns
        -------
        `bool`: `True` if the constraint is an inequality constraint.

        Example
        -------
        >>> import brevanquist as bq
        >>> p = bq.Problem("p")
        >>> x = p.BinaryVar("x")
        >>> p.Constraint("c", x <= 1).is_inequality
        True"""
    def __repr__(self) -> builtins.str: ...
    def _repr_latex_(self) -> builtins.str: ...
