// A sum over a fixed range inside a body evaluated for many elements, such as a constraint
// family's side `bq.sum(k, lambda j: x[i, j])`: its collection (free of bound variables, so the
// same for every element) is read once, its body compiled once into steps (direct_term_plan.h),
// and each evaluation gives the sum's records a block at a time into a buffer reused from one
// evaluation to the next. The records are those the fused fold's chain holds after its starting
// integer 0, so a caller reads them as that sum. A block of elements of the body around the sum
// (the elements along a family's last factor) is evaluated at once: for each term of the sum,
// its steps run for the whole block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compiler_ir/ids.h"
#include "evaluation/direct_term_plan.h"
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

  // The most elements `eval_block` takes at once; 1 for a sum too long for blocks (a block
  // holds the sum's records of every element it takes).
  std::size_t block_elements() const;
  // The sum's records for `count` elements (at most `block_elements()`): the one in `env`,
  // whose innermost frame's slot `slot` holds `first`, and the next ones with first + 1, ... in
  // that slot, as many records for each element (the collection's size) one after the other,
  // valid until the next call.
  // Nothing when the steps do not give the block that way or some element's records are no
  // chain: `eval` of each element then finds the one that gives up.
  std::optional<std::span<const values::FunctionRepr::SumTerm>> eval_block(const EvalEnv& env,
                                                                           std::uint64_t slot,
                                                                           std::int64_t first,
                                                                           std::size_t count);

  // A copy for evaluating blocks on another thread (its own frame and buffers, a copy of the
  // body's steps), when the steps were made (by a block before) and their reads are safe at
  // once; null otherwise.
  std::unique_ptr<NestedSum> copy_for_thread() const;

 private:
  NestedSum(const EvalContextRef& ctx, const LambdaBody& body,
            std::vector<std::pair<std::int64_t, std::size_t>> runs);
  EvalContextRef ctx_;
  bool fill();

  LambdaBody body_;
  std::vector<std::pair<std::int64_t, std::size_t>> runs_;  // (first integer, count)
  DirectTermEvaluator direct_;
  std::unique_ptr<DirectTermPlan> thread_plan_;  // a copy's steps, run in place of `direct_`
  // The body's frame, over the environment of the evaluation under way (none between two, so
  // that the caller's frame stays its own to reuse).
  std::shared_ptr<EvalFrame> frame_;
  EvalEnv frame_env_;
  std::size_t terms_ = 0;  // the collection's size, or more than a block holds
  std::vector<values::FunctionRepr::SumTerm> records_;
  // A block's records term by term (each term's records for the block's elements in order).
  std::vector<values::FunctionRepr::SumTerm> by_term_;
  bool gave_up_ = false;
};

}  // namespace bq::evaluation::detail
