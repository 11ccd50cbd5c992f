# Generated from the module's API description by scripts/generate_stubs.py: do not edit.

import builtins
import numpy
import numpy.typing
import ommx.v1
import typing
import typing_extensions
from brevanquist import _brevanquist
from brevanquist._brevanquist import _core
from brevanquist._brevanquist._core import Expression
from brevanquist._brevanquist._core import ExpressionFunction

from brevanquist._brevanquist._core import *
from brevanquist._brevanquist import _core as core

from brevanquist._brevanquist import generation as generation

__all__ = [
    "__version__", "__main__", "ModelingError", "TypeError", "CompileError", "ProtobufError",
    "Type", "is_same", "abs", "ceil", "floor", "log2", "log10", "ln", "min", "max", "map",
    "genarray", "gendict", "sum", "prod", "cos", "sin", "tan", "cosh", "sinh", "tanh", "acos",
    "asin", "atan", "acosh", "asinh", "atanh", "exp", "roll", "filter", "flat_map", "stream",
    "set", "rows", "indices", "enumerate", "unique", "ndenumerate", "keys", "values", "items",
    "product", "count", "diff", "range", "neg", "sqrt", "band", "bor", "xor", "bnot",
    "to_protobuf", "from_protobuf", "DataType", "Expression", "Placeholder", "CategoryLabel",
    "DecisionVar", "DecisionVarKind", "NamedExpr", "Problem", "ProblemSense", "Constraint",
    "ConstraintSense", "Namespace", "Compiler", "ConstraintDetectionConfig", "ConstraintHintName",
    "DecoratedProblem", "DesugaredProblemBuilder", "DependentVar", "generation", "core",
]

__version__: builtins.str


DependentVar: typing.TypeAlias = _core.NamedExpr
"""
    Deprecated alias for {py:class}`~brevanquist.NamedExpr`.
    """


@typing.final
class Compiler:
    """Compiles problems over one namespace and one set of instance data into OMMX instances.

    The instance data maps each placeholder to a scalar, a tuple of scalars, a nested list of these or a NumPy array of integers or floats, and each category label to a list of strings or integers. A compiler keeps the ids it gives to decision variables and constraints: repeated `eval_problem` calls number them the same."""
    def __new__(cls, namespace: _brevanquist.Namespace, instance_data: builtins.dict[builtins.str, typing.Any], *, fixed_variables: typing.Optional[typing.Mapping[builtins.str, float | typing.Mapping[str, float] | typing.Mapping[int, float] | typing.Mapping[builtins.tuple[typing.Any, ...], float]]] = None) -> _brevanquist.Compiler: ...
    @staticmethod
    def from_problem(problem: _brevanquist.Problem, instance_data: builtins.dict[builtins.str, typing.Any], *, fixed_variables: typing.Optional[typing.Mapping[builtins.str, float | typing.Mapping[str, float] | typing.Mapping[int, float] | typing.Mapping[builtins.tuple[typing.Any, ...], float]]] = None) -> _brevanquist.Compiler:
        """Creates a compiler for the problem's declarations with the instance data (and optional `fixed_variables`)."""
    def eval_constraints(self, constraint: _core.Constraint) -> builtins.list[ommx.v1.Constraint]: ...
    def eval_problem(self, problem: Problem, *, prune_unused_dec_vars: builtins.bool = False, constraint_detection: typing.Optional[ConstraintDetectionConfig | builtins.bool] = None) -> ommx.v1.Instance:
        """Compiles the problem into an `ommx.v1.Instance`.

        Decision-variable and constraint ids are preserved across `eval_problem` calls on one compiler. `prune_unused_dec_vars` leaves out the decision variables that neither the objective nor a constraint uses; `constraint_detection` is a `ConstraintDetectionConfig` or a bool."""
    def eval_function(self, expr: _core.ExpressionLike) -> ommx.v1.Function: ...
    def get_decision_variable_by_name(self, name: str, subscript: typing.Optional[typing.Sequence[builtins.int | builtins.str | _core.CategoryLabel]] = None) -> ommx.v1.DecisionVariable: ...
    def get_named_function_id_by_name(self, name: builtins.str) -> typing.Optional[builtins.dict[typing.Any, typing.Any]]:
        """Returns a mapping from subscript tuples to named function IDs.
        Returns None if the named expression was not saved in OMMX."""
    def get_constraint_id_by_name(self, name: builtins.str) -> builtins.dict[typing.Any, typing.Any]:
        """Obtains a dictionary from subscript to constraint Id."""


@typing.final
class ConstraintDetectionConfig:
    @property
    def disabled(self) -> builtins.bool: ...
    @property
    def constraint_hints(self) -> builtins.list[_brevanquist.ConstraintHintName]: ...
    @property
    def max_iter(self) -> typing.Optional[builtins.int]: ...
    @property
    def max_hints(self) -> typing.Optional[builtins.int]: ...
    @property
    def match_limit(self) -> builtins.int: ...
    @property
    def ban_length(self) -> builtins.int: ...
    def __new__(cls, *, max_iter: typing.Optional[builtins.int] = 10, max_hints: typing.Optional[builtins.int] = None, constraint_hints: typing.Optional[typing.Sequence[_brevanquist.ConstraintHintName]] = None, match_limit: typing.Optional[builtins.int] = None, ban_length: typing.Optional[builtins.int] = None) -> ConstraintDetectionConfig: ...
    @staticmethod
    def disable() -> ConstraintDetectionConfig:
        """Disables automatic constraint hint detection."""
    @staticmethod
    def default_hints() -> builtins.list[_brevanquist.ConstraintHintName]:
        """A default list of constraint hints to be detected."""


