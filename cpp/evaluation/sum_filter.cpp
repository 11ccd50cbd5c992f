/*
 * Decides which integers of a sum, or which elements around it, pass a filter's predicate. The
 * constructor sorts the predicate once: a static comparison of two scalars is stored in
 * `comparison_`, and anything else leaves that empty. Block calls then fill `a_` and `b_` with the
 * two sides' records and compare them pairwise. `keeps_run` can fall back to evaluating the body
 * integer by integer, while `keeps_block_at` only reports false. Calls share one mutable frame and
 * the two buffers, so an instance serves one call at a time, and another thread needs its own from
 * `copy_for_thread`.
 */
#include "evaluation/sum_filter.h"

#include <utility>

#include "compiler_ir/ir_operands.h"
#include "evaluation/eval_ir.h"
#include "evaluation/fused_fold.h"
#include "numbers/number_arithmetic.h"
#include "support/fast_roads.h"
#include "typing/evidence/operator_dicts.h"
#include "values/integer_runs.h"
#include "values/sum_chain.h"
#include "values/value_streams.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using values::FunctionRepr;
namespace operands = compiler_ir::operands;

}  // namespace

// Null also when the `kSumFilter` road is not taken, which is asked only once the predicate is
// known to bind one variable.
std::unique_ptr<SumFilter> SumFilter::of(const EvalContextRef& ctx, const LambdaBody& predicate) {
  if (!binds_one_variable(predicate) || !support::fast_road(support::FastRoad::kSumFilter))
    return nullptr;
  // The constructor is private, so `std::make_unique` could not call it.
  return std::unique_ptr<SumFilter>(new SumFilter(ctx, predicate));
}

// `frame_env_` shares the frame `frame_` points to, so a value written through `frame_` is what
// the evaluation reads. Slot 0 holds the bound variable, and the parent stays null between calls.
SumFilter::SumFilter(const EvalContextRef& ctx, const LambdaBody& predicate)
    : ctx_(ctx),
      predicate_(predicate),
      left_(ctx),
      right_(ctx),
      frame_(std::make_shared<EvalFrame>(EvalFrame{{values::integer_value(0)}, nullptr})),
      frame_env_(frame_) {
  // Each early return below leaves `comparison_` empty: `keeps_run` then evaluates generally,
  // `keeps_block_at` returns false and `copy_for_thread` returns null.
  const compiler_ir::IrModule& m = *ctx->module;
  const compiler_ir::IrNode& n = m.node(predicate.body);
  if (n.kind != IrKind::OverloadedComparison) return;
  const auto* dict = ast::dictionary_record<typing::ComparisonDict>(
      m.side_tables().comparison_dicts.at(operands::OverloadedComparison::dictionary(n)));
  const auto* decided =
      dict == nullptr ? nullptr : std::get_if<typing::ComparisonDict::Static>(&dict->node);
  // Two scalars compare as numbers (what comparing their values comes to).
  if (decided == nullptr ||
      !std::holds_alternative<typing::StaticComparisonCase::Scalar>(decided->case_.node))
    return;
  comparison_.emplace(Comparison{operands::OverloadedComparison::op(n),
                                 operands::OverloadedComparison::lhs(n),
                                 operands::OverloadedComparison::rhs(n)});
}

void SumFilter::enter(const EvalEnv& env) {
  frame_->parent = env;
  frame_->shared_values.reset();
}

// Needs `enter` first, for the parent environment. The frame is reused, so `shared_values` is
// cleared at each integer along with the new value.
std::optional<bool> SumFilter::keeps_generally(std::int64_t integer) {
  values::assign_integer_value(frame_->values.front(), integer);
  frame_->shared_values.reset();
  values::EvalResult<values::Value> v =
      eval_ir_node(ctx_, predicate_.body, predicate_.body_occurrence, frame_env_);
  if (!v || !v->is<values::Bool>()) return std::nullopt;
  return v->as<values::Bool>().value;
}

