// The type hints the module's type stubs use, named once (binding/api_hint.h), and the module
// paths the API records name. Most values that cross the API come in two forms: the argument
// form names everything a parameter accepts (`...Argument`: `ExpressionLike`, `typing.Sequence`,
// `typing.Mapping`), the result form what a result or getter gives (`...Result`: `Expression`,
// `builtins.list`, `builtins.dict`). A few entries name their hint as a fixed text with an import
// list of their own; those keep their texts exactly as the stubs have always shown them.
#pragma once

#include "binding/api_hint.h"
#include "binding/api_records.h"

namespace bq::python::hints {

using binding::ApiHint;
using binding::HintReference;
// Declared one by one: a using-directive would place them around bq::python, where a helper
// of the same name in a file of the extension (compiled before this header in a unity batch)
// would hide them.
using binding::hint_forms::array_of;
using binding::hint_forms::bare;
using binding::hint_forms::builtin;
using binding::hint_forms::class_reference;
using binding::hint_forms::dictionary;
using binding::hint_forms::fixed;
using binding::hint_forms::generator_of;
using binding::hint_forms::list_of;
using binding::hint_forms::literal;
using binding::hint_forms::mapping;
using binding::hint_forms::optional;
using binding::hint_forms::sequence;
using binding::hint_forms::tuple_of;
using binding::hint_forms::union_of;

// Module paths of the records.
inline constexpr char kMainModulePath[] = "brevanquist._brevanquist";
inline constexpr char kCoreModulePath[] = "brevanquist._brevanquist._core";
inline constexpr char kGenerationModulePath[] = "brevanquist._brevanquist.generation";
inline constexpr char kSizeModulePath[] = "brevanquist._brevanquist.generation.size";
inline constexpr char kValueModulePath[] = "brevanquist._brevanquist.generation.value";

// Import lists of the fixed texts, one per group of entries that shares it.
inline constexpr const char* kTypingImport[] = {"typing"};
inline constexpr const char* kNumpyImport[] = {"numpy"};
inline constexpr const char* kBuiltinsTypingImports[] = {"builtins", "typing"};
inline constexpr const char* kTypingBuiltinsImports[] = {"typing", "builtins"};
inline constexpr const char* kOmmxBuiltinsImports[] = {"ommx.v1", "builtins"};
inline constexpr const char* kPlaceholderOverloadImports[] = {"builtins", "typing", "ommx.v1"};

// Names that fixed texts use unqualified.
inline constexpr HintReference kExpressionName[] = {{"Expression", kCoreModulePath}};
inline constexpr HintReference kExpressionLikeName[] = {{"ExpressionLike", kCoreModulePath}};
inline constexpr HintReference kExpressionFunctionName[] = {
    {"ExpressionFunction", kCoreModulePath}};
inline constexpr HintReference kProblemName[] = {{"Problem", kMainModulePath}};
inline constexpr HintReference kDecoratedProblemName[] = {{"DecoratedProblem", kMainModulePath}};
inline constexpr HintReference kDetectionConfigName[] = {
    {"ConstraintDetectionConfig", kMainModulePath}};

// Built-in types and bare names.
inline constexpr ApiHint kInt = builtin("int");
inline constexpr ApiHint kFloat = builtin("float");
inline constexpr ApiHint kBool = builtin("bool");
inline constexpr ApiHint kStr = builtin("str");
inline constexpr ApiHint kRange = builtin("range");
inline constexpr ApiHint kException = builtin("Exception");
inline constexpr ApiHint kUserWarning = builtin("UserWarning");
inline constexpr ApiHint kNone = bare("None");
inline constexpr ApiHint kBareDict = bare("dict");
inline constexpr ApiHint kBareList = bare("list");
inline constexpr ApiHint kBareTuple = bare("tuple");
inline constexpr ApiHint kBareType = bare("type");
inline constexpr ApiHint kBytes = bare("bytes");
inline constexpr ApiHint kAny = fixed("typing.Any", kTypingImport);
inline constexpr ApiHint kOptionalAny = optional(kAny);
inline constexpr ApiHint kOptionalInt = optional(kInt);
inline constexpr ApiHint kOptionalBool = optional(kBool);
inline constexpr ApiHint kOptionalStr = optional(kStr);
inline constexpr ApiHint kOptionalDict = optional(kBareDict);
inline constexpr ApiHint kOptionalTuple = optional(kBareTuple);

// Classes and aliases of the package.
inline constexpr ApiHint kExpression = class_reference(kCoreModulePath, "Expression");
inline constexpr ApiHint kExpressionLike = class_reference(kCoreModulePath, "ExpressionLike");
inline constexpr ApiHint kPlaceholder = class_reference(kCoreModulePath, "Placeholder");
inline constexpr ApiHint kDecisionVar = class_reference(kCoreModulePath, "DecisionVar");
inline constexpr ApiHint kNamedExpr = class_reference(kCoreModulePath, "NamedExpr");
inline constexpr ApiHint kCategoryLabel = class_reference(kCoreModulePath, "CategoryLabel");
inline constexpr ApiHint kConstraint = class_reference(kCoreModulePath, "Constraint");
inline constexpr ApiHint kConstraintSense = class_reference(kCoreModulePath, "ConstraintSense");
inline constexpr ApiHint kDecisionVarKind = class_reference(kCoreModulePath, "DecisionVarKind");
inline constexpr ApiHint kProblemSense = class_reference(kCoreModulePath, "ProblemSense");
inline constexpr ApiHint kDataType = class_reference(kCoreModulePath, "DataType");
inline constexpr ApiHint kProblem = class_reference(kMainModulePath, "Problem");
inline constexpr ApiHint kCompiler = class_reference(kMainModulePath, "Compiler");
inline constexpr ApiHint kNamespace = class_reference(kMainModulePath, "Namespace");
inline constexpr ApiHint kTypeClass = class_reference(kMainModulePath, "Type");
inline constexpr ApiHint kConstraintHintName =
    class_reference(kMainModulePath, "ConstraintHintName");
inline constexpr ApiHint kDesugaredProblemBuilder =
    class_reference(kMainModulePath, "DesugaredProblemBuilder");
inline constexpr ApiHint kOptionalTypeClass = optional(kTypeClass);
// `ExpressionFunction` is always written bare.
inline constexpr ApiHint kExpressionFunction =
    fixed("ExpressionFunction", {}, kExpressionFunctionName);

// expression, optional expression, expression list.
inline constexpr ApiHint kOptionalExpressionLike = optional(kExpressionLike);
inline constexpr ApiHint kOptionalExpression = optional(kExpression);
inline constexpr ApiHint kExpressionLikes = sequence(kExpressionLike);
inline constexpr ApiHint kExpressions = list_of(kExpression);
inline constexpr ApiHint kOptionalExpressionLikes = optional(kExpressionLikes);
// A generator expression of expressions, passed as the only argument.
inline constexpr ApiHint kExpressionGenerator = generator_of(kExpressionLike);

// shape: a length or a sequence of lengths, any of them unknown.
inline constexpr ApiHint kOptionalExpressionLikesSequence = sequence(kOptionalExpressionLike);
inline constexpr ApiHint kShapeArgumentChoice =
    union_of(kOptionalExpressionLike, kOptionalExpressionLikesSequence);
inline constexpr ApiHint kShapeArgument = optional(kShapeArgumentChoice);
inline constexpr ApiHint kOptionalExpressionsList = list_of(kOptionalExpression);
inline constexpr ApiHint kShapeResultChoice =
    union_of(kOptionalExpression, kOptionalExpressionsList);
inline constexpr ApiHint kShapeResult = optional(kShapeResultChoice);
inline constexpr ApiHint kOptionalShapeSequence = optional(kOptionalExpressionLikesSequence);

// variable shape: a length or a sequence of lengths.
inline constexpr ApiHint kExpressionOrListArgument = union_of(kExpressionLike, kExpressionLikes);
inline constexpr ApiHint kVariableShapeArgument = optional(kExpressionOrListArgument);
inline constexpr ApiHint kExpressionOrListResult = union_of(kExpression, kExpressions);
inline constexpr ApiHint kVariableShapeResult = optional(kExpressionOrListResult);

// bound of a decision variable.
inline constexpr ApiHint kBoundArgument = union_of(kExpressionOrListArgument, kExpressionFunction);
inline constexpr ApiHint kBoundResult = union_of(kExpressionOrListResult, kExpressionFunction);

// axes of a reduction.
inline constexpr ApiHint kInts = sequence(kInt);
inline constexpr ApiHint kIntOrInts = union_of(kInt, kInts);
inline constexpr ApiHint kAxesArgument = optional(kIntOrInts);
inline constexpr ApiHint kIntList = list_of(kInt);
inline constexpr ApiHint kIntOrIntList = union_of(kInt, kIntList);
inline constexpr ApiHint kAxesResult = optional(kIntOrIntList);

// data type and key types of placeholders and decision variables.
inline constexpr ApiHint kDataTypeOrType = union_of(kDataType, kBareType);
inline constexpr ApiHint kDataTypeOrTypeOrTuple = union_of(kDataTypeOrType, kBareTuple);
inline constexpr ApiHint kDataTypeOrLabel = union_of(kDataTypeOrTypeOrTuple, kCategoryLabel);
inline constexpr ApiHint kDataTypeArgument = union_of(kDataTypeOrLabel, kExpressionLike);
inline constexpr ApiHint kDataTypeResult = union_of(kDataTypeOrLabel, kExpression);
inline constexpr ApiHint kKeyTypeOrLabel = union_of(kDataTypeOrType, kCategoryLabel);
inline constexpr ApiHint kKeyTypeArgumentHead = union_of(kKeyTypeOrLabel, kExpressionLike);
inline constexpr ApiHint kKeyTypeArgument = union_of(kKeyTypeArgumentHead, kBareTuple);
inline constexpr ApiHint kOptionalKeyTypeArgument = optional(kKeyTypeArgument);
inline constexpr ApiHint kVariableKeyTypeArgument = union_of(kDataTypeOrType, kExpressionLike);
inline constexpr ApiHint kOptionalVariableKeyTypeArgument = optional(kVariableKeyTypeArgument);

// detection setting and hint names.
inline constexpr ApiHint kDetectionConfig =
    fixed("ConstraintDetectionConfig", {}, kDetectionConfigName);
inline constexpr ApiHint kDetectionConfigOrBool = union_of(kDetectionConfig, kBool);
inline constexpr ApiHint kDetectionSettingArgument = optional(kDetectionConfigOrBool);
inline constexpr ApiHint kHintNames = sequence(kConstraintHintName);
inline constexpr ApiHint kHintNamesArgument = optional(kHintNames);
inline constexpr ApiHint kHintNameList = list_of(kConstraintHintName);

// subscript of a decision variable's name.
inline constexpr ApiHint kIntOrStr = union_of(kInt, kStr);
inline constexpr ApiHint kSubscriptItem = union_of(kIntOrStr, kCategoryLabel);
inline constexpr ApiHint kSubscriptItems = sequence(kSubscriptItem);
inline constexpr ApiHint kSubscriptArgument = optional(kSubscriptItems);

// instance data: V, the value of one entry.
inline constexpr ApiHint kNumpyFloat64 = fixed("numpy.float64", kNumpyImport);
inline constexpr ApiHint kNumpyInt64 = fixed("numpy.int64", kNumpyImport);
inline constexpr ApiHint kFloatArray = array_of(kNumpyFloat64);
inline constexpr ApiHint kIntArray = array_of(kNumpyInt64);
inline constexpr ApiHint kIntOrFloat = union_of(kInt, kFloat);
inline constexpr ApiHint kInstanceValueNumbers = union_of(kIntOrFloat, kFloatArray);
inline constexpr ApiHint kInstanceValueArrays = union_of(kInstanceValueNumbers, kIntArray);
inline constexpr ApiHint kInstanceValueLists = union_of(kInstanceValueArrays, kBareList);
inline constexpr ApiHint kInstanceValueDicts = union_of(kInstanceValueLists, kBareDict);
inline constexpr ApiHint kInstanceValue = union_of(kInstanceValueDicts, kStr);
inline constexpr ApiHint kInstanceDataArgument = mapping(kStr, kInstanceValue);
inline constexpr ApiHint kInstanceDataResult = dictionary(kStr, kInstanceValue);

// fixed variables: F, the value of one entry, is a fixed text.
inline constexpr ApiHint kFixedValue = fixed(
    "float | typing.Mapping[str, float] | typing.Mapping[int, float] | "
    "typing.Mapping[tuple, float]",
    kTypingImport);
inline constexpr ApiHint kFixedVariablesMapping = mapping(kStr, kFixedValue);
inline constexpr ApiHint kFixedVariablesArgument = optional(kFixedVariablesMapping);
inline constexpr ApiHint kFixedVariablesDictionary = dictionary(kStr, kFixedValue);
inline constexpr ApiHint kFixedVariablesResult = optional(kFixedVariablesDictionary);

// Ranges of random generation: bounds, size and value ranges and interval ends.
inline constexpr ApiHint kUnbounded = literal("'Unbounded'");
inline constexpr ApiHint kIntBoundMapping = mapping(kStr, kInt);
inline constexpr ApiHint kIntBoundArgument = union_of(kIntBoundMapping, kUnbounded);
inline constexpr ApiHint kIntBoundDictionary = dictionary(kStr, kInt);
inline constexpr ApiHint kIntBoundResult = union_of(kIntBoundDictionary, kUnbounded);
inline constexpr ApiHint kFloatBoundMapping = mapping(kStr, kFloat);
inline constexpr ApiHint kFloatBoundArgument = union_of(kFloatBoundMapping, kUnbounded);
inline constexpr ApiHint kFloatBoundDictionary = dictionary(kStr, kFloat);
inline constexpr ApiHint kFloatBoundResult = union_of(kFloatBoundDictionary, kUnbounded);
inline constexpr ApiHint kSizeRangeArgument = mapping(kStr, kIntBoundArgument);
inline constexpr ApiHint kSizeRangeResult = dictionary(kStr, kIntBoundResult);
inline constexpr ApiHint kValueRangeArgument = mapping(kStr, kFloatBoundArgument);
inline constexpr ApiHint kValueRangeResult = dictionary(kStr, kFloatBoundResult);
inline constexpr ApiHint kIntervalEnd = kIntOrFloat;
inline constexpr ApiHint kGenerationResult = union_of(kSizeRangeResult, kValueRangeResult);

// O, one generation option: a chain of size forms, then of value forms.
inline constexpr ApiHint kOptionalFloat = optional(kFloat);
inline constexpr ApiHint kIntPair = tuple_of(kOptionalInt, kOptionalInt);
inline constexpr ApiHint kFloatPair = tuple_of(kOptionalFloat, kOptionalFloat);
inline constexpr ApiHint kIntBoundPair = tuple_of(kIntBoundArgument, kIntBoundArgument);
inline constexpr ApiHint kFloatBoundPair = tuple_of(kFloatBoundArgument, kFloatBoundArgument);
inline constexpr ApiHint kOption1 = union_of(kRange, kIntPair);
inline constexpr ApiHint kOption2 = union_of(kOption1, kInt);
inline constexpr ApiHint kOption3 = union_of(kOption2, kNone);
inline constexpr ApiHint kOption4 = union_of(kOption3, kSizeRangeArgument);
inline constexpr ApiHint kOption5 = union_of(kOption4, kIntBoundPair);
inline constexpr ApiHint kOption6 = union_of(kOption5, kRange);
inline constexpr ApiHint kOption7 = union_of(kOption6, kFloatPair);
inline constexpr ApiHint kOption8 = union_of(kOption7, kInt);
inline constexpr ApiHint kOption9 = union_of(kOption8, kFloat);
inline constexpr ApiHint kOption10 = union_of(kOption9, kNone);
inline constexpr ApiHint kOption11 = union_of(kOption10, kValueRangeArgument);
inline constexpr ApiHint kGenerationOption = union_of(kOption11, kFloatBoundPair);
inline constexpr ApiHint kDefaultsMap = mapping(kStr, kGenerationOption);
inline constexpr ApiHint kOptionsMap = mapping(kStr, kDefaultsMap);

// Fixed texts of the overloads of `Problem.Placeholder`, `eval`, and the named-expression
// builders of `DecoratedProblem`.
inline constexpr ApiHint kPlaceholderName = fixed("str", kPlaceholderOverloadImports);
inline constexpr ApiHint kLiteralFalse =
    fixed("typing.Literal[False]", kPlaceholderOverloadImports);
inline constexpr ApiHint kLiteralTrue = fixed("typing.Literal[True]", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadBool = fixed("builtins.bool", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadOptionalInt =
    fixed("typing.Optional[builtins.int]", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadBareBool = fixed("bool", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadOptionalBool =
    fixed("typing.Optional[builtins.bool]", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadInstance = fixed("ommx.v1.Instance", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadStr = fixed("builtins.str", kPlaceholderOverloadImports);
inline constexpr ApiHint kOverloadOptionalStr =
    fixed("typing.Optional[builtins.str]", kPlaceholderOverloadImports);

// Fixed texts of `ConstraintDetectionConfig`'s methods without parameters.
inline constexpr ApiHint kConfigBool = fixed("builtins.bool", kTypingBuiltinsImports);
inline constexpr ApiHint kConfigOptionalInt =
    fixed("typing.Optional[builtins.int]", kTypingBuiltinsImports);
inline constexpr ApiHint kConfigInt = fixed("builtins.int", kTypingBuiltinsImports);

// Fixed texts of the methods of `Compiler` that take or give objects of the `ommx` package.
inline constexpr ApiHint kCompilerConstraints =
    fixed("builtins.list[ommx.v1.Constraint]", kOmmxBuiltinsImports);
inline constexpr ApiHint kCompilerBool = fixed("builtins.bool", kOmmxBuiltinsImports);
inline constexpr ApiHint kCompilerInstance = fixed("ommx.v1.Instance", kOmmxBuiltinsImports);
inline constexpr ApiHint kCompilerFunction = fixed("ommx.v1.Function", kOmmxBuiltinsImports);
inline constexpr ApiHint kCompilerDecisionVariable =
    fixed("ommx.v1.DecisionVariable", kOmmxBuiltinsImports);
inline constexpr ApiHint kCompilerName = fixed("str", kOmmxBuiltinsImports);
inline constexpr ApiHint kCompilerProblem = fixed("Problem", kOmmxBuiltinsImports, kProblemName);

// Fixed texts of `DecoratedProblem.Constraint` and `Problem.Constraint`.
inline constexpr ApiHint kDecoratedConstraintName = fixed("builtins.str", kBuiltinsTypingImports);
inline constexpr ApiHint kComprehensionName = fixed("str", kBuiltinsTypingImports);
inline constexpr ApiHint kConstraintExpressions =
    fixed("typing.Generator[Expression] | builtins.list[Expression]", kTypingBuiltinsImports,
          kExpressionName);
inline constexpr ApiHint kConstraintName = fixed("str", {});

// Fixed texts of the results of the in-place operators and of the decorators.
inline constexpr ApiHint kProblemText = fixed("Problem", kTypingImport, kProblemName);
inline constexpr ApiHint kDecoratedProblemText =
    fixed("DecoratedProblem", kTypingImport, kDecoratedProblemName);
inline constexpr ApiHint kProtocolBase = fixed("typing.Protocol", kTypingImport);
inline constexpr ApiHint kDecoratedFunction =
    fixed("typing.Callable[..., typing.Any]", kTypingImport);
inline constexpr ApiHint kProblemDecorator = fixed(
    "typing.Callable[[typing.Callable[..., typing.Any]], Problem]", kTypingImport, kProblemName);

// Fixed texts of `Placeholder.shape` and `Placeholder.shape_spec`.
inline constexpr ApiHint kShapeTuple =
    fixed("typing.Tuple[Expression,...]", kTypingImport, kExpressionName);
inline constexpr ApiHint kOptionalShapeTuple = optional(kShapeTuple);
inline constexpr ApiHint kShapeSpecTuple =
    fixed("typing.Tuple[typing.Optional[Expression],...]", kTypingImport, kExpressionName);
inline constexpr ApiHint kOptionalShapeSpecTuple = optional(kShapeSpecTuple);

// The type-checker rule of the comparison operators, which return expressions.
inline constexpr char kIncompatibleOverride[] = "reportIncompatibleMethodOverride";

}  // namespace bq::python::hints
