/*
 * Turns lambda nodes into callable values and applies them. Evaluating a lambda only captures the
 * context, the body's ids and the environment; the body runs when eval_application calls the
 * resulting value, in a new frame over the captured environment rather than the caller's. Failures
 * travel as an unexpected result inside the evaluator but as an Error value through
 * IrLambda::call, so the two forms are converted at that boundary in both directions.
 */
#include "evaluation/ir_lambda.h"

#include <memory>
#include <utility>

#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "compiler_ir/node_helpers.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "support/internal_error.h"
#include "values/pattern_binding.h"
#include "values/value_errors.h"

namespace bq::evaluation {

using compiler_ir::IrNode;
using compiler_ir::OccurrenceId;
using values::EvalResult;
using values::Value;

// The pattern is borrowed from the module's side tables, so the result may be used only while the
// module lives. The body is child 0 of the lambda, and its occurrence is derived from that
// position.
LambdaBody lambda_body(const compiler_ir::IrModule& module, compiler_ir::NodeId lambda,
                       OccurrenceId occurrence) {
  const IrNode& n = module.node(lambda);
  support::check_invariant(n.kind == compiler_ir::IrKind::Lam, "lambda body of a non-lambda node");
  using Lam = compiler_ir::operands::Lam;
  const auto* pattern = ast::dictionary_record<typing::PatternDict>(
      module.side_tables().lambda_dicts.at(Lam::dictionary(n)));
  support::check_invariant(pattern != nullptr, "lambda node without a pattern dictionary");
  return {pattern, Lam::arity(n), Lam::body(n),
          compiler_ir::child_occurrence(module, occurrence, 0)};
}

EvalResult<Value> call_lambda_body(const EvalContextRef& ctx, const LambdaBody& lambda,
                                   const EvalEnv& env, Value argument) {
  // Binding comes first: an argument that does not fit the pattern fails here, before any of the
  // body is evaluated.
  auto slots = values::bind_value_to_pattern(std::move(argument), lambda.arity, *lambda.pattern);
  if (!slots) return std::unexpected(std::move(slots.error()));
  auto frame = std::make_shared<const EvalFrame>(EvalFrame{std::move(*slots), env});
  return eval_ir_node(ctx, lambda.body, lambda.body_occurrence, frame);
}

Value IrLambda::call(Value argument) const {
  EvalResult<Value> r = call_lambda_body(ctx_, body_, env_, std::move(argument));
  if (!r) return values::error_value(std::move(r.error()));
  return std::move(*r);
}

namespace detail {

EvalResult<Value> eval_lambda_node(const EvalContextRef& ctx, const IrNode& n,
                                   OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  // Only the node's contents are passed in, so its id is looked up from the occurrence.
  const compiler_ir::NodeId self = m.occurrences().node(occurrence);
  const compiler_ir::TableId hints_id = compiler_ir::operands::Lam::name_hints(n);
  const auto& hints = m.side_tables().lambda_name_hints.at(hints_id);
  return values::Value(
      values::Lam{std::make_shared<const IrLambda>(ctx, lambda_body(m, self, occurrence), env),
                  compiler_ir::intern_id_list(hints), hints_id});
}

EvalResult<Value> eval_application(const EvalContextRef& ctx, const IrNode& n,
                                   OccurrenceId occurrence, const EvalEnv& env) {
  using App = compiler_ir::operands::App;
  // The head is evaluated before the argument, so a head that cannot be applied is reported
  // without evaluating the argument at all.
  EvalResult<Value> head = eval_child(ctx, App::lhs(n), occurrence, 0, env);
  if (!head) return head;
  if (head->is<values::Lam>()) {
    EvalResult<Value> argument = eval_child(ctx, App::rhs(n), occurrence, 1, env);
    if (!argument) return argument;
    Value result = head->as<values::Lam>()(std::move(*argument));
    // Without this unwrapping, a failed call would pass to the enclosing expression as a
    // successful value.
    if (result.is<values::Error>())
      return std::unexpected(values::clone_eval_error(*result.as<values::Error>().error));
    return result;
  }
  // A neutral head has no body to run, so the application is kept as a term over the head's term
  // and the evaluated argument.
  if (head->is<values::Neutral>()) {
    EvalResult<Value> argument = eval_child(ctx, App::rhs(n), occurrence, 1, env);
    if (!argument) return argument;
    return values::neutral_value(values::NeutralTerm{
        values::NeutralTerm::App{head->as<values::Neutral>().term, std::move(*argument)}});
  }
  return std::unexpected(values::invalid_application_error(
      *head, compiler_ir::occurrence_span(*ctx->module, occurrence)));
}

}  // namespace detail
}  // namespace bq::evaluation
