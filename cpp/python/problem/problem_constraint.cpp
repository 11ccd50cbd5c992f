// `Problem.Constraint`: a constraint typed against the problem's namespace, returned without
// being added (`+=` adds it).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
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
#include "python_runtime/diagnostics/frame_call_site.h"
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

// A row's constraint, made by the conversion where its definition's cell holds it: the name is
// copied once, into its place, and its comparison made there from the row's sides and the
// shape derived before (no comparison is made aside, moved into the cell and destroyed).
struct RowConstraint {
  std::string_view name;
  const model::SingleComparisonMemo::Known& known;
  typing::ComparisonTypingMemo::Sides& sides;
  operator model::Constraint() && {  // NOLINT(implicit)
    using Body = decltype(model::ConstraintBody::node);
    return model::Constraint{
        model::ConstraintName(name),
        model::ConstraintBody{Body(std::in_place_type<model::SimpleComparison>,
                                   model::SimpleComparison::InPlace{}, known.sense, known.at,
                                   sides.lhs, sides.rhs, known.shape, sides.typed_like)},
        std::nullopt};
  }
};

// A row of a loop (`p.Constraint(f"c{i}", x[i] <= y[i])`: an ASCII str name, an expression, no
// domain nor description) that the typing memo serves. Its call site is read first (a new site
// may run inspect's code); from then on no Python code runs and the interpreter lock is kept
// until the problem is read no more (the new object's allocation, which may collect garbage,
// comes after), so the row is made without borrowing the problem, as `+=` appends a typed row.
// Nothing (no error set) gives the call up to the general road: `span` then holds the site when
// it was read, and `memo_missed` says the memo was asked and served nothing (the general road
// does not ask it again: nothing has changed since).
std::optional<PyObject*> unborrowed_row(PyObject* self,
                                        const binding::Arguments<kConstraintParameters>& bound,
                                        std::optional<ast::SrcSpan>& span, bool& memo_missed) {
  PyObject* name_object = bound[kConstraintName].object();
  if (bound[kConstraintDomain].given() || bound[kConstraintDescription].given() ||
      !PyUnicode_CheckExact(name_object) || !PyUnicode_IS_COMPACT_ASCII(name_object))
    return std::nullopt;
  const ExpressionTree* expression = expression_tree_if(bound[kConstraintExpression].object());
  if (expression == nullptr) return std::nullopt;
  span = capture_frame_call_site();  // before the problem is read
  ProblemPayload* problem = problem_changeable_now(self);
  // Not a comparison: the general road makes the refusal (its error is never built here).
  if (problem == nullptr || !(*expression)->inner.is<ast::LatexExpr::OverloadedComparison>())
    return std::nullopt;
  auto row =
      problem->comparison_typings.find(*expression, namespace_items(problem->problem.namespace_));
  if (!row) {
    memo_missed = true;
    return std::nullopt;
  }
  const std::string_view name(static_cast<const char*>(PyUnicode_DATA(name_object)),
                              static_cast<std::size_t>(PyUnicode_GET_LENGTH(name_object)));
  if (std::optional<model::SingleComparisonMemo::Known> known =
          problem->comparison_shapes.known(row->comparison))
    return new_constraint_object(problem->definition_cells.make<ConstraintPayload>(
        RowConstraint{name, *known, *row}, std::move(*span)));
  // Its shape let go of since (a loop writing more kinds of rows than are kept): derived again.
  auto simple = problem->comparison_shapes.of_sides(row->comparison, std::move(row->lhs),
                                                    std::move(row->rhs), row->typed_like);
  if (!simple) return raise_model_error_with_trace(std::move(simple.error()));
  return new_constraint_object(model::share_constraint(
      ConstraintPayload{model::Constraint{model::ConstraintName(name),
                                          model::ConstraintBody{std::move(*simple)}, std::nullopt},
                        std::move(*span)},
      problem->definition_cells));
}

// The problem is borrowed before the arguments are converted: a callable run by the
// conversion cannot read the problem meanwhile.
PyObject* problem_constraint(PyObject* self,
                             const binding::Arguments<kConstraintParameters>& bound) {
  std::optional<ast::SrcSpan> read_span;
  bool memo_missed = false;
  if (std::optional<PyObject*> row = unborrowed_row(self, bound, read_span, memo_missed))
    return *row;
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
  CallSite site = read_span ? CallSite(std::move(*read_span)) : CallSite();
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
  ast::SrcSpan span = site.take_span();  // the site is read no more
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
      if (auto row =
              memo_missed ? std::nullopt : problem->comparison_typings.find(*expression, names))
        return problem->comparison_shapes.of_sides(row->comparison, std::move(row->lhs),
                                                   std::move(row->rhs), row->typed_like);
      // A row written again from the sides of one typed afresh (a long sum added twice).
      if (auto repeated = problem->same_rows.find(*expression, names)) return std::move(*repeated);
      open_interruptible();
      open_type_orders();
      // The environment only for a row typed afresh: a row typed from the one before reads none.
      typing::TypingEnv env = problem->problem.namespace_.typing_env();
      auto typed = model::typed_comparison_node(env, *expression);
      if (!typed) return std::unexpected(std::move(typed.error()));
      auto fresh = problem->comparison_shapes.of(*typed);
      if (!fresh) return fresh;
      fresh->typed_like = problem->comparison_typings.keep(*expression, names, *typed);
      // A row the typing memo keeps is served by it when written again.
      if (fresh->typed_like == 0) problem->same_rows.keep(*expression, names, *fresh);
      return fresh;
    }();
    if (!simple) return raise_model_error_with_trace(std::move(simple.error()));
    // Made in place: a row of a loop moves its definition once, into the object.
    return new_constraint_object(model::share_constraint(
        ConstraintPayload{
            model::Constraint{model::ConstraintName(*name),
                              model::ConstraintBody{std::move(*simple)}, std::move(description)},
            std::move(span)},
        problem->definition_cells));
  }
  open_type_orders();
  if (auto typed = problem->family_typings.find(*domain, *expression, names)) {
    model::Constraint constraint{model::ConstraintName(*name),
                                 model::ConstraintBody{model::ComparisonFamily{
                                     std::move(typed->domain), std::move(typed->body)}},
                                 std::move(description)};
    return new_constraint_object(model::share_constraint(
        ConstraintPayload{std::move(constraint), std::move(span)}, problem->definition_cells));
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
      ConstraintPayload{std::move(constraint), std::move(span)}, problem->definition_cells));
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
