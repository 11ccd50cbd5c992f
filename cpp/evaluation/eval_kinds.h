// The rules of the evaluator's compound node kinds, each in a file of its own; reached only
// from the dispatch in eval_ir.cpp. Every rule gets the node, the occurrence it is evaluated
// at and the environment, and evaluates its children through `eval_ir_node`.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "compiler_ir/ir_node.h"
#include "evaluation/eval_context.h"
#include "values/value.h"

namespace bq::evaluation::detail {

using values::EvalResult;
using values::Value;

// The k-th evaluated child of a node evaluated at `occurrence`.
EvalResult<Value> eval_child(const EvalContextRef& ctx, compiler_ir::NodeId child,
                             compiler_ir::OccurrenceId occurrence, std::size_t k,
                             const EvalEnv& env);

// The children of a child list, the first at position `first`, then first + 1, ...; the first
// failure ends the list.
EvalResult<std::vector<Value>> eval_children(const EvalContextRef& ctx,
                                             compiler_ir::ChildRange range,
                                             compiler_ir::OccurrenceId occurrence,
                                             std::size_t first, const EvalEnv& env);

EvalResult<Value> eval_lambda_node(const EvalContextRef& ctx, const compiler_ir::IrNode& node,
                                   compiler_ir::OccurrenceId occurrence, const EvalEnv& env);
EvalResult<Value> eval_application(const EvalContextRef& ctx, const compiler_ir::IrNode& node,
                                   compiler_ir::OccurrenceId occurrence, const EvalEnv& env);
// sum/prod/min/max of a lambda mapped over scalars, folded element by element; nothing when
// the node is not of that form.
std::optional<EvalResult<Value>> eval_fused_fold(const EvalContextRef& ctx,
                                                 const compiler_ir::IrNode& node,
                                                 compiler_ir::OccurrenceId occurrence,
                                                 const EvalEnv& env);
EvalResult<Value> eval_list_literal(const EvalContextRef& ctx, compiler_ir::NodeId id,
                                    compiler_ir::OccurrenceId occurrence, const EvalEnv& env);
// How a subscript node's record reads its operand, made on first use.
const values::SubscriptPlan& subscript_plan_of(const EvalContextRef& ctx,
                                               const compiler_ir::IrNode& node);
EvalResult<Value> eval_subscript_node(const EvalContextRef& ctx, const compiler_ir::IrNode& node,
                                      compiler_ir::OccurrenceId occurrence, const EvalEnv& env);
EvalResult<Value> eval_binary_logical(const EvalContextRef& ctx, const compiler_ir::IrNode& node,
                                      compiler_ir::OccurrenceId occurrence, const EvalEnv& env);

}  // namespace bq::evaluation::detail
