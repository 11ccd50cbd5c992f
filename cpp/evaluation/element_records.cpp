/*
 * Turns a subscript whose operand is free of bound variables into a reader that hands out the
 * records of single elements. The factory runs its checks, compiles one set of steps for each
 * subscript, evaluates the array once and keeps its producer's record sources. A single read turns
 * the positions into a row-major offset and asks the sum source first, then the simple one; a
 * block read does the same for a run of neighbouring offsets. Reads write into buffers held by the
 * reader, so threads need a copy each.
 */
#include "evaluation/element_records.h"

#include <algorithm>
#include <utility>

#include "compiler_ir/ir_operands.h"
#include "evaluation/eval_kinds.h"
#include "support/fast_roads.h"
#include "values/value_subscript.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using values::SumTerm;

// A block holds at most this many records (as an array comparison's blocks of sums do).
constexpr std::size_t kElementBlockRecords = 8192;

}  // namespace

std::unique_ptr<ElementRecords> ElementRecords::of(const EvalContextRef& ctx, NodeId node,
                                                   compiler_ir::OccurrenceId occurrence) {
  const compiler_ir::IrModule& m = *ctx->module;
  const IrNode& n = m.node(node);
  if (n.kind != IrKind::Subscript) return nullptr;
  using Subscript = compiler_ir::operands::Subscript;
  const NodeId operand = Subscript::body(n);
  // A free name's elements are read by the single term's steps; an operand that reads a bound
  // variable is another array at each element.
  if (m.node(operand).kind == IrKind::FVar || m.free_binder_depth(operand) != 0) return nullptr;
  const values::SubscriptPlan& plan = subscript_plan_of(ctx, n);
  if (plan.container != values::SubscriptPlan::Container::Tensor || plan.keeps_collection)
    return nullptr;
  const std::span<const NodeId> items = m.children(Subscript::subscripts(n));
  if (items.empty() || items.size() > kMaxTensorReadAxes || plan.item_kinds.size() != items.size())
    return nullptr;
  for (auto kind : plan.item_kinds)
    if (kind != values::kDroppedPositionItem) return nullptr;

  std::unique_ptr<ElementRecords> read(new ElementRecords());
  // The positions are compiled before the array is evaluated, so a subscript without steps gives
  // up before that cost.
  for (NodeId item : items) {
    std::optional<DirectTermPlan> steps = DirectTermPlan::compile(ctx, item);
    if (!steps) return nullptr;
    read->positions_.push_back(std::move(*steps));
  }
  // The operand holds no bound variable: its value is the same in every environment.
  values::EvalResult<values::Value> array = eval_child(ctx, operand, occurrence, 0, nullptr);
  if (!array || !array->is<values::Tensor>()) return nullptr;
  const containers::DelayedArray<values::Value>& tensor = array->as<values::Tensor>().array;
  // Fewer subscripts than axes would select a subarray, which has no single offset.
  if (tensor.shape().size() != items.size()) return nullptr;
  // Both sources are raw pointers that rely on the array stored in the reader below. `tensor`
  // refers into `array`, so the sources and the shape are taken before `array` is moved from.
  read->simple_ = values::simple_term_source(tensor);
  read->sums_ = values::sum_records_source(tensor);
  if ((read->simple_ == nullptr && read->sums_ == nullptr) ||
      !support::fast_road(support::FastRoad::kElementRecords))
    return nullptr;
  read->shape_ = tensor.shape();
  read->index_.assign(items.size(), 0);
  read->array_.emplace(std::move(*array));
  return read;
}

// Folds the positions axis by axis: in shape (3, 4), positions (2, 1) give 0 * 3 + 2 = 2, then 2 *
// 4 + 1 = 9. A position equal to the axis length already gives nothing.
std::optional<std::size_t> ElementRecords::offset(const EvalEnv& env) {
  std::size_t flat = 0;
  for (std::size_t axis = 0; axis < positions_.size(); ++axis) {
    SumTerm position = values::var_sum_term(0);
    if (!positions_[axis].run(env, position) || position.shape != SumTerm::Shape::Constant ||
        !position.number.is_integer() || position.number.as_integer() < 0 ||
        static_cast<std::uint64_t>(position.number.as_integer()) >= shape_[axis])
      return std::nullopt;
    // Kept beside the flat offset because the simple source is asked by index for each axis, the
    // sum source by offset.
    index_[axis] = static_cast<std::size_t>(position.number.as_integer());
    flat = flat * shape_[axis] + index_[axis];
  }
  return flat;
}

