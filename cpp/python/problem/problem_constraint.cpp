// `Problem.Constraint`: a constraint typed against the problem's namespace, returned without
// being added (`+=` adds it).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "model/constraint.h"
#include "model/single_comparison.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/problem/argument_notes.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_object.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/interrupt_scope.h"

namespace bq::python {
namespace {

using binding::Parameter;
using binding::Signature;

constexpr Parameter kConstraintName{"name"};
constexpr Parameter kConstraintExpression{"expression"};
constexpr Parameter kConstraintDomain{"domain", binding::kKeywordOnly, binding::kOptional};
constexpr Parameter kConstraintDescription{"description", binding::kKeywordOnly,
                                           binding::kOptional};
constexpr binding::ParameterList kConstraintParameters{kConstraintName, kConstraintExpression,
                                                       kConstraintDomain, kConstraintDescription};
constexpr Signature kConstraint{"Problem.Constraint", kConstraintParameters};

// How many items the namespace declares: a definition's typing holds while it is unchanged.
std::size_t namespace_items(const model::Namespace& names) {
  return names.decision_vars().size() + names.placeholders().size() + names.named_exprs().size() +
         names.category_labels().size();
}

// The problem is borrowed before the arguments are converted: a callable run by the
// conversion cannot read the problem meanwhile.
PyObject* problem_constraint(PyObject* self,
                             const binding::Arguments<kConstraintParameters>& bound) {
  // A family over a Python list of 10^6 labels is long native work that Ctrl-C stops. A row of
  // a loop (an expression object, served by the typing memo) is short: its call opens the
  // scope, two lock operations, only on the road that converts a Python value or types afresh.
  std::optional<InterruptScope> interruptible;
  auto open_interruptible = [&] {
    if (!interruptible) interruptible.emplace();
  };
  if (bound[kConstraintDomain].given() ||
      expression_tree_if(bound[kConstraintExpression].object()) == nullptr)
    open_interruptible();
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  CallSite site;
  std::optional<std::string> name = binding::extract_text(bound[kConstraintName].object());
  if (!name) return noted_null(bound[kConstraintName]);
  std::optional<ExpressionTree> expression =
      extract_expression_like_argument(bound[kConstraintExpression], site);
  if (!expression) return nullptr;
  std::optional<ExpressionTree> domain;
  if (bound[kConstraintDomain].given() && bound[kConstraintDomain].object() != Py_None) {
    domain = extract_expression_like_argument(bound[kConstraintDomain], site);
    if (!domain) return nullptr;
  }
  std::optional<std::string> description;
  if (!extract_optional_text(bound[kConstraintDescription].object(), description)) {
    return noted_null(bound[kConstraintDescription]);
  }
  const ast::SrcSpan span = site.span();
  // The problem's memo of type orders, open for the typing: a row served by the typing memo
  // compares no types, and spares opening it.
  std::optional<typing::TypeOrderMemoScope> type_orders;
  auto open_type_orders = [&] {
    if (!type_orders) type_orders.emplace(problem->type_orders);
  };
  const std::size_t names = namespace_items(problem->problem.namespace_);
  if (!domain) {
    if (auto refused = model::check_constraint_is_comparison(*expression))
      return raise_model_error_with_trace(std::move(*refused));
    auto simple = [&]() -> std::expected<model::SimpleComparison, diagnostics::ModelError> {
      // A constraint per row of a Python loop: typed from the row before, its numbers put in.
      if (auto row = problem->comparison_typings.find(*expression, names))
        return problem->comparison_shapes.of_sides(row->comparison, std::move(row->lhs),
                                                   std::move(row->rhs), row->typed_like);
      open_interruptible();
      open_type_orders();
      // The environment only for a row typed afresh: a row typed from the one before reads none.
      typing::TypingEnv env = problem->problem.namespace_.typing_env();
      auto typed = model::typed_comparison_node(env, *expression);
      if (!typed) return std::unexpected(std::move(typed.error()));
      auto fresh = problem->comparison_shapes.of(*typed);
      if (fresh) fresh->typed_like = problem->comparison_typings.keep(*expression, names, *typed);
      return fresh;
    }();
    if (!simple) return raise_model_error_with_trace(std::move(simple.error()));
    // Made in place: a row of a loop moves its definition once, into the object.
    return new_constraint_object(model::share_constraint(
        ConstraintPayload{
            model::Constraint{std::move(*name), model::ConstraintBody{std::move(*simple)},
                              std::move(description)},
            span},
        problem->definition_cells));
  }
  open_type_orders();
  if (auto typed = problem->family_typings.find(*domain, *expression, names)) {
    model::Constraint constraint{std::move(*name),
                                 model::ConstraintBody{model::ComparisonFamily{
                                     std::move(typed->domain), std::move(typed->body)}},
                                 std::move(description)};
    return new_constraint_object(model::share_constraint(
        ConstraintPayload{std::move(constraint), span}, problem->definition_cells));
  }
  typing::TypingEnv env = problem->problem.namespace_.typing_env();
  auto family = model::new_stream_expression(env, *domain, *expression, std::move(*name),
                                             std::move(description));
  if (auto* error = std::get_if<typing::TypingError>(&family)) {
    return raise_typing_error_with_trace(std::move(*error));
  }
  model::Constraint& constraint = std::get<model::Constraint>(family);
  const auto& typed = std::get<model::ComparisonFamily>(constraint.body.node);
  problem->family_typings.keep(*domain, *expression, names,
                               typing::FamilyTyping{typed.domain, typed.body});
  return new_constraint_object(model::share_constraint(
      ConstraintPayload{std::move(constraint), span}, problem->definition_cells));
}

constexpr binding::MethodDef kConstraintBuilderMethods[] = {
    binding::method<&problem_constraint, kConstraint>(
        "Constructs `Constraint` object, __WITHOUT__ registering it to the problem.\n"
        "Use `+=` operator to register the constraint to the problem."),
};
constexpr binding::MethodBlock kConstraintBuilderBlock{kConstraintBuilderMethods, {}, {}};
binding::RegisterMethodBlock constraint_builder_block(problem_class, kConstraintBuilderBlock);

// The stubs show the two call forms apart: a comparison, or a family over `domain`; both take
// `description` by position too.
constexpr Parameter kShownConstraintName{.name = "name", .hint = &hints::kConstraintName};
constexpr Parameter kShownComparison{.name = "expression", .hint = &hints::kExpressionLike};
constexpr Parameter kShownFamilyFunction{.name = "expression", .hint = &hints::kExpressionFunction};
constexpr Parameter kShownDomain{.name = "domain", .hint = &hints::kExpressionLike};
constexpr Parameter kShownConstraintDescription{.name = "description",
                                                .kind = binding::kPositionalOrKeyword,
                                                .requirement = binding::kOptional,
                                                .hint = &hints::kOptionalStr};
constexpr binding::ParameterList kComparisonConstraintParameters{
    kShownConstraintName, kShownComparison, kShownConstraintDescription};
constexpr binding::ParameterList kFamilyConstraintParameters{
    kShownConstraintName, kShownFamilyFunction, kShownDomain, kShownConstraintDescription};
constexpr Signature kComparisonConstraint{"Problem.Constraint", kComparisonConstraintParameters};
constexpr Signature kFamilyConstraint{"Problem.Constraint", kFamilyConstraintParameters};
constexpr binding::ApiCallable kConstraintBuilderRecords[] = {
    binding::overload_of(kConstraint, kComparisonConstraint, hints::kConstraint),
    binding::overload_of(kConstraint, kFamilyConstraint, hints::kConstraint),
};
binding::RegisterApiMethods constraint_builder_api(problem_class, {}, {},
                                                   kConstraintBuilderRecords);

}  // namespace
}  // namespace bq::python