// False unless both sides gave exactly `count` constants. A record that is no constant stops it
// midway, with `kept` already resized and partly written.
bool SumFilter::compare_block(std::size_t count, std::vector<char>& kept) {
  using Shape = FunctionRepr::SumTerm::Shape;
  if (a_.size() != count || b_.size() != count) return false;
  kept.resize(count);
  for (std::size_t t = 0; t < count; ++t) {
    if (a_[t].shape != Shape::Constant || b_[t].shape != Shape::Constant) return false;
    kept[t] = numbers::compare_numbers(comparison_->op, a_[t].number, b_[t].number) ? 1 : 0;
  }
  return true;
}

// For `j > 5` with first = 4 and count = 3, the integers 4, 5 and 6 give `kept` = 0, 0, 1.
bool SumFilter::keeps_run(const EvalEnv& env, std::int64_t first, std::size_t count,
                          std::vector<char>& kept) {
  enter(env);
  bool decided = false;
  if (comparison_) {
    a_.clear();
    b_.clear();
    decided =
        (left_plan_ ? left_plan_->run_block(frame_env_, first, count, a_) &&
                          right_plan_->run_block(frame_env_, first, count, b_)
                    : left_.eval_block(comparison_->lhs, frame_env_, first, count, a_) &&
                          right_.eval_block(comparison_->rhs, frame_env_, first, count, b_)) &&
        compare_block(count, kept);
  }
  // A copy for another thread decides by its steps only.
  if (!decided && left_plan_) {
    frame_->parent.reset();
    return false;
  }
  // Rewrites every flag, including those a stopped `compare_block` left behind.
  if (!decided) {
    kept.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::optional<bool> keep = keeps_generally(first + static_cast<std::int64_t>(k));
      if (!keep) {
        frame_->parent.reset();
        return false;
      }
      kept[k] = *keep ? 1 : 0;
    }
  }
  // Drops the reference to the sum's environment, as each way out after `enter` does, so the
  // filter does not hold it between calls.
  frame_->parent.reset();
  return true;
}

// Here the sum's integer is fixed and the outer slot varies: for `i < j` with integer = 2, first =
// 0 and count = 3, `kept` is 1, 1, 0.
bool SumFilter::keeps_block_at(const EvalEnv& env, std::int64_t integer, std::uint64_t slot,
                               std::int64_t first, std::size_t count, std::vector<char>& kept) {
  if (!comparison_) return false;
  enter(env);
  values::assign_integer_value(frame_->values.front(), integer);
  a_.clear();
  b_.clear();
  // The predicate's frame is the innermost one: the elements' slot is one frame out.
  const bool ran =
      left_plan_
          ? left_plan_->run_block_at(frame_env_, 1, slot, first, count, a_) &&
                right_plan_->run_block_at(frame_env_, 1, slot, first, count, b_)
          : left_.eval_block_at(comparison_->lhs, frame_env_, 1, slot, first, count, a_) &&
                right_.eval_block_at(comparison_->rhs, frame_env_, 1, slot, first, count, b_);
  frame_->parent.reset();
  return ran && compare_block(count, kept);
}

// The copy builds its own frame and buffers and owns its plans, sharing the context. Both plans
// are set or no copy is made, which is why testing `left_plan_` alone is enough elsewhere.
std::unique_ptr<SumFilter> SumFilter::copy_for_thread() const {
  if (!comparison_) return nullptr;
  std::unique_ptr<DirectTermPlan> left = left_plan_ ? std::make_unique<DirectTermPlan>(*left_plan_)
                                                    : left_.plan_for_thread(comparison_->lhs);
  std::unique_ptr<DirectTermPlan> right = right_plan_
                                              ? std::make_unique<DirectTermPlan>(*right_plan_)
                                              : right_.plan_for_thread(comparison_->rhs);
  if (!left || !right) return nullptr;
  auto copy = std::unique_ptr<SumFilter>(new SumFilter(ctx_, predicate_));
  copy->left_plan_ = std::move(left);
  copy->right_plan_ = std::move(right);
  return copy;
}

}  // namespace bq::evaluation::detail
