// A problem compiled into an OMMX instance with a compiler: the objective, every constraint
// (ids kept across calls on one compiler), the named expressions saved in OMMX as named
// functions, and the decision variables (all, or only those used when pruning).
#pragma once

#include "compiler/problem/compiler_record.h"
#include "constraint_detection/detection_config.h"
#include "model/problem.h"
#include "ommx/messages.h"

namespace bq::compiler {

// With detection enabled the instance carries the one-hot and SOS1 hints found in the model
// (an empty set when none were found); disabled, it has no constraint hints. A failure
// carries `EvalProblem` as its outermost call-stack item; registrations made before it stay.
values::EvalResult<ommx::v1::Instance> compile_problem_body(
    Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection);

// One scalar expression as an OMMX function; nothing is registered.
values::EvalResult<ommx::v1::Function> compile_function_expr(const Compiler& compiler,
                                                             const typing::ExprRef& expr);

}  // namespace bq::compiler
