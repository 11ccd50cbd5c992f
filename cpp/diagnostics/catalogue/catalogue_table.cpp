// The catalogue table itself. Texts are the system's own; "\n" in a template is a line break.
#include "diagnostics/catalogue/catalogue.h"

namespace bq::diagnostics {
namespace {

// Rows are positional aggregates, so the last three numbers are code, reserved and internal, in
// that order; swapping them still compiles. TE 22 ends in `22, 0, 1`: code 22, internal. Keep each
// prefix and code pair unique, and each category and variant pair too, because lookups stop at the
// first match. Field names in a template are a contract with the code that supplies the arguments.
// Literal braces must be doubled: `{{"value": (0.0, 1.0)}}` in IG 100 stands for a dict in single
// braces. Adjacent string literals join without a separator, so spaces at the joins matter.
constexpr ErrorCatalogueEntry kEntries[] = {
    {"SE", "SyntaxErrorMessage", "ComprehensionOutsideDecoratorApi",
     "Brevanquist objects cannot be iterated at runtime.\n\nTypical triggers:\n  - comprehension "
     "syntax used outside the decorator API\n  - Python's builtin `sum` used instead of "
     "`brevanquist.sum`\n  - a plain `for` loop, `list(...)`, or unpacking over a Brevanquist "
     "object\n\nPossible fix: move reductions into a function decorated with `@problem.update` or "
     "`@brevanquist.Problem.define` and use Brevanquist's own functions such as `brevanquist.sum`.",
     "Brevanquist object iterated at runtime", "", 0, 0, 0},
    {"SE", "SyntaxErrorMessage", "InvalidComprehensionLoopTarget",
     "The loop target of this comprehension must be a plain variable name or a tuple of "
     "names.\n\nPossible fix: rewrite it using simple names such as `i` or `(i, j)`.",
     "Unsupported loop target in a comprehension", "", 1, 0, 0},
    {"SE", "SyntaxErrorMessage", "MultipleForClauses",
     "A `{construct}` comprehension must have exactly one for-clause.\n\nPossible fix: use a "
     "single `for` that iterates over the whole shape or key set at once.",
     "More than one for-clause in a comprehension", "", 2, 0, 0},
    {"SE", "SyntaxErrorMessage", "AsyncComprehension",
     "Async comprehensions are not allowed in the decorator API.\n\nPossible fix: remove the "
     "`async` keyword.",
     "Async comprehension in the decorator API", "", 3, 0, 0},
    {"SE", "SyntaxErrorMessage", "IfClauseNotSupported",
     "A `{construct}` comprehension cannot have if-clauses.\n\nPossible fix: remove the `if` and "
     "fold the condition into the element expression instead, since a `{construct}` comprehension "
     "must produce an entry for every index.",
     "Unsupported if-clause in a comprehension", "", 4, 0, 0},
    {"SE", "SyntaxErrorMessage", "InvalidDecoratedFunction",
     "Invalid decorated function: did you reference the function's own name `{name}`, or a "
     "variable defined only inside another decorated function?\n\nA decorated function cannot use "
     "variables that are still unbound when the decorator runs.\n\nPossible fix: remove the "
     "reference, or bind the variable globally before the function definition.",
     "Decorated function references an unbound variable", "", 5, 0, 0},
    {"SE", "SyntaxErrorMessage", "CannotParseDecoratedFunction",
     "Cannot parse the source of the decorated function `{name}`: {error}\n\nPositions are "
     "relative to the start of the function definition.\n\nPossible fix: rewrite the function body "
     "using Python syntax supported by the decorator API.",
     "Cannot parse the source of a decorated function", "", 6, 0, 0},
    {"SE", "SyntaxErrorMessage", "DecoratedFunctionMissingProblemArgument",
     "A decorated function must take the problem to build or update as its first argument, but "
     "this one takes no arguments.\n\nPossible fix: add a parameter such as `problem: "
     "bq.DecoratedProblem`.",
     "Decorated function takes no arguments", "", 7, 0, 0},
    {"SE", "SyntaxErrorMessage", "DecoratedObjectNotFunction",
     "The decorator API can only be applied to a plain, non-async function definition.\n\nPossible "
     "fix: define the model with `def` (not `async def` or a lambda) and decorate that function.",
     "Decorated object is not a plain function definition", "", 8, 0, 0},
    {"SE", "SyntaxErrorMessage", "DecoratorArgumentNotCallable",
     "The decorator API can only be applied to a callable.\n\nPossible fix: apply it directly to a "
     "function definition.",
     "Decorator applied to a non-callable object", "", 9, 0, 0},
    {"SE", "SyntaxErrorMessage", "DesugaredFunctionCalled",
     "The function `{name}` was already applied by the `@problem.update` decorator and cannot be "
     "called again.\n\nIts updates are already reflected in the problem.\n\nPossible fix: use the "
     "problem object you decorated directly.",
     "Calling a function already applied by the decorator", "", 10, 0, 0},
    {"SE", "SyntaxErrorMessage", "CategoryLabelNotIterable",
     "The category label `{name}` supports comprehension syntax only inside the decorator "
     "API.\n\nPossible fix: move the comprehension into a function decorated with "
     "`@problem.update` or `@brevanquist.Problem.define`, or build the expression with "
     "`map`/`filter`/`flat_map` instead.",
     "Category label iterated outside the decorator API", "", 11, 0, 0},
    {"SE", "SyntaxErrorMessage", "DecoratedFunctionUnknownVariable",
     "The parameter `{name}` does not match any decision variable, placeholder, category label, or "
     "named expression already defined in the problem.\n\nPossible fix: define `{name}` in the "
     "problem before this `@problem.update` call, or rename the parameter to match an existing "
     "name.",
     "Decorated function parameter has no matching problem variable", "", 12, 0, 0},
    {"SE", "SyntaxErrorMessage", "DecoratedFunctionParameterKindMismatch",
     "The parameter `{name}` is annotated as `{actual}`, but the problem defines `{name}` as a "
     "`{expected}`.\n\nPossible fix: change the annotation to `{expected}`, or rename the "
     "parameter to refer to a `{actual}`.",
     "Decorated function parameter annotation does not match its proper class", "", 13, 0, 0},
    {"TE", "TypeErrorMessage", "DanglingBoundVar",
     "Internal error: dangling bound variable `{bvar}` remains in the expression during type "
     "checking.",
     "Dangling bound variable (internal error)", "", 0, 0, 1},
    {"TE", "TypeErrorMessage", "LenAtExceedsDimension",
     "`len_at({index})` is out of range: the array with shape {shape} has no axis {index}",
     "`len_at` index exceeds array dimensions", "", 1, 0, 0},
    {"TE", "TypeErrorMessage", "NonZeroLenAtJagged",
     "`len_at({index})` is not allowed on a jagged array; only `len_at(0)` is "
     "supported.\n\nPossible fix: to get inner lengths, subscript the array first.",
     "`len_at` with non-zero index on a jagged array", "", 2, 0, 0},
    {"TE", "TypeErrorMessage", "ShapeNotSupportedForJagged",
     "Cannot call `.shape()` on jagged arrays.\n\nPossible fix: use `.len_at(0)` to get the length "
     "of the first dimension.",
     "`shape` is not supported for jagged arrays", "", 3, 0, 0},
    {"TE", "TypeErrorMessage", "TypeMismatch",
     "Could not match actual type `{actual}` with expected `{expected}`{}", "Type mismatch", "", 4,
     0, 0},
    {"TE", "TypeErrorMessage", "UnboundVariable",
     "Unbound variable `{name}`.\n\nPossible fix: define it in the problem before using it.",
     "Unbound variable", "", 5, 0, 0},
    {"TE", "TypeErrorMessage", "CouldNotInferType",
     "Could not infer the type of `{expr}`.\n\nPossible fix: use it in a context that determines "
     "its type (for example, apply the function to a concrete set or domain).",
     "Could not infer type", "", 6, 0, 0},
    {"TE", "TypeErrorMessage", "CouldNotInferEmptyListType",
     "Could not infer the element type of an empty list.\n\nPossible fix: annotate the expected "
     "type or use a non-empty list.",
     "Could not infer the element type of an empty list", "", 7, 0, 0},
    {"TE", "TypeErrorMessage", "CouldNotInferEmptyDictType",
     "Could not infer the key/value types of an empty dict.\n\nPossible fix: annotate the expected "
     "type or use a non-empty dict.",
     "Could not infer the key/value types of an empty dict", "", 8, 0, 0},
    {"TE", "TypeErrorMessage", "IncompatibleTypesForList",
     "Elements of the list `{expr}` have incompatible types `{types}`; all elements must share a "
     "common type",
     "Incompatible element types in a list", "", 9, 0, 0},
    {"TE", "TypeErrorMessage", "IncompatibleTypesForDict",
     "Entries of the dict `{expr}` have incompatible types `{types}`.\n\nAll keys and all values "
     "must share common types.",
     "Incompatible entry types in a dict", "", 10, 0, 0},
    {"TE", "TypeErrorMessage", "IncompatibleTypes", "Incompatible types: `{type1}` and `{type2}`",
     "Incompatible types", "", 11, 0, 0},
    {"TE", "TypeErrorMessage", "ExpectedFunction",
     "Expected a function, but got {got}{}.\n\nPossible fix: pass a function (e.g. a lambda), or "
     "remove the extra argument(s).",
     "Expression is not a function", "", 12, 0, 0},
    {"TE", "TypeErrorMessage", "ExpectedDict",
     "Expected a dict type for `{expression}`, but got `{ty}`", "Expected a dict", "", 13, 0, 0},
    {"TE", "TypeErrorMessage", "InstanceNotFound", "`{kind}` is not supported for type `{type_}`",
     "Operation not supported for this type", "", 14, 0, 0},
    {"TE", "TypeErrorMessage", "BinaryInstanceNotFound",
     "`{kind}` is not supported between types `{type1}` and `{type2}`",
     "Binary operation not supported between these types", "", 15, 0, 0},
    {"TE", "TypeErrorMessage", "InvalidDimension",
     "Invalid dimension: expected {expected} not involving decision variables, but got `{dim}`",
     "Invalid dimension expression", "", 16, 0, 0},
    {"TE", "TypeErrorMessage", "NotSubscriptable",
     "An expression of type `{type_}` cannot be subscripted.\n\nOnly tensors, jagged arrays, "
     "tuples, and dicts support subscripts.",
     "Value is not subscriptable", "", 17, 0, 0},
    {"TE", "TypeErrorMessage", "DimensionMismatch",
     "Too many subscripts: the array has {} dimension(s) (shape `[{shape}]`), but {} subscript(s) "
     "were given (types: `{subscript}`).\n\nPossible fix: give the array at most one subscript per "
     "dimension.",
     "Too many subscripts", "", 18, 0, 0},
    {"TE", "TypeErrorMessage", "FirstDimensionMismatch",
     "The tensor literal must have {expected} element(s) along its first dimension, but has "
     "{actual}",
     "Tensor literal length differs from declared first dimension", "", 19, 0, 0},
    {"TE", "TypeErrorMessage", "InvalidAxis",
     "Invalid axis {axis}: the array has only {ndim} dimension(s)", "Invalid axis", "", 20, 0, 0},
    {"TE", "TypeErrorMessage", "DuplicateAxis", "Axis {axis} is specified more than once",
     "Duplicate axis", "", 21, 0, 0},
    {"TE", "TypeErrorMessage", "Impossible", "Internal error: {message}.",
     "Impossible state reached (internal error)", "", 22, 0, 1},
    {"TE", "TypeErrorMessage", "CouldNotInferFunction",
     "Internal error: could not infer the function supertype of `{domain} -> {codomain}` because "
     "no information about the argument type is available.",
     "Could not infer function supertype (internal error)", "", 23, 0, 1},
    {"TE", "TypeErrorMessage", "DanglingFVarInPattern",
     "Internal error: dangling free variable `{name}` found in pattern `{pattern}`.",
     "Dangling free variable in pattern (internal error)", "", 24, 0, 1},
    {"TE", "ConversionError", "CouldNotConvertValue", "Could not convert value from {from} to {to}",
     "Could not convert value", "", 500, 0, 0},
    {"TE", "ConversionError", "ValueOutOfRange",
     "Value `{value}` is out of the valid range: {range}", "Value out of range", "", 501, 0, 0},
    {"TE", "ConversionError", "JaggedArrayDepthUndetermined",
     "Could not determine the depth of the jagged array.\n\nPossible fix: ensure all sub-arrays "
     "have a consistent nesting depth.",
     "Jagged array depth undetermined", "", 502, 0, 0},
    {"TE", "ConversionError", "ShapeError",
     "Invalid array shape while constructing an array: {0}.\n\nPossible fix: ensure the data "
     "matches the declared shape.",
     "Invalid array shape", "", 503, 0, 0},
    {"TE", "ConversionError", "InvalidConstraintSense",
     "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `{}`",
     "Invalid comparison operator for a constraint", "", 504, 0, 0},
    {"TE", "ConversionError", "UnsupportedComparisonOperatorOnCategoryLabel",
     "The comparison operator `{}` is not supported for category-label values.\n\nOnly `==` and "
     "`!=` are allowed.",
     "Ordering comparison on category labels", "", 505, 0, 0},
    {"TE", "ConversionError", "CategoryLabelCannotBeConstrained",
     "The category label `{name}` cannot be used in a constraint",
     "Category label used in a constraint", "", 506, 0, 0},
    {"TE", "ConversionError", "InvalidLogicalOperationInvolvingDecisionVariable",
     "Invalid comparison involving an operand of type `{lhs}`.\n\nComparison operands in this "
     "position must be scalar values.",
     "Non-scalar comparison operand", "", 507, 0, 0},
    {"TE", "ConversionError", "DivideByZero", "Division by zero: `{lhs} / 0`", "Division by zero",
     "", 508, 0, 0},
    {"TE", "ConversionError", "OmmxCoefficientError",
     "Invalid coefficient for the OMMX instance: {0}.\n\nThe instance format stores each "
     "coefficient as a finite, non-zero number.\n\nPossible fix: look for NaN or infinite values "
     "in the instance data, and for constant parts of the model's expressions that evaluate to "
     "NaN, infinity, or exactly zero.",
     "Invalid OMMX coefficient", "", 509, 0, 0},
    {"TE", "ArgumentErrorMessage", "NotAnExpression",
     "Cannot interpret a value of type `{type_name}` as an expression.\n\nPossible fix: pass one "
     "of the following:\n  - a number\n  - a placeholder\n  - a decision variable\n  - a category "
     "label\n  - an expression\n  - a tuple/list/dict of expressions\n  - a callable building an "
     "expression\n\nIf you passed a container, make sure every element is itself an expression.",
     "Value cannot be interpreted as an expression", "", 600, 0, 0},
    {"TE", "ArgumentErrorMessage", "InvalidTupleOfExpressions",
     "Expected a tuple of expressions, but the element at position `{index}` (counting from 0) has "
     "type `{type_name}`, which cannot be interpreted as an expression.\n\nPossible fix: make "
     "every element of the tuple a number, a placeholder, a decision variable, or an expression.",
     "Tuple element cannot be interpreted as an expression", "", 601, 0, 0},
    {"TE", "ArgumentErrorMessage", "CallableWithoutArguments",
     "A callable used as an expression must take at least one argument, but this one takes "
     "none.\n\nPossible fix: add index parameters (e.g. `lambda i: ...`).",
     "Callable used as an expression takes no arguments", "", 602, 0, 0},
    {"TE", "ArgumentErrorMessage", "InvalidAxes",
     "An `axis` must be a non-negative integer or a tuple/list of non-negative integers, but got "
     "`{value}`.\n\nPossible fix: count axes from 0 (negative axes are not supported).",
     "Invalid axis specification", "", 603, 0, 0},
    {"TE", "ArgumentErrorMessage", "UnexpectedExtraArguments",
     "Unexpected extra positional arguments to `brevanquist.{function}`.\n\nPossible fix: call it "
     "in one of the following forms:\n  - `{function}(expr)`\n  - `{function}(expr, axis=...)`\n  "
     "- `{function}(index_set, callable)`",
     "Unexpected extra positional arguments to a reduction function", "", 604, 0, 0},
    {"TE", "ArgumentErrorMessage", "AxisWithBinaryFold",
     "`axis` cannot be specified when calling `brevanquist.{function}` with two "
     "expressions.\n\nPossible fix: drop `axis=`, or pass a single tensor-like expression instead.",
     "Axis specified for the two-argument form of min/max", "", 605, 0, 0},
    {"TE", "ArgumentErrorMessage", "FoldArgumentCount",
     "`brevanquist.{function}` takes one or two positional arguments.\n\nPossible fix: pass a "
     "single tensor-like expression or two expressions.",
     "Wrong number of arguments to min/max", "", 606, 0, 0},
    {"TE", "ArgumentErrorMessage", "RangeArgumentCount",
     "`brevanquist.range` takes one, two, or three positional arguments.\n\nPossible fix: call it "
     "in one of the following forms:\n  - `range(stop)`\n  - `range(start, stop)`\n  - "
     "`range(start, stop, step)`",
     "Wrong number of arguments to range", "", 607, 0, 0},
    {"TE", "ArgumentErrorMessage", "InvalidPlaceholderDtype",
     "`{value}` of type `{type_name}` is not a valid placeholder data type.\n\nPossible fix: use "
     "one of the following:\n  - `brevanquist.DataType`\n  - a Python or NumPy scalar type such as "
     "`int` or `float`\n  - a `CategoryLabel`\n  - a tuple of these\n  - an expression for a "
     "natural number",
     "Invalid placeholder data type", "", 608, 0, 0},
    {"TE", "ArgumentErrorMessage", "NotACallable",
     "Expected a callable object, but got `{type_name}`.\n\nPossible fix: pass a function or a "
     "lambda, such as `lambda i: x[i]`.",
     "Non-callable passed where a callable is expected", "", 609, 0, 0},
    {"TE", "ArgumentErrorMessage", "InvalidDictKeyValue",
     "A dictionary key must be an integer or a string, but got `{type_name}`",
     "Invalid dictionary key", "", 610, 0, 0},
    {"TE", "ArgumentErrorMessage", "BoolCastUnsupported",
     "A `{type_name}` has no truth value, so it cannot be used with Python `if`, `and`, `or`, "
     "`not`, `bool()`, or chained comparisons such as `a <= x <= b`.\n\nPossible fix: keep it as a "
     "symbolic expression and restructure the surrounding Python code instead.",
     "Boolean conversion of a modeling object", "", 611, 0, 0},
    {"TE", "ArgumentErrorMessage", "IsSameUnsupportedType",
     "`is_same` does not support values of type `{type_name}`.\n\nPossible fix: pass Brevanquist "
     "objects (such as `Problem`, `Constraint`, placeholders, decision variables, or expressions) "
     "or iterables of them.",
     "Unsupported argument type for is_same", "", 612, 0, 0},
    {"TE", "ArgumentErrorMessage", "IsSameTypeMismatch",
     "`is_same` cannot compare a value of type `{src_type}` with a value of type "
     "`{dst_type}`.\n\nPossible fix: pass two Brevanquist objects of the same kind, or two "
     "iterables of them.",
     "Mismatched argument types for is_same", "", 613, 0, 0},
    {"TE", "ArgumentErrorMessage", "IsSameElementMismatch",
     "The elements at position `{index}` (counting from 0) of the iterables passed to `is_same` "
     "cannot be compared (types `{src_type}` and `{dst_type}`).\n\nPossible fix: make both "
     "iterables contain Brevanquist objects of matching kinds at each position.",
     "Incomparable elements in is_same iterables", "", 614, 0, 0},
    {"TE", "ArgumentErrorMessage", "IsSameLengthMismatch",
     "The iterables passed to `is_same` have different lengths (the `{longer}` argument is "
     "longer).\n\nPossible fix: pass iterables with the same number of elements.",
     "Iterables of different lengths passed to is_same", "", 615, 0, 0},
    {"TE", "ArgumentErrorMessage", "UnsupportedIaddOperand",
     "Unsupported operand type(s) for `+=`: `Problem` and `{type_name}`.\n\nOnly a `Constraint` or "
     "an expression can be added to a problem.",
     "Unsupported operand for +=", "", 616, 0, 0},
    {"TE", "ArgumentErrorMessage", "UnsupportedIsubOperand",
     "Unsupported operand type(s) for `-=`: `Problem` and `{type_name}`.\n\nOnly an expression can "
     "be subtracted from a problem's objective (constraints cannot be removed with `-=`).",
     "Unsupported operand for -=", "", 617, 0, 0},
    {"CE", "CompilerErrorMessage", "DanglingBoundVariable",
     "Internal error: dangling bound variable `{index}` found while evaluating an expression.",
     "Dangling bound variable", "", 0, 0, 1},
    {"CE", "CompilerErrorMessage", "MissingPlaceholderValue",
     "Missing value for placeholder `{name}` (declared as {spec}).\n\nPossible fix: provide a "
     "value for it in the instance data.",
     "Missing placeholder value", "", 1, 0, 0},
    {"CE", "CompilerErrorMessage", "UndefinedInstanceValue",
     "Unknown instance data entry `{name}`; {}", "Unknown instance data entry", "", 2, 0, 0},
    {"CE", "CompilerErrorMessage", "MissingCategoryLabel",
     "Missing value for category label `{name}`.\n\nPossible fix: provide its labels in the "
     "instance data or generation config.",
     "Missing category label values", "", 3, 0, 0},
    {"CE", "CompilerErrorMessage", "ConflictingNameWithNonPlaceholder",
     "Instance data entry `{name}` conflicts with an existing {kind} of the same name.\n\nOnly "
     "placeholders and category labels can receive instance data.",
     "Instance data name conflicts with an existing declaration", "", 4, 0, 0},
    {"CE", "CompilerErrorMessage", "CyclicParameterDependency",
     "Cyclic dependency between model parameters: {}.\n\nPossible fix: break the cycle by removing "
     "one of the references forming the cycle.",
     "Cyclic placeholder dependency", "", 5, 0, 0},
    {"CE", "CompilerErrorMessage", "InvalidApplication",
     "Internal error: cannot call `{head}` as a function because the expression did not evaluate "
     "to a function value.",
     "Calling a non-function value", "", 6, 0, 1},
    {"CE", "CompilerErrorMessage", "Impossible", "Internal error: {message}.",
     "Internal invariant violation", "", 7, 0, 1},
    {"CE", "CompilerErrorMessage", "IndexOutOfBound",
     "Index {index} is out of bounds for axis {dim}, which has size {size}",
     "Array index out of bounds", "", 8, 0, 0},
    {"CE", "CompilerErrorMessage", "JaggedSubscriptOutOfBound",
     "Subscript [{}] is out of bounds for the jagged array", "Jagged array subscript out of bounds",
     "", 9, 0, 0},
    {"CE", "CompilerErrorMessage", "StepCannotBeZero",
     "The step of a {construct} cannot be zero.\n\nPossible fix: use a non-zero step.",
     "Step of a slice or range is zero", "", 10, 0, 0},
    {"CE", "CompilerErrorMessage", "EmptyFold",
     "`{operator}` requires a non-empty collection.\n\nPossible fix: ensure the iterated range, "
     "set, or array is non-empty.",
     "min/max over an empty collection", "", 11, 0, 0},
    {"CE", "CompilerErrorMessage", "JsonSerializeError",
     "Internal error: failed to serialize to JSON: {0}.", "Internal JSON serialization failure", "",
     12, 0, 1},
    {"CE", "CompilerErrorMessage", "OmmxError", "Failed to build the OMMX instance: {0}",
     "OMMX rejected the built instance", "", 13, 0, 0},
    {"CE", "CompilerErrorMessage", "LenAtExceedsDimension",
     "Internal error: `len_at({index})` exceeds the {shape_len} dimension(s) of the array.\n\nThis "
     "should have been caught by the type checker.",
     "Internal len_at dimension check", "", 14, 0, 1},
    {"CE", "CompilerErrorMessage", "PositiveLenAtOnJaggedArray",
     "Internal error: `len_at({index})` on a jagged array (only `len_at(0)` is allowed).\n\nThis "
     "should have been caught by the type checker.",
     "Internal len_at on jagged array check", "", 15, 0, 1},
    {"CE", "CompilerErrorMessage", "InvalidDictKey",
     "Dict key `{value}` was not found in the dict.\n\nPossible fix: make sure an entry with this "
     "key exists in the data.",
     "Dict key not found", "", 16, 0, 0},
    {"CE", "CompilerErrorMessage", "UndefinedFixedVariable",
     "Unknown decision variable(s) in `fixed_variables`: {}.\n\nOnly variables defined in the "
     "problem can be fixed.",
     "Unknown variable in fixed_variables", "", 17, 0, 0},
    {"CE", "CompilerErrorMessage", "FixedValueOutOfDomain",
     "The fixed value `{value}` is assigned to `{name}[{}]`, which is outside the {} of decision "
     "variable `{name}`.\n\nPossible fix: use a subscript within the variable's shape or declared "
     "keys.",
     "Fixed value outside the variable domain", "", 18, 0, 0},
    {"CE", "CompilerErrorMessage", "OmmxConstraintHintError",
     "Internal error: failed to register constraint hints on the OMMX instance: {0}.",
     "Failed to register constraint hints", "", 19, 0, 1},
    {"CE", "CompilerErrorMessage", "ScalarFixedValueForIndexedVariable",
     "The scalar fixed value `{value}` is assigned to the non-scalar decision variable `{name}`, "
     "which has {}.\n\nPossible fix: fix each element individually.",
     "Scalar fixed value for an indexed variable", "", 20, 0, 0},
    {"CE", "CompilerErrorMessage", "SubscriptedFixedValueForScalarVariable",
     "The fixed value `{value}` is assigned to `{name}[{}]`, but `{name}` is a scalar decision "
     "variable.\n\nPossible fix: assign it to `{name}` directly.",
     "Subscripted fixed value for a scalar variable", "", 21, 0, 0},
    {"CE", "DelayedArrayError", "ShapeMismatch",
     "Array shape mismatch between `[{}]` and `[{}]`.\n\nBoth operands of an elementwise operation "
     "or comparison must have the same shape.",
     "Array shape mismatch", "", 100, 0, 0},
    {"CE", "DelayedArrayError", "ShapeError",
     "Internal error: invalid array shape while evaluating an array value: {0}.",
     "Internal invalid array shape", "", 101, 0, 1},
    {"CE", "DVarNamespaceError", "UnknownId", "Internal error: unknown decision variable ID {0}.",
     "Internal: unknown decision variable ID", "", 200, 0, 1},
    {"CE", "DVarNamespaceError", "UnknownName",
     "Unknown decision variable name `{0}`.\n\nNo decision variable with this name is registered "
     "in the compiler.",
     "Unknown decision variable name", "", 201, 0, 0},
    {"CE", "DVarNamespaceError", "AlreadyRegisteredName",
     "Internal error: decision variable `{0}` is registered twice.",
     "Internal: decision variable registered twice", "", 202, 0, 1},
    {"CE", "DVarNamespaceError", "SubscriptOutOfRange",
     "Subscript `{subscript}` for decision variable `{name}` is not covered by the {what} "
     "(`{shape}`)",
     "Decision variable subscript out of range", "", 203, 0, 0},
    {"CE", "DVarNamespaceError", "BoundError", "Invalid bound for a decision variable: {0}",
     "Invalid decision variable bound", "", 204, 0, 0},
    {"CE", "DVarNamespaceError", "InvalidDecisionVar",
     "Invalid decision variable `{}`: {error}.\n\nPossible fix: check the declared bounds and any "
     "value given in `fixed_variables`.",
     "Decision variable rejected by OMMX", "", 205, 0, 0},
    {"CE", "ConstraintNamespaceErrorMessage", "UnknownId",
     "Internal error: unknown constraint ID {0}.", "Internal: unknown constraint ID", "", 300, 0,
     1},
    {"CE", "ConstraintNamespaceErrorMessage", "UnknownName",
     "Unknown constraint name `{0}`: no matching constraint was found in the compiled model",
     "Unknown constraint name", "", 301, 0, 0},
    {"CE", "ConstraintNamespaceErrorMessage", "ConflictingDefinition",
     "Constraint `{name}` already has a conflicting definition for subscript {subscript}.\n\n  "
     "existing: {existing}\n  new: {new}",
     "Conflicting constraint definition for a subscript", "", 302, 0, 0},
    {"CE", "ConstraintNamespaceErrorMessage", "SubscriptSizeError",
     "Constraint `{name}` received an inconsistent number of subscripts: expected {expected}, got "
     "{} ({subscript})",
     "Inconsistent constraint subscript count", "", 303, 0, 0},
    {"CE", "ConstraintDetectionErrorMessage", "ConstraintOutOfDomain",
     "Internal error: the subscript `{subs}` for constraint `{name}` is out of domain.",
     "Constraint hint subscript out of domain", "", 400, 0, 1},
    {"CE", "JaggedArrayError", "NonUniformDimensions",
     "Internal error: sub-arrays of a jagged array must all have the same number of dimensions, "
     "but got: `[{}]`",
     "Internal: non-uniform jagged array dimensions", "", 500, 0, 1},
    {"CE", "EvalInputErrorMessage", "FixedVariableValueNotNumeric",
     "Each value in the dictionary fixing an indexed variable in `fixed_variables` must be an "
     "`int` or `float`, but got `{type_name}`.\n\nPossible fix: map every subscript to a numeric "
     "value.",
     "Non-numeric value in a fixed-variables dictionary", "", 600, 0, 0},
    {"CE", "EvalInputErrorMessage", "FixedVariableInvalidKey",
     "Invalid key of type `{type_name}` in the dictionary fixing an indexed variable in "
     "`fixed_variables`.\n\nEach key must be one of the following:\n  - an integer\n  - a string\n "
     " - a tuple of integers and strings\n\nPossible fix: use the variable's subscripts as the key "
     "(e.g. `(0, 1)` or `\"label\"`).",
     "Invalid key in a fixed-variables dictionary", "", 601, 0, 0},
    {"CE", "EvalInputErrorMessage", "FixedVariableInvalidValue",
     "A fixed variable must be given as an `int` or `float` for scalar variables, or as a "
     "dictionary mapping subscripts to numbers for indexed variables, but got "
     "`{type_name}`.\n\nPossible fix: adjust the entry in `fixed_variables`.",
     "Invalid fixed-variable entry", "", 602, 0, 0},
    {"CE", "EvalInputErrorMessage", "UnknownConstraintHintName",
     "`{name}` is not a recognized constraint hint name.\n\nPossible fix: use `\"onehot\"` or "
     "`\"sos1\"` (case-insensitive; `-` and `_` spellings are also accepted), or pass a "
     "`ConstraintHintName` value.",
     "Unknown constraint hint name", "", 603, 0, 0},
    {"CE", "EvalInputErrorMessage", "InvalidConstraintHintName",
     "Expected a `ConstraintHintName` or a string naming a constraint hint, but got "
     "`{type_name}`.\n\nPossible fix: pass values such as `\"onehot\"` or `\"sos1\"` in "
     "`constraint_hints`.",
     "Invalid constraint hint name type", "", 604, 0, 0},
    {"CE", "EvalInputErrorMessage", "InvalidConstraintDetectionConfig",
     "Expected a `ConstraintDetectionConfig` or a `bool` for `constraint_detection`, but got "
     "`{type_name}`.\n\nPossible fix: pass `ConstraintDetectionConfig(...)`, `True`, or `False` "
     "(`False` disables constraint hint detection).",
     "Invalid constraint detection configuration", "", 605, 0, 0},
    {"MD", "ModelErrorMessage", "InconsistentDimensionAndShape",
     "Dimension mismatch: placeholder `{name}` is declared to be of dimension {dim}, but given "
     "inconsistent shape [{}]",
     "Dimension and shape mismatch", "", 0, 0, 0},
    {"MD", "ModelErrorMessage", "ConflictingPlaceholderParameters",
     "Conflicting placeholder parameters for `{name}`.\n\nCannot specify both dict-related "
     "parameters ({}) and array-related parameters ({}).",
     "Conflicting placeholder parameters", "", 1, 0, 0},
    {"MD", "ModelErrorMessage", "ConflictingDecisionVariableParameters",
     "Conflicting decision variable parameters for `{name}`.\n\nCannot specify both `dict_keys` "
     "and `shape`.",
     "Conflicting decision variable parameters", "", 2, 0, 0},
    {"MD", "ModelErrorMessage", "NestedConstraintNotSupported",
     "Nested comparisons are not supported in constraints yet.\n\nA constraint must be a single "
     "`<=`, `>=`, or `==` comparison.",
     "Nested comparison in a constraint", "", 3, 0, 0},
    {"MD", "ModelErrorMessage", "JaggedArrayConstraintNotSupported",
     "Constraints comparing jagged arrays are not supported.\n\nPossible fix: compare regular "
     "arrays or scalar elements instead.",
     "Jagged array constraint not supported", "", 4, 0, 0},
    {"MD", "ModelErrorMessage", "ConflictingConstraintDefinition",
     "Constraint `{name}` has a conflicting definition.\n\n  existing: {existing}\n      defined "
     "at: {existing_loc}\n  new: {new}\n      defined at: {new_loc}\n\nPossible fix: use a unique "
     "name or make the definitions identical.",
     "Conflicting constraint definition", "", 5, 0, 0},
    {"MD", "ModelErrorMessage", "InconsistentConstraintDimension",
     "Constraint `{name}` is defined again with a different number of subscripts.\n\nThe existing "
     "definition uses {expected_dim} subscript(s), but the new one uses {actual_dim}.\n\nPossible "
     "fix: give every definition of `{name}` the same number of subscripts, or use a different "
     "constraint name.",
     "Inconsistent constraint dimensions", "", 6, 0, 0},
    {"MD", "ModelErrorMessage", "ConstraintMustBeComparison",
     "A constraint must be defined by a comparison expression such as `x + y <= b`, but got "
     "`{expression}`.\n\nPossible fix: write the constraint as a `<=`, `>=`, or `==` comparison.",
     "Constraint expression is not a comparison", "", 7, 0, 0},
    {"MD", "ModelErrorMessage", "NamedExprNotOmmxStorable",
     "The named expression `{name}` has type `{type_name}`, which cannot be stored as an OMMX "
     "NamedFunction.\n\nOnly the following types can be stored:\n  - numeric scalars\n  - tensors "
     "of numeric scalars\n  - dicts of numeric scalars with a fully known key set\n\nPossible fix: "
     "pass `save_in_ommx=False` or change the definition to a supported type.",
     "Named expression cannot be saved in the OMMX output", "", 8, 0, 0},
    {"MD", "ModelErrorMessage", "InvalidNonFiniteBound",
     "The {bound} bound of decision variable `{name}` is `{value}`, which is not a valid {bound} "
     "bound.\n\n`NaN` is never a valid bound. `+inf` is only valid as an upper bound and `-inf` is "
     "only valid as a lower bound.\n\nPossible fix: use a finite {bound} bound.",
     "Invalid non-finite decision variable bound", "", 9, 0, 0},
    {"MD", "ModelErrorMessage", "TooManyDimensions",
     "Placeholder `{name}` is declared with {ndim} dimensions, but at most {maximum} are "
     "supported.\n\nPossible fix: declare fewer dimensions, or use a dictionary placeholder "
     "keyed by tuples.",
     "Too many placeholder dimensions", "", 10, 0, 0},
    {"MD", "NamespaceErrorMessage", "UndefinedParameter",
     "No placeholder, named expression, decision variable, or category label named `{name}` is "
     "defined.\n\nCurrently defined names:\n  - decision variables: [{}]\n  - placeholders: [{}]\n "
     " - named expressions: [{}]\n  - category labels: [{}]",
     "Undefined name in expression", "", 100, 0, 0},
    {"MD", "NamespaceErrorMessage", "ConflictingName",
     "The name `{name}` is already used by a {kind}{}.\n\nPossible fix: choose a different name.",
     "Name already in use", "", 101, 0, 0},
    {"MD", "NamespaceErrorMessage", "UndefinedCategoryLabel",
     "Undefined category label `{name}`; available category labels: [{}]",
     "Undefined category label", "", 102, 0, 0},
    {"PE", "DecodeError", "InvalidExpressionReference",
     "Invalid internal expression reference (node id `{0}`).\n\nThe serialized model is corrupted "
     "or was produced by an incompatible Brevanquist version.",
     "Invalid internal expression reference", "", 0, 0, 0},
    {"PE", "DecodeError", "UnsupportedSchemaVersion",
     "Unsupported schema version {version}: this Brevanquist supports versions {minimum} to "
     "{maximum}.\n\nPossible fix: if the version is above the supported range, update brevanquist; "
     "otherwise re-export the model with a supported Brevanquist release.",
     "Unsupported schema version", "", 1, 0, 0},
    {"PE", "DecodeError", "UnspecifiedVariant",
     "Unspecified enum value for `{enum_name}` in the `{message_name}` message.\n\nThe serialized "
     "model is incomplete or corrupted.",
     "Unspecified enum value in serialized model", "", 2, 0, 0},
    {"PE", "DecodeError", "MissingField",
     "The required field `{expected_field_name}` is missing from the `{message_name}` "
     "message.\n\nThe serialized model is incomplete or corrupted.",
     "Required field missing from serialized model", "", 3, 0, 0},
    {"PE", "DecodeError", "InvalidVariant",
     "Enum `{enum_type}` has the invalid variant `{variant}`; only {expected} are valid",
     "Invalid enum variant in serialized model", "", 4, 0, 0},
    {"PE", "DecodeError", "NoObjectiveFunction", "The serialized problem has no objective function",
     "Serialized problem has no objective function", "", 5, 0, 0},
    {"PE", "DecodeError", "EmptyBody",
     "The serialized message has an empty body.\n\nPossible fix: ensure the bytes were produced by "
     "Brevanquist's protobuf serialization.",
     "Serialized message has an empty body", "", 6, 0, 0},
    {"PE", "DecodeError", "InvalidProtobufMessage",
     "Invalid protobuf message; the bytes are corrupted or were not produced by Brevanquist",
     "Invalid protobuf message", "", 7, 0, 0},
    {"PE", "DecodeError", "ConflictingAxesFields",
     "Conflicting axes fields: both `axis_ids` and `axes` are specified.\n\nPossible fix: specify "
     "`axes` only (`axis_ids` is deprecated).",
     "Conflicting axes fields", "", 8, 0, 0},
    {"PE", "DecodeError", "InvalidAxisExpression",
     "Invalid axis expression: expected a literal natural number, but got `{actual}`",
     "Invalid axis expression", "", 9, 0, 0},
    {"PE", "DecodeError", "IllScopedExpression",
     "A variable reference in the serialized model is not bound by any enclosing scope.\n\nThe "
     "serialized model is corrupted or was produced by an incompatible Brevanquist version.",
     "Out-of-scope variable reference in serialized model", "", 10, 0, 0},
    {"PE", "DecodeError", "ExpressionTooLarge",
     "An expression of the serialized model holds more than {maximum} distinct nodes.\n\nThe "
     "serialized model is corrupted, or holds an expression larger than this Brevanquist reads.",
     "Serialized expression too large", "", 11, 0, 0},
    {"PE", "DecodeError", "ExpressionTooDeep",
     "An expression of the serialized model nests more than {maximum} levels deep (node id "
     "`{node}`), deeper than this Brevanquist reads.\n\nThe serialized model is corrupted or was "
     "produced by an incompatible Brevanquist version.",
     "Serialized expression too deep", "", 12, 0, 0},
    {"PE", "EncodeError", "SerializationUnsupported",
     "Internal error: cannot serialize `{0}` to protobuf.\n\nThis construct is not supported by "
     "Brevanquist's protobuf serialization.",
     "Attempted to serialize an unsupported node", "", 100, 0, 1},
    {"PE", "EncodeError", "DependencyCycle",
     "Cyclic dependency between parameters in the problem namespace.\n\nThe model cannot be "
     "serialized.\n\nPossible fix: break the cycle by removing one of the references forming the "
     "cycle.",
     "Cyclic dependency between parameters", "", 101, 0, 0},
    {"PE", "EncodeError", "InsufficientBufferCapacity",
     "Internal error: failed to encode the protobuf message: {0}.",
     "Insufficient buffer capacity while encoding", "", 102, 0, 1},
    {"IG", "InstanceGenerationErrorMessage", "EmptyRangeNatTypeInRandomGeneration",
     "Cannot generate a random value of type `RangeNat<0>`: this type contains no "
     "values.\n\nPossible fix: make sure that the expression {}specifying the upper bound is a "
     "nonzero natural number.",
     "Random generation for an empty RangeNat type", "", 0, 0, 0},
    {"IG", "InstanceGenerationErrorMessage", "EmptyCategoryLabelTypeInRandomGeneration",
     "Cannot generate a random value for category label `{name}`: it has no labels "
     "defined\n\nPossible fix: give `{name}` a non-empty keys list or a size of at least 1 in the "
     "generation options.",
     "Category label with no labels", "", 1, 0, 0},
    {"IG", "InstanceGenerationErrorMessage", "EmptyValueRangeInRandomGeneration",
     "Cannot generate a random scalar of type `{dtype}`: the value range hint `{range}` contains "
     "no value of that type",
     "Empty value-range hint", "", 2, 0, 0},
    {"IG", "InstanceGenerationErrorMessage", "EmptySizeRangeInRandomGeneration",
     "Cannot generate a random collection: the size range hint `{range}` is empty.\n\nPossible "
     "fix: give the size hint a non-empty range in the generation options.",
     "Empty size-range hint", "", 3, 0, 0},
    {"IG", "InstanceGenerationErrorMessage", "MissingPlaceholderSchema",
     "Internal error: no schema found for placeholder `{name}` (declared as {spec}) while "
     "generating random instance data.",
     "Missing placeholder schema", "", 4, 0, 1},
    {"IG", "InstanceGenerationErrorMessage", "UnboundedDictKeysInRandomGeneration",
     "Cannot generate the keys of placeholder `{name}`: its key set `{keys}` has no end.\n\n"
     "Possible fix: declare a finite key set (a size, a range, a list of strings or a category "
     "label), or list the keys in the generation options, such as `{{\"keys\": [\"a\", "
     "\"b\"]}}`.",
     "Dictionary keys without an end", "", 5, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidInstanceDataHint",
     "Unsupported value of type `{type_name}` for a data generation hint.\n\nPossible fix: pass a "
     "dict with optional `size`, `value`, and `keys` entries, such as `{{\"value\": (0.0, 1.0)}}`.",
     "Unsupported value for a data generation hint", "", 100, 0, 0},
    {"IG", "GenerationHintErrorMessage", "RangeStepNotOne",
     "A Python `range` used as a {kind} range hint must have step 1, but this one has step "
     "`{step}`.\n\nPossible fix: rewrite it as `range(start, stop)`.",
     "Range hint with a step other than 1", "", 101, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidSizeRange",
     "Cannot interpret a value of type `{type_name}` as a size range.\n\nPossible fix: pass one of "
     "the following:\n  - a non-negative integer\n  - a `range` with step 1\n  - a `(lower, "
     "upper)` tuple (either side may be `None`; the upper bound is exclusive)\n  - `None`\n  - a "
     "bounds dict",
     "Invalid size range hint", "", 102, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidSizeRangeBounds",
     "The size range `{range}` has a lower bound greater than its upper bound.\n\nPossible fix: "
     "adjust the bounds so that the lower bound does not exceed the upper bound.",
     "Size range with inverted bounds", "", 103, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidValueRangeDict",
     "Cannot interpret the given dict as a value range ({reason}).\n\nPossible fix: use a bounds "
     "dict of the form `{{\"start\": {{\"Included\": 0.0}}, \"end\": {{\"Included\": 1.0}}}}`, or "
     "pass a `(lower, upper)` tuple (the upper bound is exclusive).",
     "Invalid value range dict", "", 104, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidValueRange",
     "Cannot interpret a value of type `{type_name}` as a value range.\n\nPossible fix: pass one "
     "of the following:\n  - a number\n  - a `range` with step 1\n  - a `(lower, upper)` tuple "
     "(either side may be `None`; the upper bound is exclusive)\n  - `None`\n  - a bounds dict",
     "Invalid value range hint", "", 105, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidValueRangeBounds",
     "The value range `{range}` has a lower bound greater than its upper bound, or a bound that is "
     "not a number.\n\nPossible fix: adjust the bounds so that the lower bound does not exceed the "
     "upper bound and neither bound is `NaN`.",
     "Value range with inverted bounds", "", 106, 0, 0},
    {"IG", "GenerationHintErrorMessage", "InvalidSizeRangeDict",
     "Cannot interpret the given dict as a size range ({reason}).\n\nPossible fix: use a bounds "
     "dict of the form `{{\"start\": {{\"Included\": 0}}, \"end\": {{\"Included\": 10}}}}` with "
     "non-negative integer endpoints, or pass a `(lower, upper)` tuple (the upper bound is "
     "exclusive).",
     "Invalid size range dict", "", 107, 0, 0},
    {"IE", "EgglogConversionError", "UnexpectedType",
     "Internal error: unexpected type `{type}` in the e-graph engine.",
     "Unexpected type in e-graph conversion", "", 0, 0, 1},
    {"IE", "EgglogConversionError", "ArityMismatch",
     "Internal error: arity mismatch in the e-graph engine: term `{node}` expects {expected} "
     "arguments, got {actual}.",
     "Arity mismatch in e-graph conversion", "", 1, 0, 1},
    {"IE", "EgglogConversionError", "UnexpectedTerm",
     "Internal error: unexpected term in the e-graph engine: expected {expected}, got `{actual}`.",
     "Unexpected term in e-graph conversion", "", 2, 0, 1},
    {"IE", "EgglogConversionError", "NothingOnNonOptional",
     "Internal error: an empty optional term appeared where an expression was required during "
     "constraint detection.",
     "Internal: empty optional term in e-graph conversion", "", 3, 0, 1},
    {"IE", "EgglogConversionError", "TypeMismatch",
     "Internal error: type mismatch in the e-graph engine: expected {expected}, got {actual}.",
     "Type mismatch in e-graph conversion", "", 4, 0, 1},
    {"IE", "EgglogConversionError", "EgglogError",
     "Internal error: the e-graph engine failed during constraint detection.\n\n{0}",
     "Internal e-graph error during constraint detection", "", 5, 0, 1},
    {"IE", "FrontendInternalErrorMessage", "InternalError", "Internal error: {context}.",
     "Internal invariant violated in the Python frontend", "", 100, 0, 1},
};

}  // namespace

// The span takes its length from the array type, so adding a row needs no separate count. It views
// the array without copying it. The array has static storage, so spans, entry pointers and entry
// references stay valid for the whole run, and being constexpr it is initialized at compile time,
// which lets initializers of static objects elsewhere read it too. The array has internal linkage,
// which makes this function the way in for other source files.
std::span<const ErrorCatalogueEntry> error_catalogue() { return kEntries; }

}  // namespace bq::diagnostics
