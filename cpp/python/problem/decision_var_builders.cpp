// The decision-variable builders of `Problem`: `DecisionVar` with its kind as an argument and
// the five shorthands that fix it (`BinaryVar` also fixes the bounds 0 and 1). Each borrows
// the problem, converts its arguments in signature order, checks the declaration against the
// problem's namespace and registers it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "model/parameters/decision_variable.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/enumerations.h"
#include "python/expression_like.h"
#include "python/items/item_objects.h"
#include "python/problem/argument_notes.h"
#include "python/problem/problem_object.h"
#include "python/problem/shape_argument.h"
#include "python_runtime/diagnostics/raise_with_trace.h"

namespace bq::python {
namespace {

using binding::BoundArguments;
using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;
using binding::Signature;
using Kind = model::DecisionVarKind;

bool read_argument(std::string_view name, PyObject* value, CallSite& site,
                   model::DecisionVarArguments& out) {
  const char* n = name.data();
  if (name == "kind") {
    std::optional<std::uint8_t> code = enumeration_code(value, decision_var_kind_class);
    if (!code) return noted(n);
    out.kind = static_cast<Kind>(*code);
    return true;
  }
  if (name == "shape") {
    if (value == nullptr || value == Py_None) return true;
    auto entries = extract_shape_entries(value, site, AbsentShapeEntries::kRefused);
    if (!entries) return noted(n);
    std::vector<typing::LatexExprRef> shape;
    shape.reserve(entries->size());
    for (auto& entry : *entries) shape.push_back(std::move(*entry));
    out.shape = ast::located(std::move(shape), site.span());
    return true;
  }
  if (name == "dict_keys") {
    if (value == nullptr || value == Py_None) return true;
    out.dict_keys = extract_expression_like(value, site);
    return out.dict_keys ? true : noted_field(n, "0", "PyTotalDictKeySpec");
  }
  if (name == "lower_bound" || name == "upper_bound") {
    auto bound = extract_expression_like_argument(value, n, site);
    if (!bound) return false;
    (name == "lower_bound" ? out.lower_bound : out.upper_bound) = std::move(*bound);
    return true;
  }
  if (name == "latex") return extract_optional_text(value, out.latex) || noted(n);
  if (name == "description") return extract_optional_text(value, out.description) || noted(n);
  return true;
}

PyObject* build_decision_var(PyObject* self, const BoundArguments& bound, const Signature& sig,
                             Kind kind) {
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  CallSite site;
  std::optional<std::string> name = binding::extract_text(bound[0]);
  if (!name) return noted_null("name");
  model::DecisionVarArguments arguments{
      .name = std::move(*name),
      .kind = kind,
      .lower_bound = *natural_literal(0),
      .upper_bound = *natural_literal(1),
  };
  for (std::size_t k = 1; k < sig.parameters.size(); ++k) {
    if (!read_argument(sig.parameters[k].name, bound[k], site, arguments)) return nullptr;
  }
  model::Namespace& ns = problem->problem.namespace_;
  typing::TypingEnv env = ns.typing_env();
  const ast::SrcSpan span = site.span();
  auto var = model::new_decision_var(env, arguments);
  if (!var) return raise_model_error_with_trace(std::move(var.error()));
  model::DecisionVar registered = *var;
  if (auto conflict = ns.add_decision_var(std::move(registered), span)) {
    return raise_model_error_with_trace(std::move(*conflict));
  }
  return new_decision_var_object(std::move(*var), span);
}

#define BQ_INDEX_PARAMETERS \
  {"shape", kKeywordOnly, kOptional}, { "dict_keys", kKeywordOnly, kOptional }
#define BQ_BOUND_PARAMETERS \
  {"lower_bound", kKeywordOnly}, { "upper_bound", kKeywordOnly }
#define BQ_TEXT_PARAMETERS \
  {"latex", kKeywordOnly, kOptional}, { "description", kKeywordOnly, kOptional }

constexpr Parameter kDecisionVarParameters[] = {
    {"name"}, {"kind", kKeywordOnly}, BQ_INDEX_PARAMETERS, BQ_BOUND_PARAMETERS, BQ_TEXT_PARAMETERS};
constexpr Parameter kBoundedParameters[] = {
    {"name"}, BQ_INDEX_PARAMETERS, BQ_BOUND_PARAMETERS, BQ_TEXT_PARAMETERS};
constexpr Parameter kBinaryParameters[] = {{"name"}, BQ_INDEX_PARAMETERS, BQ_TEXT_PARAMETERS};
#undef BQ_INDEX_PARAMETERS
#undef BQ_BOUND_PARAMETERS
#undef BQ_TEXT_PARAMETERS

constexpr Signature kDecisionVar{"Problem.DecisionVar", kDecisionVarParameters};
constexpr Signature kBinaryVar{"Problem.BinaryVar", kBinaryParameters};
constexpr Signature kIntegerVar{"Problem.IntegerVar", kBoundedParameters};
constexpr Signature kContinuousVar{"Problem.ContinuousVar", kBoundedParameters};
constexpr Signature kSemiIntegerVar{"Problem.SemiIntegerVar", kBoundedParameters};
constexpr Signature kSemiContinuousVar{"Problem.SemiContinuousVar", kBoundedParameters};

PyObject* decision_var_builder(PyObject* self, const BoundArguments& bound) {
  return build_decision_var(self, bound, kDecisionVar, Kind::CONTINUOUS);
}
PyObject* binary_var_builder(PyObject* self, const BoundArguments& bound) {
  return build_decision_var(self, bound, kBinaryVar, Kind::BINARY);
}
PyObject* integer_var_builder(PyObject* self, const BoundArguments& bound) {
  return build_decision_var(self, bound, kIntegerVar, Kind::INTEGER);
}
PyObject* continuous_var_builder(PyObject* self, const BoundArguments& bound) {
  return build_decision_var(self, bound, kContinuousVar, Kind::CONTINUOUS);
}
PyObject* semi_integer_var_builder(PyObject* self, const BoundArguments& bound) {
  return build_decision_var(self, bound, kSemiIntegerVar, Kind::SEMI_INTEGER);
}
PyObject* semi_continuous_var_builder(PyObject* self, const BoundArguments& bound) {
  return build_decision_var(self, bound, kSemiContinuousVar, Kind::SEMI_CONTINUOUS);
}

constexpr binding::MethodDef kMethods[] = {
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
constexpr binding::MethodBlock kBlock{kMethods, {}, {}};
binding::RegisterMethodBlock decision_var_builders_block(problem_class, kBlock);

}  // namespace
}  // namespace bq::python
