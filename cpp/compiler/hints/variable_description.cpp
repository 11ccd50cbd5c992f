/*
 * Turns a hint's variable description into the decision variable ids of one source instance. The
 * description is split at its unions, each operand is typed under the instance's environment, and
 * the typed parts are joined again; the source's binder names in it then become bound variables,
 * and the result is lowered and evaluated against a frame holding their values. Typing a family
 * opens its binder in the shared environment and closes it again before the next operand is typed.
 * Failures travel as unexpected results, the first one ending the work.
 */
#include "compiler/hints/variable_description.h"

#include <memory>
#include <string>
#include <utility>

#include "ast/binders.h"
#include "compiler/dvar/dvar_error.h"
#include "compiler/hints/source_instances.h"
#include "compiler/hints/union_chains.h"
#include "compiler/problem/compiler_record.h"
#include "diagnostics/records/type_error.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::compiler {

namespace {

using compiler_ir::TypedVariables;
using values::EvalResult;
using LatexRef = ast::ExprRef<ast::LatexPhase>;
using TypedRef = ast::ExprRef<ast::TypedPhase>;

LatexRef latex_reference(support::Symbol name) {
  return ast::located_expr<ast::LatexPhase>(ast::LatexExpr::FVar{name, {}});
}

EvalResult<TypedVariables> type_reference(support::Symbol name, typing::TypingEnv& env) {
  auto type = typed_or_error(lookup_name_type(name, env));
  if (!type) return std::unexpected(std::move(type.error()));
  return TypedVariables{TypedVariables::Var{ast::WithType{std::move(*type), {}}, name}};
}

EvalResult<TypedVariables> type_subscripted(const VariablesExpr::SubscriptedVar& var,
                                            typing::TypingEnv& env) {
  // Looked up only for the error: an unknown name fails here as UnboundVariable, before the
  // inference below sees the whole subscript.
  if (auto type = typed_or_error(lookup_name_type(var.name, env)); !type)
    return std::unexpected(std::move(type.error()));
  const LatexRef subscript = ast::located_expr<ast::LatexPhase>(
      ast::LatexExpr::Subscript{latex_reference(var.name),
                                ast::located(ast::SubscriptItems<ast::LatexPhase>(
                                    var.subscripts.begin(), var.subscripts.end())),
                                {}});
  auto typed = typed_or_error(typing::infer_type(env, subscript));
  if (!typed) return std::unexpected(std::move(typed.error()));
  // Relies on inference keeping the shape built above, a Subscript over an FVar; std::get throws
  // on another one.
  const auto& node = std::get<ast::TypedExpr::Subscript>((*typed)->inner.node);
  const auto& reference = std::get<ast::TypedExpr::FVar>(node.body->inner.node);
  return TypedVariables{TypedVariables::SubscriptedVar{
      std::get<ast::WithTypeAndDictionary>(node.ext),
      TypedVariables::Var{std::get<ast::WithType>(reference.ext), var.name},
      std::vector<ast::ExprRef<ast::TypedPhase>>(node.subscripts.inner.begin(),
                                                 node.subscripts.inner.end())}};
}

EvalResult<TypedVariables> type_variable_family(const VariablesExpr::Family& family,
                                                typing::TypingEnv& env) {
  // Taken before the binder is opened, so that the pattern's variables leave env on every return
  // below, the failing ones included.
  typing::EnvRestore restore(env);
  auto opened = open_hint_binder(*family.binder, env);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto body = type_variable_description(*family.body, env);
  if (!body) return std::unexpected(std::move(body.error()));
  return TypedVariables{TypedVariables::Family{
      std::move(opened->pattern.pattern), std::move(opened->pattern.destructuring),
      std::move(opened->domain), std::make_unique<TypedVariables>(std::move(*body))}};
}

// Unions must be split off beforehand, as type_variable_description does with union_operands:
// whatever is none of the four kinds tested is taken for a Family, and std::get throws on a Union.
EvalResult<TypedVariables> type_variable_operand(const VariablesExpr& operand,
                                                 typing::TypingEnv& env) {
  if (const auto* var = std::get_if<VariablesExpr::Var>(&operand.node))
    return type_reference(var->name, env);
  if (const auto* var = std::get_if<VariablesExpr::SubscriptedVar>(&operand.node))
    return type_subscripted(*var, env);
  // The name travels as its symbol's index, which the function from decision_var_elements turns
  // back into a symbol to find the ids.
  if (const auto* stream = std::get_if<VariablesExpr::Stream>(&operand.node))
    return TypedVariables{TypedVariables::Id{stream->name.index()}};
  if (const auto* expr = std::get_if<VariablesExpr::Expr>(&operand.node))
    return TypedVariables{TypedVariables::Expr{expr->expr}};
  return type_variable_family(std::get<VariablesExpr::Family>(operand.node), env);
}

TypedRef close_expr(const TypedRef& expr, std::size_t depth,
                    std::span<const support::Symbol> names) {
  return ast::abstract_free_vars_located<ast::TypedPhase>(*expr, depth, names);
}

}  // namespace

