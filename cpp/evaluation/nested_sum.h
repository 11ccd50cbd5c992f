// A sum over a fixed range inside a body evaluated for many elements, such as a constraint
// family's side `bq.sum(k, lambda j: x[i, j])`: its collection (free of bound variables, so the
// same for every element) is read once, its body compiled once into steps (direct_term_plan.h),
// and each evaluation gives the sum's records a block at a time into a buffer reused from one
// evaluation to the next. The records are those the fused fold's chain holds after its starting
// integer 0, so a caller reads them as that sum. A block of elements of the body around the sum
// (the elements along a family's last factor) is evaluated at once: for each term of the sum,
// its steps run for the whole block.
//
// The collection may be filtered: by a predicate of the sum's variable alone (`j != 3`), read
// once with the collection; or by one that reads the elements around the sum (`j != i`,
// `w[i, j] > 0.5`), over a fixed range, decided at each evaluation (sum_filter.h), each term
// kept or left out as the filtered stream gives it. The sum may have a term added after it
// (`bq.sum(...) + 1`, a constant, a variable or a product of the two), which the chain ends with,
// or before it (`c[i] + bq.sum(...)`), which the chain starts with, or subtracted from it
// (`bq.sum(...) - c[i]`): the tree of that difference converts as the chain ending with the term
// negated (the sum's terms merged in order, then the term's one record added).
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
#include "evaluation/sum_filter.h"
#include "values/function_repr.h"
#include "values/record_difference.h"

namespace bq::evaluation::detail {

class NestedSum {
 public:
  // Nothing when the node is no sum of a lambda binding one variable over such a collection
  // (or such a sum plus a term), or its collection is no non-empty range of integers, or fails
  // (the fused fold then sums it, or gives the failure).
  static std::unique_ptr<NestedSum> of(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                       compiler_ir::OccurrenceId occurrence, const EvalEnv& env);

  // The sum's function in `env` as records (a lone constant 0 when the filter keeps no term),
  // valid until the next call; nothing when its steps give up on a term or it would not be a
  // chain of records (its first term a constant, which the fold adds into the starting 0): the
  // caller then evaluates the sum generally, which gives the same function or the error. Polls
  // for Ctrl-C at every block.
  std::optional<values::RecordSide> eval(const EvalEnv& env);

  // The records of a block of elements: element t's are records[t * per_element, (t + 1) *
  // per_element), or with `starts` (a filtered sum) records[starts[t], starts[t + 1]), a lone
  // constant 0 when that is empty.
  struct Block {
    std::span<const values::FunctionRepr::SumTerm> records;
    std::size_t per_element = 0;
    std::span<const std::size_t> starts;
  };

  // The most elements `eval_block` takes at once; 1 for a sum too long for blocks (a block
  // holds the sum's records of every element it takes).
  std::size_t block_elements() const;
  // The sum's records for `count` elements (at most `block_elements()`): the one in `env`,
  // whose innermost frame's slot `slot` holds `first`, and the next ones with first + 1, ... in
  // that slot, valid until the next call.
  // Nothing when the steps do not give the block that way or some element's records are no
  // chain: `eval` of each element then finds the one that gives up.
  std::optional<Block> eval_block(const EvalEnv& env, std::uint64_t slot, std::int64_t first,
                                  std::size_t count);

  // A copy for evaluating blocks on another thread (its own frame and buffers, a copy of the
  // body's steps, and of the filter's and the added term's), when the steps were made (by a
  // block before) and their reads are safe at once; null otherwise.
  std::unique_ptr<NestedSum> copy_for_thread() const;

 private:
  // A term added after the sum (or before it, or subtracted after it), read by its steps in the
  // environment around the sum.
  struct Addend {
    explicit Addend(const EvalContextRef& ctx, compiler_ir::NodeId node, bool before, bool negated)
        : node(node), before(before), negated(negated), direct(ctx) {}
    compiler_ir::NodeId node;
    bool before;
    bool negated;
    DirectTermEvaluator direct;
    std::unique_ptr<DirectTermPlan> thread_plan;  // a copy's steps, run in place of `direct`
    std::vector<values::FunctionRepr::SumTerm> block;
  };

  NestedSum(const EvalContextRef& ctx, const LambdaBody& body,
            std::vector<std::pair<std::int64_t, std::size_t>> runs);
  static std::unique_ptr<NestedSum> of_fold(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                            compiler_ir::OccurrenceId occurrence,
                                            const EvalEnv& env);
  EvalContextRef ctx_;
  bool fill(const EvalEnv& env);
  // The terms [start, start + n) of the range, those `kept_` keeps, appended to `records_`.
  bool fill_kept(std::int64_t start, std::size_t n);
  bool addend_record(const EvalEnv& env, values::FunctionRepr::SumTerm& out);
  // The addend's records of a block (negated where it is subtracted); false when they cannot be
  // had that way.
  bool addend_block(const EvalEnv& env, std::uint64_t slot, std::int64_t first, std::size_t count);

  LambdaBody body_;
  std::vector<std::pair<std::int64_t, std::size_t>> runs_;  // (first integer, count)
  DirectTermEvaluator direct_;
  std::unique_ptr<DirectTermPlan> thread_plan_;  // a copy's steps, run in place of `direct_`
  std::unique_ptr<SumFilter> filter_;            // a filter decided at each evaluation
  std::unique_ptr<Addend> addend_;
  // The body's frame, over the environment of the evaluation under way (none between two, so
  // that the caller's frame stays its own to reuse).
  std::shared_ptr<EvalFrame> frame_;
  EvalEnv frame_env_;
  std::size_t terms_ = 0;     // the collection's size, or more than a block holds
  std::size_t reserved_ = 0;  // the room an evaluation's records are given ahead
  std::vector<values::FunctionRepr::SumTerm> records_;
  // A block's records term by term (each term's records for the block's elements in order).
  std::vector<values::FunctionRepr::SumTerm> by_term_;
  std::vector<values::FunctionRepr::SumTerm> scratch_;
  std::vector<char> kept_;          // of a run of terms, or of a block's elements for one term
  std::vector<char> kept_by_term_;  // a block's, term by term
  std::vector<std::size_t> starts_;
  values::FunctionRepr::SumTerm lone_;  // a result that is one record
  bool gave_up_ = false;
};

}  // namespace bq::evaluation::detail
