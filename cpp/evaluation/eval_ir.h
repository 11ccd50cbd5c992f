// The evaluator of lowered modules: the value of one node at one occurrence under the values
// bound around it. Each child is evaluated through `eval_ir_node`, which on failure appends
// the item naming the child ("evaluating expression `…`" at the child's place), so a failure
// leaves with one item per enclosing node, innermost first.
#pragma once

#include "compiler_ir/ids.h"
#include "evaluation/eval_context.h"
#include "values/value.h"

namespace bq::evaluation {

// The node's own rule; failures carry only what the rule and its children added.
values::EvalResult<values::Value> eval_ir_expression(const EvalContextRef& ctx,
                                                     compiler_ir::NodeId node,
                                                     compiler_ir::OccurrenceId occurrence,
                                                     const EvalEnv& env);

// `eval_ir_expression` plus the node's call-stack item on failure. Safe on trees of any depth
// and callable from outside any running evaluation.
values::EvalResult<values::Value> eval_ir_node(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                               compiler_ir::OccurrenceId occurrence,
                                               const EvalEnv& env);

// The memoised value of a free-variable node, looked up on first use.
values::EvalResult<const values::Value*> free_variable_value_ref(const EvalContextRef& ctx,
                                                                 compiler_ir::NodeId node,
                                                                 support::Symbol name);

}  // namespace bq::evaluation
