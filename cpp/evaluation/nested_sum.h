// A sum over a fixed range inside a body evaluated for many elements, such as a constraint
// family's side `bq.sum(k, lambda j: x[i, j])`: its collection (free of bound variables, so the
// same for every element) is read once, its body compiled once into steps (direct_term_plan.h),
// and each evaluation gives the sum's records a block at a time into a buffer reused from one
// evaluation to the next. The records are those the fused fold's chain holds after its starting
// integer 0, so a caller reads them as that sum.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compiler_ir/ids.h"
#include "evaluation/direct_terms.h"
#include "evaluation/eval_context.h"
#include "evaluation/ir_lambda.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

class NestedSum {
 public:
  // Nothing when the node is no sum of a lambda binding one variable over such a collection,
  // or its collection is no non-empty range of integers, or fails (the fused fold then sums it,
  // or gives the failure).
  static std::unique_ptr<NestedSum> of(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                       compiler_ir::OccurrenceId occurrence, const EvalEnv& env);

  // The sum's records in `env`, valid until the next call; nothing when its steps give up on a
  // term or it would not be a chain of records (its first term a constant, which the fold adds
  // into the starting 0): the caller then evaluates the sum generally, which gives the same
  // function or the error. Polls for Ctrl-C at every block.
  std::optional<std::span<const values::FunctionRepr::SumTerm>> eval(const EvalEnv& env);

 private:
  NestedSum(const EvalContextRef& ctx, const LambdaBody& body,
            std::vector<std::pair<std::int64_t, std::size_t>> runs);
  bool fill();

  LambdaBody body_;
  std::vector<std::pair<std::int64_t, std::size_t>> runs_;  // (first integer, count)
  DirectTermEvaluator direct_;
  // The body's frame, over the environment of the evaluation under way (none between two, so
  // that the caller's frame stays its own to reuse).
  std::shared_ptr<EvalFrame> frame_;
  EvalEnv frame_env_;
  std::vector<values::FunctionRepr::SumTerm> records_;
  bool gave_up_ = false;
};

}  // namespace bq::evaluation::detail
