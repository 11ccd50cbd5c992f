// The decision-variable builders of `Problem`: `DecisionVar` with its kind as an argument and
// the five shorthands that fix it (`BinaryVar` also fixes the bounds 0 and 1). Each borrows
// the problem, converts its arguments in signature order, checks the declaration against the
// problem's namespace and registers it.
#include <optional>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "model/parameters/decision_variable.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/enumerations.h"
#include "python/expression_like.h"
#include "python/items/item_objects.h"
#include "python/listed_texts.h"
#include "python/problem/argument_notes.h"
#include "python/problem/problem_object.h"
#include "python/problem/shape_argument.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/interrupt_scope.h"
#include "support/internal_error.h"

namespace bq::python {
namespace {

using binding::Argument;
using binding::ArgumentRange;
using binding::Arguments;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;
using Kind = model::DecisionVarKind;

// Turns the arguments of a Python call into a registered decision variable and its Python object.
// The six builders differ only in their parameter list and starting kind; `build_decision_var`
// does the work for all of them and passes each argument to `read_var_argument`. The parameter
// constants serve twice: they make up the signatures, and they are the identities by which the
// reader tells arguments apart. A parameter added to a list therefore needs a branch in the reader
// as well. The static objects at the end attach the methods and their API records to the problem
// class.
constexpr Parameter kVarName{.name = "name", .hint = &hints::kStr};
constexpr Parameter kVarKind{
    .name = "kind", .kind = kKeywordOnly, .hint = &hints::kDecisionVarKind};
constexpr Parameter kVarShape{.name = "shape",
                              .kind = kKeywordOnly,
                              .requirement = kOptional,
                              .hint = &hints::kVariableShapeArgument};
constexpr Parameter kVarDictKeys{.name = "dict_keys",
                                 .kind = kKeywordOnly,
                                 .requirement = kOptional,
                                 .hint = &hints::kOptionalVariableKeyTypeArgument};
constexpr Parameter kLowerBound{
    .name = "lower_bound", .kind = kKeywordOnly, .hint = &hints::kBoundArgument};
constexpr Parameter kUpperBound{
    .name = "upper_bound", .kind = kKeywordOnly, .hint = &hints::kBoundArgument};
constexpr Parameter kVarLatex{
    .name = "latex", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalStr};
constexpr Parameter kVarDescription{.name = "description",
                                    .kind = kKeywordOnly,
                                    .requirement = kOptional,
                                    .hint = &hints::kOptionalStr};

// One argument, told apart by its parameter; false with the error and its note set.
bool read_var_argument(Argument argument, CallSite& site, model::DecisionVarArguments& out) {
  // May be null for an optional argument, which is why the shape and key branches test for null as
  // well as None.
  PyObject* value = argument.object();
  if (argument.is(kVarName)) {
    std::optional<std::string> name = binding::extract_text(value);
    if (!name) return noted(argument);
    out.name = std::move(*name);
    return true;
  }
  if (argument.is(kVarKind)) {
    std::optional<std::uint8_t> code = enumeration_code(value, decision_var_kind_class);
    if (!code) return noted(argument);
    // The code is the enumerator's own number, so `DecisionVarKind` and the Python enumeration
    // must be numbered alike.
    out.kind = static_cast<Kind>(*code);
    return true;
  }
  if (argument.is(kVarShape)) {
    // Leaving the shape out and passing None mean the same: `out.shape` stays unset.
    if (value == nullptr || value == Py_None) return true;
    // `kRefused` makes an absent entry a conversion error, so each entry of a successful result
    // holds a value and can be dereferenced in the loop below.
    auto entries = extract_shape_entries(value, site, AbsentShapeEntries::kRefused);
    if (!entries) return noted(argument);
    std::vector<typing::LatexExprRef> shape;
    shape.reserve(entries->size());
    for (auto& entry : *entries) shape.push_back(std::move(*entry));
    // The shape as a whole is located at the building call.
    out.shape = ast::located(std::move(shape), site.span());
    return true;
  }
  if (argument.is(kVarDictKeys)) {
    if (value == nullptr || value == Py_None) return true;
    // A list of labels (10^6 of them, say) goes straight to its names. Only a list as such:
    // a tuple gives one key set per component, and what iterates otherwise is read as an
    // expression.
    if (PyList_CheckExact(value) && PyList_GET_SIZE(value) > 0) {
      // An empty result is no failure: the same list then goes on to the general reading below.
      // `["a", "b"]` can end here as two names, while an empty list never enters this branch. When
      // this succeeds, `dict_keys` stays unset, so the keys arrive by one route only.
      out.dict_key_texts = listed_texts(value);
      if (out.dict_key_texts) return true;
    }
    out.dict_keys = extract_expression_like(value, site);
    // The conversion error is wrapped to name the record field before the argument note is added;
    // the other arguments get the note alone.
    return out.dict_keys ? true : noted_field(argument, "0", "PyTotalDictKeySpec");
  }
  if (argument.is(kLowerBound) || argument.is(kUpperBound)) {
    // The helper receives the whole argument, not just its value, and adds the note itself;
    // calling `noted` here as well would name the argument twice.
    auto bound = extract_expression_like_argument(argument, site);
    if (!bound) return false;
    (argument.is(kLowerBound) ? out.lower_bound : out.upper_bound) = std::move(*bound);
    return true;
  }
  // `noted` returns false, so the `||` gives true on success and adds the note only when the
  // conversion failed.
  if (argument.is(kVarLatex)) return extract_optional_text(value, out.latex) || noted(argument);
  if (argument.is(kVarDescription))
    return extract_optional_text(value, out.description) || noted(argument);
  // Reached only if a parameter list holds a parameter that has no branch above, which is a
  // mistake in this code and not in the user's call.
  support::throw_internal_error(std::string("a decision-variable builder has no reader of `") +
                                argument.name() + "`");
}

PyObject* build_decision_var(PyObject* self, ArgumentRange bound, Kind kind) {
  // Declaring from a Python list of 10^6 labels is long native work that Ctrl-C stops.
  const InterruptScope interruptible;
  // Exclusive because the namespace is changed below, and held until the function returns, so the
  // check and the registration see the same namespace.
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  // One call site serves the arguments, the registration and the returned object, so they all
  // refer to the same call.
  CallSite site;
  // Starting values that the arguments overwrite. `BinaryVar` has no `kind` or bound parameters,
  // so BINARY, 0 and 1 stand; `IntegerVar("n", lower_bound=2, upper_bound=5)` keeps its kind and
  // ends with 2 and 5.
  model::DecisionVarArguments arguments{
      .kind = kind,
      .lower_bound = *natural_literal(0),
      .upper_bound = *natural_literal(1),
  };
  // Stops at the first argument that fails, before the namespace has been touched.
  for (Argument argument : bound) {
    if (!read_var_argument(argument, site, arguments)) return nullptr;
  }
  model::Namespace& ns = problem->problem.namespace_;
  typing::TypingEnv env = ns.typing_env();
  const ast::SrcSpan span = site.span();
  // Checked while the variable is not yet in the namespace, so its own shape and bounds are typed
  // against earlier declarations only.
  auto var = model::new_decision_var(env, arguments);
  if (!var) return raise_model_error_with_trace(std::move(var.error()));
  // A copy, because registering consumes its argument while `var` is still needed for the returned
  // object.
  model::DecisionVar registered = *var;
  // The result is empty on success; otherwise it holds the conflict, and no Python object is made.
  if (auto conflict = ns.add_decision_var(std::move(registered), span)) {
    return raise_model_error_with_trace(std::move(*conflict));
  }
  return new_decision_var_object(std::move(*var), span);
}

// Shared pieces that keep the order alike in the three lists. That order matters, as arguments are
// converted, and the first error chosen, by it.
#define BQ_INDEX_PARAMETERS kVarShape, kVarDictKeys
#define BQ_TEXT_PARAMETERS kVarLatex, kVarDescription
constexpr ParameterList kDecisionVarParameters{kVarName,    kVarKind,    BQ_INDEX_PARAMETERS,
                                               kLowerBound, kUpperBound, BQ_TEXT_PARAMETERS};
constexpr ParameterList kBoundedParameters{kVarName, BQ_INDEX_PARAMETERS, kLowerBound, kUpperBound,
                                           BQ_TEXT_PARAMETERS};
// Five parameters, against seven for the bounded kinds and eight for `DecisionVar`. With no bounds
// to pass, a caller cannot move a binary variable off 0 and 1.
constexpr ParameterList kBinaryParameters{kVarName, BQ_INDEX_PARAMETERS, BQ_TEXT_PARAMETERS};
#undef BQ_INDEX_PARAMETERS
#undef BQ_TEXT_PARAMETERS

constexpr Signature kDecisionVar{"Problem.DecisionVar", kDecisionVarParameters};
constexpr Signature kBinaryVar{"Problem.BinaryVar", kBinaryParameters};
constexpr Signature kIntegerVar{"Problem.IntegerVar", kBoundedParameters};
constexpr Signature kContinuousVar{"Problem.ContinuousVar", kBoundedParameters};
constexpr Signature kSemiIntegerVar{"Problem.SemiIntegerVar", kBoundedParameters};
constexpr Signature kSemiContinuousVar{"Problem.SemiContinuousVar", kBoundedParameters};

PyObject* decision_var_builder(PyObject* self, const Arguments<kDecisionVarParameters>& bound) {
  // CONTINUOUS is only a starting value here, replaced when the `kind` argument is read.
  return build_decision_var(self, bound.all(), Kind::CONTINUOUS);
}
PyObject* binary_var_builder(PyObject* self, const Arguments<kBinaryParameters>& bound) {
  // This list has no `kind`, so nothing overwrites the value passed here; the same holds for the
  // four builders below.
  return build_decision_var(self, bound.all(), Kind::BINARY);
}
PyObject* integer_var_builder(PyObject* self, const Arguments<kBoundedParameters>& bound) {
  return build_decision_var(self, bound.all(), Kind::INTEGER);
}
PyObject* continuous_var_builder(PyObject* self, const Arguments<kBoundedParameters>& bound) {
  return build_decision_var(self, bound.all(), Kind::CONTINUOUS);
}
PyObject* semi_integer_var_builder(PyObject* self, const Arguments<kBoundedParameters>& bound) {
  return build_decision_var(self, bound.all(), Kind::SEMI_INTEGER);
}
PyObject* semi_continuous_var_builder(PyObject* self, const Arguments<kBoundedParameters>& bound) {
  return build_decision_var(self, bound.all(), Kind::SEMI_CONTINUOUS);
}

constexpr binding::MethodDef kVarBuilderMethods[] = {
    binding::method<&decision_var_builder, kDecisionVar>(
        "Defines a decision variable of the given kind in this problem's namespace."),
    binding::method<&binary_var_builder, kBinaryVar>(
        "Defines a binary decision variable (bounds 0 and 1) in this problem's namespace."),
    binding::method<&integer_var_builder, kIntegerVar>(
        "Defines an integer decision variable in this problem's namespace."),
    binding::method<&continuous_var_builder, kContinuousVar>(
        "Defines a continuous decision variable in this problem's namespace."),
    binding::method<&semi_integer_var_builder, kSemiIntegerVar>(
        "Defines a semi-integer decision variable in this problem's namespace."),
    binding::method<&semi_continuous_var_builder, kSemiContinuousVar>(
        "Defines a semi-continuous decision variable in this problem's namespace."),
};
constexpr binding::MethodBlock kVarBuilderBlock{kVarBuilderMethods, {}, {}};
// Adds the methods to a class that is described elsewhere; a builder missing from the block would
// not be callable from Python.
binding::RegisterMethodBlock decision_var_builders_block(problem_class, kVarBuilderBlock);
// The same six signatures as in the method table, in a slightly different order, each with the
// type it returns. A new builder needs an entry in both tables.
constexpr binding::ApiCallable kVarBuilderRecords[] = {
    binding::describe(kDecisionVar, hints::kDecisionVar),
    binding::describe(kBinaryVar, hints::kDecisionVar),
    binding::describe(kIntegerVar, hints::kDecisionVar),
    binding::describe(kSemiIntegerVar, hints::kDecisionVar),
    binding::describe(kContinuousVar, hints::kDecisionVar),
    binding::describe(kSemiContinuousVar, hints::kDecisionVar),
};
binding::RegisterApiMethods decision_var_builders_api(problem_class, {}, {}, kVarBuilderRecords);

}  // namespace
}  // namespace bq::python
