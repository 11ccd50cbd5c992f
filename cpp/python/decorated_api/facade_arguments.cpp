/*
 * Checks one argument of a `DecoratedProblem` member with the converter that fits its parameter
 * and drops the converted value, so only success or a pending Python error comes out.
 * `convert_facade_argument` finds the converter by comparing the argument with groups of parameter
 * constants, one branch per kind of value. The two functions after it take the member's receiver
 * by a shared or exclusive borrow and abort a member whose body is entered.
 */
#include <optional>
#include <string>

#include "binding/class_description.h"
#include "binding/extract.h"
#include "binding/panic.h"
#include "python/argument_converters.h"
#include "python/constraint_detection_config.h"
#include "python/decorated_api/facade_parameters.h"
#include "python/decorated_problem_class.h"
#include "python/enumerations.h"
#include "python/expression_like.h"
#include "python/problem/argument_notes.h"
#include "python/problem/shape_argument.h"
#include "python/type_hints.h"
#include "python_runtime/fixed_variables.h"
#include "python_runtime/instance_data.h"
#include "support/internal_error.h"

namespace bq::python {
namespace {

bool is_any(binding::Argument argument, std::initializer_list<const Parameter*> parameters) {
  for (const Parameter* parameter : parameters) {
    if (argument.is(*parameter)) return true;
  }
  return false;
}

// The placeholder `shape` of `DecoratedProblem.Placeholder`: a sequence (never a str) of
// ExpressionLike values.
bool convert_sequence_shape(binding::Argument argument, CallSite& site) {
  // `items` keeps the elements alive while they are read as borrowed references. An empty sequence
  // passes, and the first element that fails ends the check with the note on the whole argument.
  binding::Ref items = binding::sequence_items(argument.object());
  if (!items) return noted(argument);
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    if (!extract_expression_like(PySequence_Fast_GET_ITEM(items.get(), k), site)) {
      return noted(argument);
    }
  }
  return true;
}

}  // namespace

bool convert_facade_argument(binding::Argument argument, CallSite& site) {
  PyObject* value = argument.object();
  // Arguments left out and an explicit None pass for every parameter, so no converter below ever
  // sees either.
  if (value == nullptr || value == Py_None) return true;
  // These parameters accept any value here, without a conversion.
  if (is_any(argument, {&kFacadeDefault, &kFacadeOptions, &kFacadeHints})) return true;
  if (is_any(argument, {&kFacadeName, &kFacadeTypeName, &kFacadeConstraintName, &kFacadeLatex,
                        &kFacadeDescription})) {
    // `noted` supplies the false result on failure. The converters that take `argument` itself are
    // returned without it.
    return binding::extract_text(value).has_value() || noted(argument);
  }
  if (is_any(argument, {&kFacadeLessThan, &kFacadeLowerBound, &kFacadeUpperBound,
                        &kFacadeDefinition, &kFacadeExpr, &kFacadeExpression, &kFacadeDomain})) {
    return extract_expression_like_argument(argument, site).has_value();
  }
  if (is_any(argument, {&kFacadeNdim, &kFacadeScalarNdim, &kFacadeSeed})) {
    // Only receives the converted number; nothing reads it.
    std::optional<std::uint64_t> number;
    return extract_optional_u64_argument(argument, number);
  }
  if (is_any(argument, {&kFacadeJagged, &kFacadePartialDict, &kFacadeSaveInOmmx})) {
    return binding::extract_bool(value).has_value() || noted(argument);
  }
  if (argument.is(kFacadeShape)) {
    std::optional<std::vector<std::optional<ExpressionTree>>> shape;
    return read_placeholder_shape(argument, site, shape);
  }
  if (argument.is(kFacadeSequenceShape)) return convert_sequence_shape(argument, site);
  // Unlike the placeholder shape above, whose entries are read as optional, a decision variable's
  // shape is read with absent entries refused.
  if (argument.is(kFacadeVarShape)) {
    return extract_shape_entries(value, site, AbsentShapeEntries::kRefused).has_value() ||
           noted(argument);
  }
  if (is_any(argument, {&kFacadeDictKeys, &kFacadeRequiredDictKeys})) {
    return extract_dict_keys_argument(value, site).has_value() || noted(argument);
  }
  if (argument.is(kFacadeVarDictKeys)) {
    return extract_expression_like(value, site).has_value() ||
           noted_field(argument, "0", "PyTotalDictKeySpec");
  }
  if (is_any(argument, {&kFacadeDtype, &kFacadeGraphDtype})) {
    return extract_type_hint(value, site).has_value() || noted(argument);
  }
  if (argument.is(kFacadeKind)) {
    return enumeration_code(value, decision_var_kind_class).has_value() || noted(argument);
  }
  if (argument.is(kFacadeInstanceData)) return extract_instance_data_argument(argument).has_value();
  if (argument.is(kFacadeFixedVariables)) {
    return extract_fixed_variables_argument(argument).has_value();
  }
  if (argument.is(kFacadeConstraintDetection)) {
    return constraint_detection_argument(argument).has_value();
  }
  // Reached only by a parameter that no branch names and whose value is neither absent nor None. A
  // parameter added to a facade list therefore needs a branch here too, and without one the gap
  // shows only once somebody passes a value.
  support::throw_internal_error(std::string("a DecoratedProblem member has no conversion of `") +
                                argument.name() + "`");
}

void abort_facade_member() {
  binding::abort_call(
      "internal error: entered unreachable code: IMPOSSIBLE: method of DecoratedProblem should "
      "never be called directly!");
}

binding::Borrow borrow_facade_receiver(PyObject* self, FacadeBorrow kind) {
  return kind == FacadeBorrow::kShared ? binding::borrow_shared(self, decorated_problem_class)
                                       : binding::borrow_exclusive(self, decorated_problem_class);
}

}  // namespace bq::python