class DecoratedProblem(typing.Protocol):
    """ A variant of `Problem` that is only available in Decorator API provided by `Problem.update`.
    See `Problem` for more details."""
    @property
    def name(self) -> builtins.str: ...
    @property
    def sense(self) -> _core.ProblemSense: ...
    @property
    def objective(self) -> _core.Expression: ...
    @objective.setter
    def objective(self, value: _core.ExpressionLike) -> None: ...
    @property
    def description(self) -> builtins.str:
        """The problem description.

        An empty string if no description was defined."""
    @property
    def constraints(self) -> builtins.dict[builtins.str, builtins.list[_core.Constraint]]:
        """Returns a dictionary of the constraints in the problem.

        Returns
        --------
        `dict[str, [Constraint]]`: Dictionary mapping constraint names to Constraint objects."""
    @property
    @typing_extensions.deprecated("Since Brevanquist 2, compiler requires ALL the placeholders to be defined and hence it doesn't make sense to provide this method anymore. Use `placeholders` instead.")  # since 2.4.0
    def used_placeholders(self) -> builtins.list[_core.Placeholder]: ...
    @property
    def decision_vars(self) -> builtins.dict[builtins.str, _core.DecisionVar]:
        """Returns a dictionary of decision variables in the problem.

        Returns
        --------
        `dict[str, DecisionVar]`: Dictionary mapping variable names to DecisionVar objects."""
    @property
    def placeholders(self) -> builtins.dict[builtins.str, _core.Placeholder]:
        """Returns the dictionary of all the placeholders in the problem.

        Returns
        --------
        `dict[str, Placeholder]`: Dictionary mapping placeholder names to Placeholder objects."""
    @property
    def named_exprs(self) -> builtins.dict[builtins.str, _core.NamedExpr]:
        """Returns a dictionary of named expressions in the problem.

        Returns
        --------
        `dict[str, NamedExpr]`: Dictionary mapping named expression names to NamedExpr objects."""
    @property
    @typing_extensions.deprecated("use named_exprs instead")  # since 2.3.1
    def dependent_vars(self) -> builtins.dict[builtins.str, _core.NamedExpr]:
        """Returns a dictionary of named expressions (deprecated, use `named_exprs` instead).

        Returns
        --------
        `dict[str, NamedExpr]`: Dictionary mapping names to NamedExpr objects."""
    @property
    def category_labels(self) -> builtins.dict[builtins.str, _core.CategoryLabel]:
        """Returns a dictionary of category labels in the problem.

        Returns
        --------
        `dict[str, CategoryLabel]`: Dictionary mapping category label names to CategoryLabel objects."""
    def Placeholder(self, name: typing.Optional[builtins.str] = None, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Sequence[_core.ExpressionLike]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` in this problem's namespace.

        The placeholder represents:
        1. a scalar, when none of `ndim`, `shape`, `jagged`, `dict_keys` and `partial_dict` is given, or `ndim` is zero;
        2. an array of a fixed shape, when `ndim` or `shape` is given;
        3. a jagged array, when `jagged` is true;
        4. a total dictionary, when `dict_keys` is given;
        5. a partial dictionary, when `dict_keys` is given and `partial_dict` is true;
        6. anything else is an error.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.
        - `dtype`: The type of the values: a `DataType`, a `CategoryLabel`, or a tuple of them.
        - `ndim` (`int | None`): The number of dimensions.
        - `shape`: The length of each axis; `None` leaves an axis to the instance data.
        - `jagged` (`bool`): Whether the array is jagged.
        - `dict_keys`: The key types of a dictionary.
        - `partial_dict` (`bool | None`): Whether the dictionary may miss keys.
        - `latex` (`str | None`): The LaTeX form of the name.
        - `description` (`str | None`): A description for reference.

        Example
        -------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("example")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     N = problem.Placeholder(dtype=bq.DataType.NATURAL)
        ...     c = problem.Placeholder(dtype=bq.DataType.FLOAT, shape=(N,))
        >>> problem.placeholders["c"]
        Placeholder(name="c", ndim=1, shape=[N], dtype=Scalar(Float), jagged=false, )"""
    def Integer(self, name: typing.Optional[builtins.str] = None, *, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing an integer in this problem's namespace.

        A shorthand for {py:meth}`DecoratedProblem.Placeholder(dtype=DataType.INTEGER) <brevanquist.DecoratedProblem.Placeholder>`.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.

        See {py:class}`~brevanquist.Placeholder` for the other arguments."""
    def Float(self, name: typing.Optional[builtins.str] = None, *, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a floating-point (real) number in this problem's namespace.

        A shorthand for {py:meth}`DecoratedProblem.Placeholder(dtype=DataType.FLOAT) <brevanquist.DecoratedProblem.Placeholder>`.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.

        See {py:class}`~brevanquist.Placeholder` for the other arguments."""
    def Natural(self, name: typing.Optional[builtins.str] = None, *, less_than: typing.Optional[_core.ExpressionLike] = None, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this problem's namespace.

        A shorthand for {py:meth}`DecoratedProblem.Placeholder(dtype=DataType.NATURAL) <brevanquist.DecoratedProblem.Placeholder>`; `less_than`, when given, replaces `DataType.NATURAL` as the data type.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.
"""
    def Length(self, name: typing.Optional[builtins.str] = None, *, less_than: typing.Optional[_core.ExpressionLike] = None, ndim: typing.Optional[builtins.int] = 0, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this problem's namespace.

        A shorthand for {py:meth}`DecoratedProblem.Natural(ndim=0) <brevanquist.DecoratedProblem.Natural>`; `Length` says that the placeholder gives the length of an axis.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.
"""
    def Dim(self, name: typing.Optional[builtins.str] = None, *, less_than: typing.Optional[_core.ExpressionLike] = None, ndim: typing.Optional[builtins.int] = 0, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this problem's namespace.

        A shorthand for {py:meth}`DecoratedProblem.Natural(ndim=0) <brevanquist.DecoratedProblem.Natural>`; `Dim` says that the placeholder gives the length of an axis.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.
"""
    def Binary(self, name: typing.Optional[builtins.str] = None, *, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a `Placeholder` representing a binary number in this problem's namespace.

        A shorthand for `DecoratedProblem.Placeholder(dtype=DataType.BINARY)`.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.
"""
    def PartialDict(self, name: typing.Optional[builtins.str] = None, *, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...], dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """A shorthand for creating a partial dictionary placeholder with key type"""
    def TotalDict(self, name: typing.Optional[builtins.str] = None, *, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...], dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """A shorthand for creating a total dictionary placeholder with key type"""
    def Graph(self, name: typing.Optional[builtins.str] = None, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike = DataType.NATURAL, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """A placeholder expressing a directed graph with vertices of type `dtype` (without edge weights), represented by a 1-dimensional array of tuples.

        A shorthand for `DecoratedProblem.Placeholder(dtype=(dtype, dtype), ndim=1)`; the vertices are natural numbers unless `dtype` says otherwise.

        Args
        ----
        - `name` (`str | None`): The name of the placeholder. If omitted, the local variable name is used.
"""
    def DecisionVar(self, name: typing.Optional[builtins.str] = None, *, kind: _core.DecisionVarKind, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a {py:class}`~brevanquist.DecisionVar` and registers it to the problem namespace.

        The decision variable is:
        1. a scalar, when neither `shape` nor `dict_keys` is given;
        2. an array of a fixed shape, when `shape` is given;
        3. a dictionary, when `dict_keys` is given;
        4. anything else is an error.

        Args
        ----
        - `name` (`str | None`): The name of the decision variable. If omitted, local variable name is used.
        - `kind` (`DecisionVarKind`): The kind of the variable.
        - `shape`: The length of each axis.
        - `dict_keys`: The key set of a dictionary of variables.
        - `lower_bound`, `upper_bound`: The bounds, expressions of the placeholders and the indices.
        - `latex` (`str | None`): The LaTeX form of the name.
        - `description` (`str | None`): A description for reference.

        Examples
        --------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("example")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     x = problem.DecisionVar(kind=bq.DecisionVarKind.INTEGER, lower_bound=0, upper_bound=10)
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     N = problem.Length()
        ...     y = problem.DecisionVar(kind=bq.DecisionVarKind.BINARY, shape=(N,), lower_bound=0, upper_bound=1)
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     K = problem.CategoryLabel()
        ...     z = problem.DecisionVar(kind=bq.DecisionVarKind.CONTINUOUS, dict_keys=K, lower_bound=0, upper_bound=1)
        >>> sorted(problem.decision_vars)
        ['x', 'y', 'z']"""
    def BinaryVar(self, name: typing.Optional[builtins.str] = None, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a binary decision variable and registers it to the problem namespace.

        A shorthand for {py:meth}`DecoratedProblem.DecisionVar` with the kind fixed.

        Args
        ----
        - `name` (`str | None`): The name of the decision variable. If omitted, local variable name is used.
"""
    def IntegerVar(self, name: typing.Optional[builtins.str] = None, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines an integer decision variable and registers it to the problem namespace.

        A shorthand for {py:meth}`DecoratedProblem.DecisionVar` with the kind fixed.

        Args
        ----
        - `name` (`str | None`): The name of the decision variable. If omitted, local variable name is used.
"""
    def SemiIntegerVar(self, name: typing.Optional[builtins.str] = None, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a semi-integer decision variable and registers it to the problem namespace.

        A shorthand for {py:meth}`DecoratedProblem.DecisionVar` with the kind fixed.

        Args
        ----
        - `name` (`str | None`): The name of the decision variable. If omitted, local variable name is used.
"""
    def ContinuousVar(self, name: typing.Optional[builtins.str] = None, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a continuous decision variable and registers it to the problem namespace.

        A shorthand for {py:meth}`DecoratedProblem.DecisionVar` with the kind fixed.

        Args
        ----
        - `name` (`str | None`): The name of the decision variable. If omitted, local variable name is used.
"""
    def SemiContinuousVar(self, name: typing.Optional[builtins.str] = None, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar: ...
    def CategoryLabel(self, name: typing.Optional[builtins.str] = None, *, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.CategoryLabel:
        """Add a new opaque category label to the namespace.

        Its labels are given with the instance data, as a list of strings or integers.

        Args
        ----
        - `name` (`str | None`): The name of the category label. If omitted, local variable name is used.
        - `latex` (`str | None`): The LaTeX form of the name.
        - `description` (`str | None`): A description for reference."""
    @typing.overload
    def NamedExpr(self, name: builtins.str, definition: _core.ExpressionLike, *, save_in_ommx: builtins.bool = False, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.NamedExpr:
        """Defines a named expression in this problem's namespace.

        A named expression gives a name to a sub-expression of the model, defined in terms of other items. With `save_in_ommx=True` it is saved as a named function in the OMMX output; otherwise it is only expanded inline where it is used.

        Example
        -------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("example")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     x = problem.Float(shape=(3,))
        ...     total = problem.NamedExpr(x.sum(), save_in_ommx=True)
        >>> list(problem.named_exprs)
        ['total']"""
    @typing.overload
    def NamedExpr(self, definition: _core.ExpressionLike, *, save_in_ommx: builtins.bool = False, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.NamedExpr:
        """Defines a named expression (name inferred from variable name).

        See the other overload for full documentation."""
    @typing.overload
    def DependentVar(self, name: builtins.str, definition: _core.ExpressionLike, *, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.NamedExpr:
        """.. deprecated::
            Deprecated in favour of ``NamedExpr``.
            Please refer there for details."""
    @typing.overload
    def DependentVar(self, definition: _core.ExpressionLike, *, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.NamedExpr:
        """.. deprecated::
            Deprecated in favour of ``NamedExpr``.
            Please refer there for details."""
    @typing.overload
    def Constraint(self, name: builtins.str, expression: _core.ExpressionLike, *, description: typing.Optional[builtins.str] = None) -> _core.Constraint:
        """Constructs `Constraint` object from comparison expression, __WITHOUT__ registering it to the problem.
        Use `+=` operator to register the constraint to the problem."""
    @typing.overload
    def Constraint(self, name: builtins.str, expression: ExpressionFunction, *, domain: _core.ExpressionLike, description: typing.Optional[builtins.str] = None) -> _core.Constraint:
        """Constructs ``Constraint`` family with the index set ``domain`` and function ``expression`` to build comparison expression from each index, __WITHOUT__ registering it to the problem.
        Use `+=` operator to register the constraint to the problem."""
    @typing.overload
    def Constraint(self, name: str, expressions: typing.Generator[Expression] | builtins.list[Expression], *, description: typing.Optional[builtins.str] = None) -> _core.Constraint:
        """Comprehension syntax for bq.prod (NOTE: only works with decorated API!)"""
    def get_problem_schema(self) -> builtins.dict[typing.Any, typing.Any]:
        """Returns the schema of the problem.

        Returns
        --------
        - `schema`: The dictionary containing the schema of the problem."""
    def generate_random_dataset(self, _default: typing.Any, _options: typing.Any, _seed: typing.Optional[builtins.int]) -> typing.Any:
        """Generates a dictionary of random `InstanceDataValue` for a given problem.

        Each parameter's values are drawn from ranges: `default` holds the options of every parameter and `options` those of single parameters by name, each a dictionary with the keys "size" (the range of lengths and key counts) and "value" (the range of values); a range is a number, a `range`, a `(lower, upper)` tuple or the dictionary of an interval builder of `brevanquist.generation`. `seed` makes the draws reproducible.

        Example
        -------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("example")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     N = problem.Length()
        ...     w = problem.Natural(shape=(N,))
        ...     print(problem.generate_random_dataset(seed=1, default={"value": (1, 10)}))
        {'N': 7, 'w': array([5, 6, 4, 7, 2, 1, 4])}"""
    def generate_random_instance(self, _default: typing.Any, _options: typing.Any, _seed: typing.Optional[builtins.int], _hints: typing.Optional[typing.Any]) -> typing.Any:
        """Generates random `ommx.v1.Instance` for a given problem.

        Each parameter's values are drawn from ranges: `default` holds the options of every parameter and `options` those of single parameters by name, each a dictionary with the keys "size" (the range of lengths and key counts) and "value" (the range of values); a range is a number, a `range`, a `(lower, upper)` tuple or the dictionary of an interval builder of `brevanquist.generation`. `seed` makes the draws reproducible.

        Example
        -------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("example")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     N = problem.Length()
        ...     c = problem.Float(shape=(N,))
        ...     x = problem.BinaryVar(shape=(N,))
        ...     problem += bq.sum(c[i] * x[i] for i in N)
        ...     instance = problem.generate_random_instance(seed=1, default={"value": (1, 5)})
        ...     print(len(instance.decision_variables))
        3"""
    def type_of(self, name: builtins.str) -> _brevanquist.Type:
        """Returns the type associated with a given name (eg. of a placeholder or decision variable).

        :raises ModelingError: If the name is undefined in this problem's namespace."""
    def infer(self, expr: _core.ExpressionLike) -> _brevanquist.Type:
        """Infers the resulting type of an expression using this problem as a namespace.

        Mostly meant for testing, not for writing models.

        Example
        -------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("example")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     x = problem.BinaryVar(shape=(3,))
        ...     print(problem.infer(x.sum()))
        natural!"""
    def eval(self, instance_data: builtins.dict[builtins.str, typing.Any], *, fixed_variables: typing.Optional[typing.Mapping[builtins.str, float | typing.Mapping[str, float] | typing.Mapping[int, float] | typing.Mapping[builtins.tuple[typing.Any, ...], float]]] = None, constraint_detection: typing.Optional[ConstraintDetectionConfig | builtins.bool] = None) -> ommx.v1.Instance: ...
    @typing.overload
    def __iadd__(self, other: _core.Constraint) -> DecoratedProblem:
        """Add constraint to the problem."""
    @typing.overload
    def __iadd__(self, other: _core.ExpressionLike) -> DecoratedProblem:
        """Add an expression as a term to the objective function of the problem."""
    def __isub__(self, other: _core.ExpressionLike) -> Problem:
        """Add an expression as a subtracted term to the objective function of the problem. That is, the new objective function becomes `old_objective - other`"""


@typing.final
class DesugaredProblemBuilder:
    def __call__(self) -> None: ...


@typing.final
class ConstraintHintName:
    """Name of constraint hits. To be used in `ConstraintDetectionConfig.constraint_hints`."""
    OneHot: ConstraintHintName
    """One-hot constraint, or simplicial constraint.
    A one-hot constraint on binary variables x_1, x_2, ..., x_n requires that exactly one of the variables is set to 1, and the others are set to 0.
    This can be expressed as $x_1 + \\dots + x_n = 1$ ."""
    Sos1: ConstraintHintName


class ModelingError(builtins.Exception):
    ...


class CompileError(builtins.Exception):
    ...


class ProtobufError(builtins.Exception):
    ...


class TypeError(builtins.Exception):
    ...


class ConstraintHintWarning(builtins.UserWarning):
    ...


@typing.final
class Namespace:
    def __new__(cls) -> _brevanquist.Namespace: ...
    @staticmethod
    def from_problem(problem: _brevanquist.Problem) -> _brevanquist.Namespace: ...
    def add_category_label(self, label: _core.CategoryLabel) -> None:
        """Add a new opaque category label to the namespace."""
    def add_placeholder(self, placeholder: _core.Placeholder) -> None: ...
    def Placeholder(self, name: builtins.str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    def add_decision_var(self, var: _core.DecisionVar) -> None: ...
    def type_of(self, name: builtins.str) -> typing.Optional[_brevanquist.Type]: ...
    def infer(self, expr: _core.ExpressionLike) -> _brevanquist.Type: ...


@typing.final
class Problem:
    """A mathematical optimization problem."""
    @property
    def name(self) -> builtins.str: ...
    @property
    def sense(self) -> _core.ProblemSense: ...
    @property
    def objective(self) -> _core.Expression: ...
    @objective.setter
    def objective(self, value: _core.ExpressionLike) -> None: ...
    @property
    def description(self) -> builtins.str: ...
    @property
    def constraints(self) -> builtins.dict[builtins.str, builtins.list[_core.Constraint]]: ...
    @property
    @typing_extensions.deprecated("Since Brevanquist 2, compiler requires ALL the placeholders to be defined and hence it doesn't make sense to provide this method anymore. Use `placeholders` instead.")  # since 2.4.0
    def used_placeholders(self) -> builtins.list[_core.Placeholder]:
        """The placeholders used in the expressions of the problem (objective and constraints); placeholders declared and never used are left out.

        Deprecated since 2.4.0: the compiler requires all placeholders to be defined; use `placeholders` instead."""
    @property
    def decision_vars(self) -> builtins.dict[builtins.str, _core.DecisionVar]: ...
    @property
    def placeholders(self) -> builtins.dict[builtins.str, _core.Placeholder]: ...
    @property
    def named_exprs(self) -> builtins.dict[builtins.str, _core.NamedExpr]: ...
    @property
    @typing_extensions.deprecated("use named_exprs instead")  # since 2.3.1
    def dependent_vars(self) -> builtins.dict[builtins.str, _core.NamedExpr]:
        """Deprecated since 2.3.1: use named_exprs instead."""
    @property
    def category_labels(self) -> builtins.dict[builtins.str, _core.CategoryLabel]: ...
    def eval(self, instance_data: builtins.dict[builtins.str, typing.Any], *, fixed_variables: typing.Optional[typing.Mapping[builtins.str, float | typing.Mapping[str, float] | typing.Mapping[int, float] | typing.Mapping[builtins.tuple[typing.Any, ...], float]]] = None, prune_unused_dec_vars: builtins.bool = False, constraint_detection: typing.Optional[ConstraintDetectionConfig | builtins.bool] = None) -> ommx.v1.Instance:
        """Compiles the problem with the instance data into an `ommx.v1.Instance`.

        A shorthand for `Compiler.from_problem(self, instance_data).eval_problem(self)`: every call creates a new compiler, so decision-variable and constraint ids may differ between the instances of two calls. `fixed_variables` maps decision-variable names to a number or to a dict from subscripts to numbers; `prune_unused_dec_vars` leaves out the decision variables that neither the objective nor a constraint uses; `constraint_detection` is a `ConstraintDetectionConfig` or a bool."""
    def update(self, func: typing.Callable[..., typing.Any]) -> _brevanquist.DesugaredProblemBuilder:
        """Updates this problem by running the decorated function against it.

        The function is not called as written: its source is read, builder calls assigned to a variable are named after it, and comprehensions passed to `sum`, `prod`, `min`, `max`, `stream`, `set`, `genarray`, `gendict` and `Constraint` become model-building calls. Its first parameter receives this problem; further parameters receive the problem's items of the same names. The function runs once, during decoration, and its name is left bound to a `DesugaredProblemBuilder`, which must not be called.

        Example
        -------
        >>> import brevanquist as bq
        >>> problem = bq.Problem("knapsack")
        >>> @problem.update
        ... def _(problem: bq.DecoratedProblem):
        ...     N = problem.Length()
        ...     x = problem.BinaryVar(shape=(N,))
        ...     problem += bq.sum(x[i] for i in N)"""
    @staticmethod
    def define(name: builtins.str, *, sense: _core.ProblemSense = _core.ProblemSense.MINIMIZE, description: typing.Optional[builtins.str] = None) -> typing.Callable[[typing.Callable[..., typing.Any]], Problem]:
        """Returns a decorator that defines a new problem from a function.

        The decorated function runs as with `Problem.update`, against a new problem with the given name, sense and description; the decorated name is bound to that problem.

        Example
        -------
        >>> import brevanquist as bq
        >>> @bq.Problem.define("knapsack", sense=bq.ProblemSense.MAXIMIZE)
        ... def knapsack(problem: bq.DecoratedProblem):
        ...     N = problem.Length()
        ...     x = problem.BinaryVar(shape=(N,))
        ...     problem += bq.sum(x[i] for i in N)"""
    def generate_random_dataset(self, default: typing.Mapping[builtins.str, builtins.range | tuple[typing.Optional[builtins.int], typing.Optional[builtins.int]] | builtins.int | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | builtins.range | tuple[typing.Optional[builtins.float], typing.Optional[builtins.float]] | builtins.int | builtins.float | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | typing.Sequence[builtins.str]] = {'size': None, 'value': {'start': {'Included': -5.0}, 'end': {'Included': 5.0}}, 'keys': None}, options: typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.range | tuple[typing.Optional[builtins.int], typing.Optional[builtins.int]] | builtins.int | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | builtins.range | tuple[typing.Optional[builtins.float], typing.Optional[builtins.float]] | builtins.int | builtins.float | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | typing.Sequence[builtins.str]]] = {}, seed: typing.Optional[builtins.int] = None) -> builtins.dict[builtins.str, builtins.int | builtins.float | numpy.typing.NDArray[numpy.float64] | numpy.typing.NDArray[numpy.int64] | builtins.list[typing.Any] | builtins.dict[typing.Any, typing.Any] | builtins.str]:
        """Generates random instance data for the problem: a label list for every category label and a value for every placeholder, as a dict that `Problem.eval` accepts. `generate_random_instance` compiles such data into an `ommx.v1.Instance` at once.

        `options` maps a parameter's name to its options dict, with the optional entries "size" (every length or count the declaration leaves open; 1 to 5 when absent), "value" (every number drawn; the closed range from -5 to 5 when absent) and "keys". A parameter without an entry of its own takes `default` (the built-in options when omitted); an entry replaces the defaults as a whole. With `seed` (an unsigned 64-bit integer) the same data is drawn every time; without it the operating system seeds the generator. Data expected to take more memory than the process may still allocate (its Python objects included) raises `MemoryError` naming the parameter before it is drawn; Ctrl-C stops a long draw.

        A range hint is a number (that value alone), a `range` with step 1, a `(lower, upper)` tuple (upper excluded, either side may be None), a tuple of two bound dicts, a bounds dict such as `{"start": {"Included": 0}, "end": "Unbounded"}`, or the result of the interval functions of `generation`, `generation.size` and `generation.value` (`closed`, `open`, `closed_open`, `open_closed`, `at_least`, `greater_than`, `at_most`, `less_than`).

        Every category label needs an entry: its "keys" are its labels, or "size" labels named after it (`L_0`, `L_1`, ...) are made. A partial dict gets an entry per given "keys", or "size" keys chosen among all of its keys (all of them without a size).

        Example:

            >>> import brevanquist as bq
            >>> p = bq.Problem("p")
            >>> N = p.Natural("N")
            >>> c = p.Float("c", shape=(N,))
            >>> data = p.generate_random_dataset(
            ...     options={"N": {"value": range(10, 20)},
            ...              "c": {"value": bq.generation.closed(-1.0, 1.0)}},
            ...     seed=123)
            >>> data["N"]
            11"""
    def generate_random_instance(self, default: typing.Mapping[builtins.str, builtins.range | tuple[typing.Optional[builtins.int], typing.Optional[builtins.int]] | builtins.int | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | builtins.range | tuple[typing.Optional[builtins.float], typing.Optional[builtins.float]] | builtins.int | builtins.float | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | typing.Sequence[builtins.str]] = {'size': None, 'value': {'start': {'Included': -5.0}, 'end': {'Included': 5.0}}, 'keys': None}, options: typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.range | tuple[typing.Optional[builtins.int], typing.Optional[builtins.int]] | builtins.int | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.int] | typing.Literal['Unbounded']] | builtins.range | tuple[typing.Optional[builtins.float], typing.Optional[builtins.float]] | builtins.int | builtins.float | None | typing.Mapping[builtins.str, typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | tuple[typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded'], typing.Mapping[builtins.str, builtins.float] | typing.Literal['Unbounded']] | typing.Sequence[builtins.str]]] = {}, seed: typing.Optional[builtins.int] = None, fixed_variables: typing.Optional[typing.Mapping[builtins.str, float | typing.Mapping[str, float] | typing.Mapping[int, float] | typing.Mapping[builtins.tuple[typing.Any, ...], float]]] = None, prune_unused_dec_vars: builtins.bool = False, constraint_detection: typing.Optional[ConstraintDetectionConfig | builtins.bool] = None) -> typing.Any:
        """Generates a random `ommx.v1.Instance` of the problem: random data drawn as `generate_random_dataset` draws it for `default`, `options` and `seed`, then compiled as `Problem.eval` compiles instance data, with `fixed_variables`, `prune_unused_dec_vars` and `constraint_detection` as there. Generated data fix no decision variable.

        Example:

            >>> import brevanquist as bq
            >>> p = bq.Problem("p")
            >>> N = p.Length("N")
            >>> x = p.BinaryVar("x", shape=(N,))
            >>> p += p.Constraint("pick_one", x.sum() == 1)
            >>> options = {"N": {"value": range(2, 5)}}
            >>> instance = p.generate_random_instance(options=options, seed=1)
            >>> len(instance.constraint_hints.one_hot_constraints)
            1
            >>> instance = p.generate_random_instance(
            ...     options=options, seed=1, constraint_detection=False)
            >>> len(instance.constraint_hints.one_hot_constraints)
            0"""
    def DecisionVar(self, name: builtins.str, *, kind: _core.DecisionVarKind, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a decision variable of the given kind in this problem's namespace."""
    def BinaryVar(self, name: builtins.str, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a binary decision variable (bounds 0 and 1) in this problem's namespace."""
    def IntegerVar(self, name: builtins.str, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines an integer decision variable in this problem's namespace."""
    def SemiIntegerVar(self, name: builtins.str, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a semi-integer decision variable in this problem's namespace."""
    def ContinuousVar(self, name: builtins.str, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a continuous decision variable in this problem's namespace."""
    def SemiContinuousVar(self, name: builtins.str, *, shape: typing.Optional[_core.ExpressionLike | typing.Sequence[_core.ExpressionLike]] = None, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.ExpressionLike] = None, lower_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, upper_bound: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike] | ExpressionFunction, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.DecisionVar:
        """Defines a semi-continuous decision variable in this problem's namespace."""
    def namespace(self) -> _brevanquist.Namespace:
        """A copy of this problem's namespace; later declarations do not appear in it."""
    def NamedExpr(self, name: builtins.str, definition: _core.ExpressionLike, /, *, save_in_ommx: builtins.bool = False, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.NamedExpr:
        """Defines a named expression in this problem's namespace.

        With `save_in_ommx=True` the compiled instance carries the expression as a named function."""
    @typing_extensions.deprecated("use NamedExpr instead")  # since 2.3.1
    def DependentVar(self, name: builtins.str, definition: _core.ExpressionLike, /, *, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.NamedExpr:
        """Deprecated: use `NamedExpr` instead."""
    @typing.overload
    def Placeholder(self, name: str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: bool = False, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    @typing.overload
    def Placeholder(self, name: str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.ExpressionLike, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    @typing.overload
    def Placeholder(self, name: str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.ExpressionLike, partial_dict: typing.Literal[False], description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    @typing.overload
    def Placeholder(self, name: str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...], partial_dict: typing.Literal[True], description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    @typing.overload
    def Placeholder(self, name: str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...], partial_dict: builtins.bool, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    @typing.overload
    def Placeholder(self, name: str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, description: typing.Optional[builtins.str] = None, latex: typing.Optional[builtins.str] = None) -> _core.Placeholder: ...
    def Integer(self, name: builtins.str, *, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing an integer in this problem's namespace.

        A shorthand for {py:meth}`Problem.Placeholder(dtype=DataType.INTEGER) <brevanquist.Problem.Placeholder>`, provided for clarity and convenience.
        See {py:class}`~brevanquist.Placeholder` for more details on placeholders."""
    def Float(self, name: builtins.str, *, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a floating-point (real) number in this problem's namespace.

        A shorthand for {py:meth}`Problem.Placeholder(dtype=DataType.FLOAT) <brevanquist.Problem.Placeholder>`, provided for clarity and convenience.
        See {py:class}`~brevanquist.Placeholder` for more details on placeholders."""
    def Natural(self, name: builtins.str, *, less_than: typing.Optional[_core.ExpressionLike] = None, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this problem's namespace.

        A shorthand for {py:meth}`Problem.Placeholder(dtype=tpe) <brevanquist.Problem.Placeholder>` provided for clarity and convenience,
        where `tpe` is `less_than` if provided, and `DataType.NATURAL` otherwise.
        See {py:class}`~brevanquist.Placeholder` for more details on placeholders."""
    def Length(self, name: builtins.str, *, less_than: typing.Optional[_core.ExpressionLike] = None, ndim: typing.Optional[builtins.int] = 0, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this problem's namespace.

        This is just a shorthand for {py:meth}`Problem.Natural(ndim=0) <brevanquist.Problem.Natural>` and effectively the same as any other natural
        placeholder for practical purposes. The use of `Length` is recommended just for clarity when
        defining a placeholder which will be used to define the length of multi-dimensional objects.

        See {py:class}`~brevanquist.Placeholder` for more details on placeholders."""
    def Dim(self, name: builtins.str, *, less_than: typing.Optional[_core.ExpressionLike] = None, ndim: typing.Optional[builtins.int] = 0, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a {py:class}`~brevanquist.Placeholder` representing a natural number in this problem's namespace.

        This is just a shorthand for {py:meth}`Problem.Natural(ndim=0) <brevanquist.Problem.Natural>` and effectively the same as any other natural
        placeholder for practical purposes. The use of `Dim` is recommended just for clarity when
        defining a placeholder which will be used to define the length of multi-dimensional objects.

        See {py:class}`~brevanquist.Placeholder` for more details on placeholders."""
    def Binary(self, name: builtins.str, *, ndim: typing.Optional[builtins.int] = None, shape: typing.Optional[typing.Optional[_core.ExpressionLike] | typing.Sequence[typing.Optional[_core.ExpressionLike]]] = None, jagged: builtins.bool = False, dict_keys: typing.Optional[_core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...]] = None, partial_dict: typing.Optional[builtins.bool] = None, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """Defines a `Placeholder` representing a binary number in this problem's namespace.

        A shorthand for `Problem.Placeholder(dtype=DataType.BINARY)`, provided for clarity and convenience.
        See `Problem.Placeholder` for more details on placeholders."""
    def PartialDict(self, name: builtins.str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...], latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """A shorthand for creating a partial dictionary placeholder with key type"""
    def TotalDict(self, name: builtins.str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike, dict_keys: _core.DataType | builtins.type[typing.Any] | _core.CategoryLabel | _core.ExpressionLike | builtins.tuple[typing.Any, ...], latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """A shorthand for creating a total dictionary placeholder with key type"""
    def Graph(self, name: builtins.str, *, dtype: _core.DataType | builtins.type[typing.Any] | builtins.tuple[typing.Any, ...] | _core.CategoryLabel | _core.ExpressionLike = DataType.NATURAL, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.Placeholder:
        """A placeholder expressing a directed graph (without edge weights), represented by a 1-dimensional array of tuples.

        A shorthand for `Problem.Placeholder(dtype=(vertex, vertex), ndim=1)`.
        By default `vertex` is `DataType.Natural` but can be specified."""
    def CategoryLabel(self, name: builtins.str, *, latex: typing.Optional[builtins.str] = None, description: typing.Optional[builtins.str] = None) -> _core.CategoryLabel:
        """Add a new opaque category label to the namespace.

        A category label corresponds to a set of labels representing some specific category (e.g. the name of percels, or the ids of factors, etc).
        A value of category label is treated opaque in Brevanquist, and can only be tested for equality / non-equality and used as keys in dictionary-like structures.

        {py:class}`~brevanquist.CategoryLabel` objects can be created via {py:meth}`Problem.CategoryLabel() <brevanquist.Problem.CategoryLabel>`.
        The concrete values should be given in `instance_data` dictionary together with placeholder values when creating a {py:class}`~brevanquist.Compiler` object or in {py:meth}`Problem.eval() <brevanquist.Problem.eval>`.
        In `instance_data`, category label should be given a list of either strings or integers.

        Args
        ----
        - `name` (`str`): The name of the category label.
        - `latex` (`str`, optional): An optional LaTeX representation to be used in Jupyter notebook.
          - When not provided, `name` is used by default.
        - `description` (`str`, optional): An optional description for user reference."""
    def __new__(cls, name: builtins.str, *, sense: _core.ProblemSense = _core.ProblemSense.MINIMIZE, description: typing.Optional[builtins.str] = None) -> _brevanquist.Problem: ...
    def __repr__(self) -> builtins.str: ...
    @typing.overload
    def __iadd__(self, other: _core.Constraint) -> Problem:
        """Add constraint to the problem."""
    @typing.overload
    def __iadd__(self, other: _core.ExpressionLike) -> Problem:
        """Add an expression as a term to the objective function of the problem."""
    def __isub__(self, other: _core.ExpressionLike) -> Problem:
        """Add an expression as a subtracted term to the objective function of the problem. That is, the new objective function becomes `old_objective - other`"""
    @typing.overload
    def Constraint(self, name: str, expression: _core.ExpressionLike, *, description: typing.Optional[builtins.str] = None) -> _core.Constraint:
        """Constructs `Constraint` object, __WITHOUT__ registering it to the problem.
        Use `+=` operator to register the constraint to the problem."""
    @typing.overload
    def Constraint(self, name: str, expression: ExpressionFunction, *, domain: _core.ExpressionLike, description: typing.Optional[builtins.str] = None) -> _core.Constraint:
        """Constructs `Constraint` object, __WITHOUT__ registering it to the problem.
        Use `+=` operator to register the constraint to the problem."""
    def _repr_latex_(self) -> builtins.str: ...
    def to_protobuf(self) -> bytes:
        """Serializes this problem into a protobuf byte message"""
    @staticmethod
    def from_protobuf(buf: bytes) -> _brevanquist.Problem:
        """Constructs a problem by deserializing a sequence of bytes as a protobuf message."""
    def get_problem_schema(self) -> builtins.dict[typing.Any, typing.Any]:
        """Returns the schema of the problem."""
    def type_of(self, name: builtins.str) -> typing.Optional[_brevanquist.Type]:
        """Returns the type associated with a given name (eg. of a placeholder or decision variable).

        Mostly meant for testing, not for writing models.

        Raises
        ------
        `ModelingError` if the name is not defined in this problem."""
    def infer(self, expr: _core.ExpressionLike) -> _brevanquist.Type:
        """Infers the resulting type of an expression using this problem as a namespace.

        Mostly meant for testing, not for writing models.

        Example
        -------
        >>> import brevanquist as bq
        >>> p = bq.Problem("p")
        >>> x = p.BinaryVar("x", shape=(3,))
        >>> print(p.infer(x.sum()))
        natural!
        >>> y = p.IntegerVar("y", shape=(3,), lower_bound=0, upper_bound=5)
        >>> print(p.infer(y.sum()))
        int!"""


@typing.final
class Type:
    def __str__(self) -> builtins.str: ...
    def _repr_latex_(self) -> builtins.str: ...


def abs(expr: _core.ExpressionLike) -> _core.Expression:
    """The absolute value of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def ceil(expr: _core.ExpressionLike) -> _core.Expression:
    """`expr` rounded up to a whole number.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def floor(expr: _core.ExpressionLike) -> _core.Expression:
    """`expr` rounded down to a whole number."""
def log2(expr: _core.ExpressionLike) -> _core.Expression:
    """The binary logarithm of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def log10(expr: _core.ExpressionLike) -> _core.Expression:
    """The decimal logarithm of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def ln(expr: _core.ExpressionLike) -> _core.Expression:
    """The natural logarithm of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def cos(expr: _core.ExpressionLike) -> _core.Expression:
    """The cosine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def sin(expr: _core.ExpressionLike) -> _core.Expression:
    """The sine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def tan(expr: _core.ExpressionLike) -> _core.Expression:
    """The tangent of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def cosh(expr: _core.ExpressionLike) -> _core.Expression:
    """The hyperbolic cosine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def sinh(expr: _core.ExpressionLike) -> _core.Expression:
    """The hyperbolic sine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def tanh(expr: _core.ExpressionLike) -> _core.Expression:
    """The hyperbolic tangent of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def acos(expr: _core.ExpressionLike) -> _core.Expression:
    """The arccosine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def asin(expr: _core.ExpressionLike) -> _core.Expression:
    """The arcsine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def atan(expr: _core.ExpressionLike) -> _core.Expression:
    """The arctangent of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def acosh(expr: _core.ExpressionLike) -> _core.Expression:
    """The inverse hyperbolic cosine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def asinh(expr: _core.ExpressionLike) -> _core.Expression:
    """The inverse hyperbolic sine of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def atanh(expr: _core.ExpressionLike) -> _core.Expression:
    """The inverse hyperbolic tangent of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def exp(expr: _core.ExpressionLike) -> _core.Expression:
    """The exponential of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def diff(lhs: _core.ExpressionLike, rhs: _core.ExpressionLike) -> _core.Expression:
    """The set difference: the elements of `lhs` that are not in `rhs`."""
def neg(expr: _core.ExpressionLike) -> _core.Expression:
    """The negation of `expr`, as `-expr`."""
def sqrt(expr: _core.ExpressionLike) -> _core.Expression:
    """The square root of `expr`.

    `expr` must be a scalar. Evaluating a model in which this is applied to decision variables is not supported."""
def band(lhs: _core.ExpressionLike, rhs: _core.ExpressionLike) -> _core.Expression:
    """Logical and."""
def bor(lhs: _core.ExpressionLike, rhs: _core.ExpressionLike) -> _core.Expression:
    """Logical or."""
def xor(lhs: _core.ExpressionLike, rhs: _core.ExpressionLike) -> _core.Expression:
    """Exclusive or."""
def bnot(expr: _core.ExpressionLike) -> _core.Expression:
    """Logical negation."""
def __main__() -> builtins.int:
    """Run the Brevanquist command-line interface and return its exit status."""
def is_same(src: typing.Any, dst: typing.Any) -> builtins.bool:
    """Return `true` if `src` and `dst` are the same object defined by Brevanquist.

    Args:
        src: An object of this module (an expression, a placeholder, a decision variable, a
            problem, ...), or an iterable of such objects.
        dst: The same.

    Returns:
        `True` when both describe the same model element (iterables: pairwise), else `False`.

    Example:
        Two placeholders of the same name and data type declared in two different problems are
        the same; a third one with a different `ndim` is not.

        >>> import brevanquist as bq
        >>> a = bq.Problem("a").Float("c", ndim=1)
        >>> bq.is_same(a, bq.Problem("b").Float("c", ndim=1))
        True
        >>> bq.is_same(a, bq.Problem("b").Float("c", ndim=2))
        False

    Raises:
        TypeError: when the objects cannot be compared, or two iterables differ in length.

    Note:
        Descriptions and LaTeX texts take no part: two placeholders that differ only in their
        descriptions are the same."""
def product(*sets: typing.Any) -> _core.Expression:
    """The stream of the Cartesian product of the given sets."""
def count(category_label: _core.CategoryLabel) -> _core.Expression:
    """The number of labels of a category label."""
@typing.overload
def range(*args: typing.Any) -> _core.Expression:
    """The integers `range(stop)`, `range(start, stop)` or `range(start, stop, step)`, as in Python.

    The bounds must be integers or natural numbers that do not depend on decision variables."""
@typing.overload
def range(stop: _core.ExpressionLike) -> _core.Expression:
    """The integers `range(stop)`, `range(start, stop)` or `range(start, stop, step)`, as in Python.

    The bounds must be integers or natural numbers that do not depend on decision variables."""
@typing.overload
def range(start: _core.ExpressionLike, stop: _core.ExpressionLike, step: _core.ExpressionLike = 1) -> _core.Expression:
    """The integers `range(stop)`, `range(start, stop)` or `range(start, stop, step)`, as in Python.

    The bounds must be integers or natural numbers that do not depend on decision variables."""
@typing.overload
def genarray(func: ExpressionFunction, shape: _core.ExpressionLike | typing.Sequence[_core.ExpressionLike]) -> _core.Expression:
    """The array of the given shape whose element at an index is `func` applied to the indices:
    `genarray(lambda t, i: A[t, i] * 2, (T, N))`."""
@typing.overload
def genarray(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """The array of the given shape whose element at an index is `func` applied to the indices:
    `genarray(lambda t, i: A[t, i] * 2, (T, N))`."""
@typing.overload
def gendict(func: ExpressionFunction, keys: _core.ExpressionLike) -> _core.Expression:
    """The dictionary mapping every key of `keys` to `func(key)`: `gendict(lambda k: c[k], K)`."""
@typing.overload
def gendict(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """The dictionary mapping every key of `keys` to `func(key)`: `gendict(lambda k: c[k], K)`."""
def roll(operand: _core.ExpressionLike, shift: typing.Any, *, axis: typing.Optional[builtins.int] = None) -> _core.Expression:
    """`operand` shifted cyclically by `shift` positions along `axis` (the first axis by default)."""
@typing.overload
def sum(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """The sum of an expression's elements, in one of three forms:

    - `sum(expr)`: all elements of a tensor or stream;
    - `sum(expr, axis=...)`: along the given axes of a tensor;
    - `sum(index_set, callable)`: the sum of `callable(i)` for every `i` of `index_set`,
      as in `sum(N, lambda i: w[i] * x[i])`."""
@typing.overload
def sum(operand: _core.ExpressionLike, *, axis: typing.Optional[_core.ExpressionLike] = None) -> _core.Expression:
    """The sum of an expression's elements, in one of three forms:

    - `sum(expr)`: all elements of a tensor or stream;
    - `sum(expr, axis=...)`: along the given axes of a tensor;
    - `sum(index_set, callable)`: the sum of `callable(i)` for every `i` of `index_set`,
      as in `sum(N, lambda i: w[i] * x[i])`."""
@typing.overload
def sum(index: _core.ExpressionLike, operand: ExpressionFunction) -> _core.Expression:
    """The sum of an expression's elements, in one of three forms:

    - `sum(expr)`: all elements of a tensor or stream;
    - `sum(expr, axis=...)`: along the given axes of a tensor;
    - `sum(index_set, callable)`: the sum of `callable(i)` for every `i` of `index_set`,
      as in `sum(N, lambda i: w[i] * x[i])`."""
@typing.overload
def prod(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """The product of an expression's elements: `prod(expr)`, `prod(expr, axis=...)` or
    `prod(index_set, callable)`."""
@typing.overload
def prod(operand: _core.ExpressionLike, *, axis: typing.Optional[_core.ExpressionLike] = None) -> _core.Expression:
    """The product of an expression's elements: `prod(expr)`, `prod(expr, axis=...)` or
    `prod(index_set, callable)`."""
@typing.overload
def prod(index: _core.ExpressionLike, operand: ExpressionFunction) -> _core.Expression:
    """The product of an expression's elements: `prod(expr)`, `prod(expr, axis=...)` or
    `prod(index_set, callable)`."""
@typing.overload
def min(lhs: _core.ExpressionLike, rhs: _core.ExpressionLike) -> _core.Expression:
    """The minimum: `min(expr)` over all elements, `min(expr, axis=...)` along axes, or `min(a, b)`
    elementwise."""
@typing.overload
def min(operand: _core.ExpressionLike, *, axis: typing.Optional[_core.ExpressionLike] = None) -> _core.Expression:
    """The minimum: `min(expr)` over all elements, `min(expr, axis=...)` along axes, or `min(a, b)`
    elementwise."""
@typing.overload
def min(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """The minimum: `min(expr)` over all elements, `min(expr, axis=...)` along axes, or `min(a, b)`
    elementwise."""
@typing.overload
def max(lhs: _core.ExpressionLike, rhs: _core.ExpressionLike) -> _core.Expression:
    """The maximum: `max(expr)` over all elements, `max(expr, axis=...)` along axes, or `max(a, b)`
    elementwise."""
@typing.overload
def max(operand: _core.ExpressionLike, *, axis: typing.Optional[_core.ExpressionLike] = None) -> _core.Expression:
    """The maximum: `max(expr)` over all elements, `max(expr, axis=...)` along axes, or `max(a, b)`
    elementwise."""
@typing.overload
def max(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """The maximum: `max(expr)` over all elements, `max(expr, axis=...)` along axes, or `max(a, b)`
    elementwise."""
def flat_map(func: ExpressionFunction, arg: _core.ExpressionLike) -> _core.Expression:
    """Like `map`, with the sequences that `func` returns concatenated into one stream."""
@typing.overload
def stream(operand: _core.ExpressionLike) -> _core.Expression:
    """`operand` as a stream: an ordered, lazily evaluated sequence that may hold duplicates.

    A natural number `N` streams 0, 1, ..., N-1; an array, a dictionary or a range streams its
    elements; a tuple of these streams their Cartesian product."""
@typing.overload
def stream(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """`operand` as a stream: an ordered, lazily evaluated sequence that may hold duplicates.

    A natural number `N` streams 0, 1, ..., N-1; an array, a dictionary or a range streams its
    elements; a tuple of these streams their Cartesian product."""
@typing.overload
@typing_extensions.deprecated("use brevanquist.stream instead")  # since 2.8.0
def set(operand: _core.ExpressionLike) -> _core.Expression:
    """Deprecated: use `stream`, which builds the same expression."""
@typing.overload
def set(x: typing.Generator[_core.ExpressionLike, None, None]) -> _core.Expression:
    """Deprecated: use `stream`, which builds the same expression."""
def filter(predicate: ExpressionFunction, operand: _core.ExpressionLike) -> _core.Expression:
    """The elements of `operand` for which `predicate` holds: `filter(lambda i: i % 2 == 0, N)`."""
def rows(array: _core.ExpressionLike) -> _core.Expression:
    """The stream over the first axis of a multi-dimensional array: each element is a row."""
def indices(array: _core.ExpressionLike) -> _core.Expression:
    """The stream of the indices of an array or jagged array."""
def enumerate(operand: _core.ExpressionLike) -> _core.Expression:
    """The stream of (index, element) pairs, indices counted from 0."""
def unique(operand: _core.ExpressionLike) -> _core.Expression:
    """The stream without duplicates, first occurrences kept in order."""
def ndenumerate(operand: _core.ExpressionLike) -> _core.Expression:
    """The elements of a tensor or jagged array paired with their index tuples."""
def keys(dictionary: _core.ExpressionLike) -> _core.Expression:
    """The keys of a dictionary-like expression."""
def values(dictionary: _core.ExpressionLike) -> _core.Expression:
    """The values of a dictionary-like expression."""
def items(dictionary: _core.ExpressionLike) -> _core.Expression:
    """The (key, value) pairs of a dictionary-like expression."""
def map(func: ExpressionFunction, arg: _core.ExpressionLike) -> _core.Expression:
    """`func` applied to each element of `arg`: `map(lambda i: w[i], N)`.

    A natural number `N` as `arg` streams 0, 1, ..., N-1."""
def to_protobuf(problem: _brevanquist.Problem) -> bytes:
    """Serializes a problem into a protobuf byte message"""
def from_protobuf(buf: bytes) -> _brevanquist.Problem:
    """Constructs a problem by deserializing a sequence of bytes as a protobuf message."""