EvalResult<OpenedHintBinder> open_hint_binder(const HintBinder<ast::LatexPhase>& binder,
                                              typing::TypingEnv& env) {
  // Typed before the pattern is opened, so the domain cannot refer to the variables that its own
  // pattern binds.
  auto domain = typed_or_error(typing::infer_stream_expression(env, binder.domain));
  if (!domain) return std::unexpected(std::move(domain.error()));
  // The element type is a reference into the type recorded on the domain, so domain is moved from
  // only after the pattern has been opened against it.
  const auto& element = typing::recorded_type(**domain).get_if<typing::Type::Stream>()->element;
  auto opened = typed_or_error(typing::open_pattern_binder(env, binder.pattern, element));
  if (!opened) return std::unexpected(std::move(opened.error()));
  return OpenedHintBinder{std::move(*domain), std::move(*opened)};
}

typing::TypingResult<typing::SharedType> lookup_name_type(support::Symbol name,
                                                          const typing::TypingEnv& env) {
  if (const typing::SharedType* type = env.lookup(name)) return *type;
  return typing::wrap_type_error_with_call_stack(diagnostics::TypeErrorMessage{
      diagnostics::TypeErrorMessage::UnboundVariable{name, ast::SrcSpan{}}});
}

EvalResult<TypedVariables> type_variable_description(const VariablesExpr& description,
                                                     typing::TypingEnv& env) {
  std::vector<TypedVariables> parts;
  for (const VariablesExpr* operand : union_operands(description)) {
    support::poll_interrupt();
    auto typed = type_variable_operand(*operand, env);
    if (!typed) return std::unexpected(std::move(typed.error()));
    parts.push_back(std::move(*typed));
  }
  // A description without a union is its own single operand, so parts has at least one entry here,
  // as balanced_union requires.
  return balanced_union(std::move(parts));
}

// Depth counts the family binders between an expression and the outermost frame. With names {i, j}
// at depth 0, j in a plain subscript becomes (0, 1), but (1, 1) in a family's body, where the
// family's own binder is the innermost. Var and Id hold no expression and fall through. The
// recursion follows the unions, which type_variable_description leaves balanced and so shallow.
TypedVariables close_over_names(TypedVariables description, std::size_t depth,
                                std::span<const support::Symbol> names) {
  if (names.empty()) return description;
  if (auto* var = std::get_if<TypedVariables::SubscriptedVar>(&description.node)) {
    for (TypedRef& subscript : var->subscripts) subscript = close_expr(subscript, depth, names);
  } else if (auto* expr = std::get_if<TypedVariables::Expr>(&description.node)) {
    expr->expr = close_expr(expr->expr, depth, names);
  } else if (auto* u = std::get_if<TypedVariables::Union>(&description.node)) {
    *u->left = close_over_names(std::move(*u->left), depth, names);
    *u->right = close_over_names(std::move(*u->right), depth, names);
  } else if (auto* family = std::get_if<TypedVariables::Family>(&description.node)) {
    // Evaluated outside the binder it feeds, so the depth is raised for the body alone.
    family->domain = close_expr(family->domain, depth, names);
    *family->body = close_over_names(std::move(*family->body), depth + 1, names);
  }
  return description;
}

std::vector<std::pair<support::Symbol, values::Value>> check_source_bindings(
    std::span<const support::Symbol> names, std::span<const values::Value> values) {
  // The loop below indexes both spans with one counter, so a shorter values would be read past its
  // end.
  if (names.size() != values.size())
    throw support::InternalError(
        "constraint-source binding names and values must have equal lengths");
  std::vector<std::pair<support::Symbol, values::Value>> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i], values[i]);
  return out;
}

evaluation::DecisionVarElements decision_var_elements(const Compiler& compiler) {
  // Captures the decision_vars member by value, not the compiler, so the returned function holds
  // no reference to the compiler object.
  return [decision_vars = compiler.state->decision_vars](
             std::uint32_t name, evaluation::DecisionVarIdSet& into) -> EvalResult<void> {
    auto entry = decision_vars->entry_by_name(support::Symbol::from_index(name));
    if (!entry) return std::unexpected(dvar_error(std::move(entry.error())));
    // The end is exclusive: first_id 5 and end_id 8 add 5, 6 and 7, and equal bounds add nothing.
    for (std::uint64_t id = (*entry)->first_id; id < (*entry)->end_id; ++id) into.add(id);
    return {};
  };
}

EvalResult<evaluation::DecisionVarIdSet> variable_ids_of_instance(
    const Compiler& compiler, const VariablesExpr& description, typing::TypingEnv env,
    std::span<const support::Symbol> names, std::span<const values::Value> values) {
  auto typed = type_variable_description(description, env);
  if (!typed) return std::unexpected(std::move(typed.error()));
  evaluation::EvalEnv frame;
  // Closing and frame belong together: names[i] becomes (0, i), and its value must stand at place
  // i of bound. With no names the description stays as typed and frame keeps its default.
  if (!names.empty()) {
    std::vector<values::Value> bound;
    for (auto& [name, value] : check_source_bindings(names, values))
      bound.push_back(std::move(value));
    *typed = close_over_names(std::move(*typed), 0, names);
    frame = std::make_shared<const evaluation::EvalFrame>(
        evaluation::EvalFrame{std::move(bound), nullptr});
  }
  return evaluation::lower_and_evaluate_many(
      compiler.state->resolver, decision_var_elements(compiler), std::move(*typed), frame);
}

}  // namespace bq::compiler