std::optional<values::RecordSide> ElementRecords::read(const EvalEnv& env) {
  const std::optional<std::size_t> flat = offset(env);
  if (!flat) return std::nullopt;
  // The returned side views `records_` or `lone_`, which the next read overwrites. The flag is
  // true for a lone record.
  if (sums_ != nullptr && sums_->sum_records_at(*flat, records_))
    return values::RecordSide{records_, false};
  if (simple_ != nullptr && simple_->simple_term_at(index_, lone_))
    return values::RecordSide{std::span(&lone_, 1), true};
  return std::nullopt;
}

std::size_t ElementRecords::block_elements() const {
  const std::size_t per = sums_ != nullptr ? sums_->records_per_element() : 1;
  // With 3 records per element a block takes 8192 / 3 = 2730 elements; with 10000 the quotient 0
  // is raised to 1. The inner maximum prevents a division by zero.
  return std::max<std::size_t>(1, kElementBlockRecords / std::max<std::size_t>(per, 1));
}

bool ElementRecords::read_block_at(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot,
                                   std::int64_t first, std::size_t count, std::vector<SumTerm>& out,
                                   std::size_t& width) {
  // The code below reads the first offset, which an empty block lacks.
  if (count == 0) return false;
  // Each axis's positions for the block, then the elements' offsets: they must follow on.
  block_offsets_.assign(count, 0);
  for (std::size_t axis = 0; axis < positions_.size(); ++axis) {
    block_positions_.clear();
    if (!positions_[axis].run_block_at(env, depth, slot, first, count, block_positions_))
      return false;
    for (std::size_t t = 0; t < count; ++t) {
      const SumTerm& position = block_positions_[t];
      if (position.shape != SumTerm::Shape::Constant || !position.number.is_integer() ||
          position.number.as_integer() < 0 ||
          static_cast<std::uint64_t>(position.number.as_integer()) >= shape_[axis])
        return false;
      block_offsets_[t] =
          block_offsets_[t] * shape_[axis] + static_cast<std::size_t>(position.number.as_integer());
    }
  }
  // In shape (3, 4), `w[1, j]` gives offsets 4, 5, 6 and passes, while `w[i, 2]` gives 2, 6, 10
  // and is refused.
  for (std::size_t t = 1; t < count; ++t)
    if (block_offsets_[t] != block_offsets_[0] + t) return false;
  const std::size_t base = out.size();
  // A sum of one record would be taken as a lone one: such elements are read one at a time.
  if (sums_ != nullptr && sums_->records_per_element() > 1 &&
      sums_->sum_records_run(block_offsets_[0], count, records_)) {
    width = sums_->records_per_element();
    out.insert(out.end(), records_.begin(), records_.end());
    return true;
  }
  if (simple_ == nullptr) return false;
  out.resize(base + count, values::var_sum_term(0));
  // The source writes straight into the enlarged tail of `out`; on failure the tail is cut off
  // again, and `width` is set only on success.
  if (!simple_->simple_term_run(block_offsets_[0], 1, count, out.data() + base)) {
    out.resize(base, values::var_sum_term(0));
    return false;
  }
  width = 1;
  return true;
}

bool ElementRecords::copies_for_thread() const {
  if (sums_ != nullptr && !sums_->reads_at_once()) return false;
  if (simple_ != nullptr && !simple_->reads_at_once()) return false;
  return std::ranges::all_of(positions_, [](const DirectTermPlan& p) { return p.reads_at_once(); });
}

std::unique_ptr<ElementRecords> ElementRecords::copy_for_thread() const {
  if (!copies_for_thread()) return nullptr;
  // The copy has its own buffers and position steps but the same source pointers, so two threads
  // may query one producer together; hence the check above.
  return std::unique_ptr<ElementRecords>(new ElementRecords(*this));
}

}  // namespace bq::evaluation::detail
