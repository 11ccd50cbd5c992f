#include "evaluation/nested_sum.h"

#include <algorithm>
#include <limits>

#include "compiler_ir/ir_node.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/fused_fold.h"
#include "support/interrupt.h"
#include "values/integer_runs.h"
#include "values/sum_chain.h"
#include "values/value_streams.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using values::FunctionRepr;

// A range is one run; a collection of more runs than this is left to the fused fold.
constexpr std::size_t kMostRuns = 16;
// The most records a block of elements holds (a long sum takes fewer elements at once).
constexpr std::size_t kMostBlockRecords = 8192;

}  // namespace

std::unique_ptr<NestedSum> NestedSum::of(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                         compiler_ir::OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const compiler_ir::IrNode& n = m.node(node);
  if (n.kind != IrKind::OverloadedNumericFold) return nullptr;
  const std::optional<FusedFold> parts = fused_fold_of(m, n, occurrence);
  if (!parts || parts->op != ast::OverloadedFoldOp::Sum || !binds_one_variable(parts->body))
    return nullptr;
  // Without bound variables the collection is the same for every element: free names keep
  // their value for the whole evaluation.
  if (m.free_binder_depth(parts->collection) != 0) return nullptr;
  EvalResult<Value> collection = eval_child(ctx, parts->collection, parts->map_at, 1, env);
  if (!collection || collection->is<values::Neutral>()) return nullptr;
  auto form = values::coerce_value_to_type(*parts->over_stream->set_dict, std::move(*collection));
  if (!form) return nullptr;
  auto elements = values::stream_iter(*form);
  if (!elements) return nullptr;
  values::IntegerRuns* runs = values::integer_runs(**elements);
  if (runs == nullptr) return nullptr;
  std::vector<std::pair<std::int64_t, std::size_t>> taken;
  while (true) {
    std::int64_t first = 0;
    const std::size_t count =
        runs->next_integer_run(std::numeric_limits<std::size_t>::max() / 2, first);
    if (count == 0) break;
    if (taken.size() == kMostRuns) return nullptr;
    taken.emplace_back(first, count);
  }
  if (taken.empty()) return nullptr;
  return std::unique_ptr<NestedSum>(new NestedSum(ctx, parts->body, std::move(taken)));
}

NestedSum::NestedSum(const EvalContextRef& ctx, const LambdaBody& body,
                     std::vector<std::pair<std::int64_t, std::size_t>> runs)
    : ctx_(ctx),
      body_(body),
      runs_(std::move(runs)),
      direct_(ctx),
      frame_(std::make_shared<EvalFrame>(EvalFrame{{values::integer_value(0)}, nullptr})),
      frame_env_(frame_) {
  for (const auto& run : runs_) terms_ = std::min(terms_ + run.second, kMostBlockRecords + 1);
}

std::optional<std::span<const FunctionRepr::SumTerm>> NestedSum::eval(const EvalEnv& env) {
  if (gave_up_) return std::nullopt;
  records_.clear();
  frame_->parent = env;
  frame_->shared_values.reset();
  const bool filled = fill();
  frame_->parent.reset();
  if (!filled) return std::nullopt;
  if (records_.front().shape == FunctionRepr::SumTerm::Shape::Constant) {
    gave_up_ = true;  // sums of numbers are rare: the fused fold takes them from now on
    return std::nullopt;
  }
  return std::span<const FunctionRepr::SumTerm>(records_);
}

// The terms a block at a time, as the fused fold takes a range once its sum is a chain; a block
// the steps cannot give as one goes term by term, and a term they give up on ends the sum's
// direct evaluation for good.
bool NestedSum::fill() {
  for (const auto& [first, count] : runs_) {
    for (std::size_t done = 0; done < count;) {
      support::poll_interrupt();
      const std::size_t n = std::min(DirectTermEvaluator::kMaxBlockTerms, count - done);
      const auto start = first + static_cast<std::int64_t>(done);
      if (!direct_.eval_block(body_.body, frame_env_, start, n, records_)) {
        for (std::size_t k = 0; k < n; ++k) {
          values::assign_integer_value(frame_->values.front(),
                                       start + static_cast<std::int64_t>(k));
          FunctionRepr::SumTerm term = values::var_sum_term(0);
          if (!direct_.eval_simple(body_.body, frame_env_, term)) {
            gave_up_ = true;
            return false;
          }
          records_.push_back(term);
        }
      }
      done += n;
    }
  }
  return true;
}

std::size_t NestedSum::block_elements() const {
  return std::clamp<std::size_t>(kMostBlockRecords / terms_, 1,
                                 DirectTermEvaluator::kMaxBlockTerms);
}

std::optional<std::span<const FunctionRepr::SumTerm>> NestedSum::eval_block(const EvalEnv& env,
                                                                            std::uint64_t slot,
                                                                            std::int64_t first,
                                                                            std::size_t count) {
  if (gave_up_ || count == 0 || terms_ > kMostBlockRecords || count > block_elements())
    return std::nullopt;
  by_term_.clear();
  frame_->parent = env;
  frame_->shared_values.reset();
  bool ran = true;
  // The sum's frame is the innermost one of its body: the block's slot is one frame out.
  for (const auto& [start, n] : runs_) {
    for (std::size_t k = 0; ran && k < n; ++k) {
      values::assign_integer_value(frame_->values.front(), start + static_cast<std::int64_t>(k));
      ran = thread_plan_
                ? thread_plan_->run_block_at(frame_env_, 1, slot, first, count, by_term_)
                : direct_.eval_block_at(body_.body, frame_env_, 1, slot, first, count, by_term_);
    }
  }
  frame_->parent.reset();
  if (!ran) return std::nullopt;
  for (std::size_t t = 0; t < count; ++t)
    if (by_term_[t].shape == FunctionRepr::SumTerm::Shape::Constant) return std::nullopt;
  records_.resize(terms_ * count, values::var_sum_term(0));
  for (std::size_t j = 0; j < terms_; ++j) {
    const FunctionRepr::SumTerm* term = by_term_.data() + j * count;
    for (std::size_t t = 0; t < count; ++t) records_[t * terms_ + j] = term[t];
  }
  return std::span<const FunctionRepr::SumTerm>(records_);
}

std::unique_ptr<NestedSum> NestedSum::copy_for_thread() const {
  if (gave_up_ || block_elements() < 2) return nullptr;
  std::unique_ptr<DirectTermPlan> plan = direct_.plan_for_thread(body_.body);
  if (!plan) return nullptr;
  auto copy = std::unique_ptr<NestedSum>(new NestedSum(ctx_, body_, runs_));
  copy->thread_plan_ = std::move(plan);
  return copy;
}

}  // namespace bq::evaluation::detail
