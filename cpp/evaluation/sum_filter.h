// A filter's predicate on a sum's variable (`bq.sum(bq.filter(lambda j: w[i, j] > 0.5, k), ...)`)
// read without calling its lambda: a comparison of two scalars whose sides' steps
// (direct_term_plan.h) give numbers is decided on the numbers, for a block of the sum's integers
// at once or for a block of the elements around the sum (a family's instances along its last
// factor); any other predicate is evaluated generally in a frame of its own, reused from one
// integer to the next. Only a truth value is taken: anything else (a failure, a value of
// another kind) leaves the sum to its general evaluation, which gives the exact error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ast/operators.h"
#include "compiler_ir/ids.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/direct_terms.h"
#include "evaluation/eval_context.h"
#include "evaluation/ir_lambda.h"

namespace bq::evaluation::detail {

class SumFilter {
 public:
  // Nothing when the predicate's lambda does not bind one variable.
  static std::unique_ptr<SumFilter> of(const EvalContextRef& ctx, const LambdaBody& predicate);

  // Whether each of the `count` integers first, first + 1, ... is kept, in `kept`, the
  // predicate evaluated over `env` (the environment of the sum); false when a value is no truth
  // value or fails.
  bool keeps_run(const EvalEnv& env, std::int64_t first, std::size_t count,
                 std::vector<char>& kept);
  // Whether the sum's integer `integer` is kept for each of the `count` elements around the sum
  // in `env` with first, first + 1, ... in the innermost frame's slot `slot` (kept[t]); false
  // when the steps do not decide them that way (the caller then takes the elements one by one).
  bool keeps_block_at(const EvalEnv& env, std::int64_t integer, std::uint64_t slot,
                      std::int64_t first, std::size_t count, std::vector<char>& kept);

  // A copy deciding blocks on another thread, when the comparison's steps were made (by a
  // block before) and their reads are safe at once; null otherwise.
  std::unique_ptr<SumFilter> copy_for_thread() const;

 private:
  SumFilter(const EvalContextRef& ctx, const LambdaBody& predicate);
  // The integer's truth value by the general evaluation; nothing for another value or a failure.
  std::optional<bool> keeps_generally(std::int64_t integer);
  // Both sides' numbers for the steps' block of `count`, compared into `kept`.
  bool compare_block(std::size_t count, std::vector<char>& kept);
  void enter(const EvalEnv& env);

  struct Comparison {
    ast::ComparisonOp op;
    compiler_ir::NodeId lhs;
    compiler_ir::NodeId rhs;
  };
  EvalContextRef ctx_;
  LambdaBody predicate_;
  std::optional<Comparison> comparison_;  // a comparison of two scalars
  DirectTermEvaluator left_;
  DirectTermEvaluator right_;
  std::unique_ptr<DirectTermPlan> left_plan_;  // a copy's steps, run in place of `left_`
  std::unique_ptr<DirectTermPlan> right_plan_;
  std::shared_ptr<EvalFrame> frame_;  // the predicate's frame, over the sum's environment
  EvalEnv frame_env_;
  std::vector<values::FunctionRepr::SumTerm> a_;
  std::vector<values::FunctionRepr::SumTerm> b_;
};

}  // namespace bq::evaluation::detail
