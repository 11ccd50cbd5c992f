// A problem compiled into an OMMX instance with a compiler: the objective, every constraint
// (ids kept across calls on one compiler), the named expressions saved in OMMX as named
// functions, and the decision variables (all, or only those used when pruning).
#pragma once

#include <vector>

#include "compiler/hints/compile_hints.h"
#include "compiler/problem/compiler_record.h"
#include "constraint_detection/detection_config.h"
#include "model/problem.h"
#include "ommx/messages.h"

namespace bq::constraint_detection {
struct DetectionMemo;
}

namespace bq::compiler {

// With detection enabled the instance carries the one-hot and SOS1 hints found in the model
// (an empty set when none were found); disabled, it has no constraint hints. A `memo` kept
// with the problem spares a problem compiled again the detection run (detection_run.h).
// Detection never fails a compile: a failed run, or a hint that cannot be compiled, is left
// out and noted in `dropped_hints` (each error ending with `EvalProblem`). A failure carries
// `EvalProblem` as its outermost call-stack item; registrations made before it stay.
values::EvalResult<ommx::v1::Instance> compile_problem_body(
    Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection,
    constraint_detection::DetectionMemo* memo = nullptr,
    std::vector<DroppedHint>* dropped_hints = nullptr);

// Call inside a handler of std::bad_alloc met while encoding the problem's instance: rethrows
// it noting the problem's step, as a failure while compiling it notes it.
[[noreturn]] void rethrow_out_of_memory_in_problem(const model::Problem& problem);

// One scalar expression as an OMMX function; nothing is registered.
values::EvalResult<ommx::v1::Function> compile_function_expr(const Compiler& compiler,
                                                             const typing::ExprRef& expr);

}  // namespace bq::compiler
