#include "evaluation/planned_genarray.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "compiler_ir/ir_operands.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/direct_terms.h"
#include "evaluation/ir_lambda.h"
#include "support/fast_roads.h"
#include "values/integer_runs.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_generators.h"

namespace bq::evaluation::detail {

namespace {

using values::SumTerm;
using values::Value;

// No slot: the axis's position is discarded.
constexpr std::uint64_t kNoSlot = ~std::uint64_t{0};

// The slot of each axis's position: one variable for one axis, a tuple of variables (or
// discards) for several; nothing for another pattern.
std::optional<std::vector<std::uint64_t>> axis_slots(const LambdaBody& body, std::size_t axes) {
  using Pattern = typing::PatternDict;
  const auto slot_of = [](const Pattern& part) -> std::optional<std::uint64_t> {
    if (const auto* var = std::get_if<Pattern::WriteTo>(&part.node)) return var->var_offset;
    if (std::holds_alternative<Pattern::Discard>(part.node)) return kNoSlot;
    return std::nullopt;
  };
  std::vector<std::uint64_t> slots;
  if (axes == 1) {
    auto slot = slot_of(*body.pattern);
    if (!slot) return std::nullopt;
    slots.push_back(*slot);
  } else {
    const auto* tuple = std::get_if<Pattern::Tuple>(&body.pattern->node);
    if (tuple == nullptr || tuple->parts.size() != axes) return std::nullopt;
    for (const Pattern& part : tuple->parts) {
      auto slot = slot_of(part);
      if (!slot) return std::nullopt;
      slots.push_back(*slot);
    }
  }
  for (std::uint64_t slot : slots)
    if (slot != kNoSlot && slot >= body.arity) return std::nullopt;
  return slots;
}

class PlannedGenArrayProducer final : public containers::ArrayProducer<Value>,
                                      public values::SimpleTermSource {
 public:
  PlannedGenArrayProducer(values::Lam function, EvalContextRef ctx, LambdaBody body,
                          const EvalEnv& env, containers::Dims shape,
                          std::vector<std::uint64_t> slots)
      : function_(std::move(function)),
        ctx_(std::move(ctx)),
        body_(body),
        shape_(std::move(shape)),
        slots_(std::move(slots)),
        frame_(std::make_shared<EvalFrame>(
            EvalFrame{std::vector<Value>(body.arity, values::integer_value(0)), env})),
        frame_env_(frame_) {}

  // The general element: the lambda applied to the position.
  Value call(containers::Index index) const override {
    return function_(values::genarray_position(index));
  }

  bool simple_term_at(containers::Index index, SumTerm& out) const override {
    // Busy (another thread reads this array, or a read inside the body comes back here): the
    // element is then read as its value.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !has_plan()) return false;
    return term_at(index, out);
  }

  // A copy with a frame and steps of its own, when the steps' reads are safe at once.
  std::shared_ptr<const values::SimpleTermSource> copy_for_thread() const override {
    const std::lock_guard lock(mutex_);
    if (!has_plan() || !plan_->reads_at_once()) return nullptr;
    auto copy = std::make_shared<PlannedGenArrayProducer>(function_, ctx_, body_, frame_->parent,
                                                          shape_, slots_);
    copy->planned_ = true;
    copy->plan_ = *plan_;
    return copy;
  }

  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       SumTerm* out) const override {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !has_plan()) return false;
    containers::IndexBuffer index(shape_.size(), 0);
    // Elements read in order along the last axis, its position in a slot of the frame: the
    // steps run a block at a time within each row, as a sum over a range runs them, the other
    // axes' positions written into their slots once a row.
    const std::size_t last = shape_.size() - 1;
    if (stride == 1 && slots_[last] != kNoSlot && shape_[last] > 0) {
      for (std::size_t done = 0; done < count;) {
        std::size_t offset = (first + done) / shape_[last];
        const std::size_t column = (first + done) % shape_[last];
        for (std::size_t axis = last; axis-- > 0;) {
          index[axis] = offset % shape_[axis];
          offset /= shape_[axis];
          if (slots_[axis] != kNoSlot)
            values::assign_integer_value(frame_->values[slots_[axis]],
                                         static_cast<std::int64_t>(index[axis]));
        }
        const std::size_t n =
            std::min({DirectTermPlan::kBlockTerms, count - done, shape_[last] - column});
        block_.clear();
        if (plan_->run_block_in_slot(frame_env_, slots_[last], static_cast<std::int64_t>(column), n,
                                     block_)) {
          std::copy(block_.begin(), block_.end(), out + done);
        } else {
          for (std::size_t k = 0; k < n; ++k) {
            index[last] = column + k;
            if (!term_at(index.span(), out[done + k])) return false;
          }
        }
        done += n;
      }
      return true;
    }
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t offset = first + k * stride;
      for (std::size_t axis = shape_.size(); axis-- > 0;) {
        index[axis] = offset % shape_[axis];
        offset /= shape_[axis];
      }
      if (!term_at(index.span(), out[k])) return false;
    }
    return true;
  }

 private:
  // The body's steps, compiled at the first record asked for.
  bool has_plan() const {
    if (!planned_) {
      planned_ = true;
      plan_ = DirectTermPlan::compile(ctx_, body_.body);
    }
    return plan_.has_value();
  }

  bool term_at(containers::Index index, SumTerm& out) const {
    for (std::size_t axis = 0; axis < slots_.size(); ++axis)
      if (slots_[axis] != kNoSlot)
        values::assign_integer_value(frame_->values[slots_[axis]],
                                     static_cast<std::int64_t>(index[axis]));
    return plan_->run(frame_env_, out);
  }

  values::Lam function_;
  EvalContextRef ctx_;
  LambdaBody body_;
  containers::Dims shape_;
  std::vector<std::uint64_t> slots_;
  // The lambda's frame, its positions overwritten for each element the steps read.
  std::shared_ptr<EvalFrame> frame_;
  EvalEnv frame_env_;
  mutable std::mutex mutex_;
  mutable bool planned_ = false;
  mutable std::optional<DirectTermPlan> plan_;
  mutable std::vector<SumTerm> block_;
};

}  // namespace

std::optional<Value> planned_genarray(const EvalContextRef& ctx, compiler_ir::NodeId lambda,
                                      compiler_ir::OccurrenceId occurrence, const EvalEnv& env,
                                      const Value& function,
                                      const std::vector<std::uint64_t>& shape) {
  const compiler_ir::IrModule& m = *ctx->module;
  if (!direct_terms_enabled() || !function.is<values::Lam>() || shape.empty() ||
      m.node(lambda).kind != compiler_ir::IrKind::Lam)
    return std::nullopt;
  const LambdaBody body = lambda_body(m, lambda, occurrence);
  auto slots = axis_slots(body, shape.size());
  if (!slots || !support::fast_road(support::FastRoad::kPlannedGenarray)) return std::nullopt;
  containers::Dims dims;
  for (std::uint64_t d : shape) dims.push_back(static_cast<std::size_t>(d));
  auto producer = std::make_shared<PlannedGenArrayProducer>(function.as<values::Lam>(), ctx, body,
                                                            env, dims, std::move(*slots));
  return values::tensor_value(
      containers::DelayedArray<Value>(std::move(dims), std::move(producer)));
}

}  // namespace bq::evaluation::detail
