#include "evaluation/record_sum_plan.h"

#include <algorithm>
#include <utility>

#include "compiler_ir/ir_operands.h"
#include "support/fast_roads.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using values::SumTerm;
namespace operands = compiler_ir::operands;

// Bodies are small; one of more parts is left to the node walk.
constexpr std::size_t kMaxParts = 16;

}  // namespace

// The joins of a body in postfix order, each other node a part with steps of its own.
class RecordSumPlan::Compiler {
 public:
  Compiler(const EvalContextRef& ctx, RecordSumPlan& plan)
      : ctx_(ctx), m_(*ctx->module), plan_(plan) {}

  // Whether the node is an addition, a subtraction or a negation of scalars, or a product or a
  // square of such (a product of simple terms is a part: its steps give it). `depth` bounds the
  // look through products.
  std::optional<RecordJoin> join_of(const IrNode& n, std::size_t depth = 0) const {
    if (is_scalar_binary_node(m_, n)) {
      using Binary = operands::OverloadedBinaryNumeric;
      const auto joins = [&](NodeId operand) {
        return depth < kMaxParts && join_of(m_.node(operand), depth + 1).has_value();
      };
      // Both kinds keep their operands alike. A product or a power of simple terms is a part.
      const std::optional<RecordJoin> join = record_join_of(Binary::op(n));
      if (join == RecordJoin::Mul && !joins(Binary::lhs(n)) && !joins(Binary::rhs(n)))
        return std::nullopt;
      if (join == RecordJoin::Square && !joins(Binary::lhs(n))) return std::nullopt;
      return join;
    }
    if (is_scalar_unary_node(m_, n) &&
        operands::OverloadedUnaryNumeric::op(n) == ast::UnaryNumericOp::Neg)
      return RecordJoin::Neg;
    return std::nullopt;
  }

  bool node(NodeId id) {
    const IrNode& n = m_.node(id);
    const std::optional<RecordJoin> join = join_of(n);
    if (!join) return part(id);
    if (*join == RecordJoin::Neg) {
      if (!node(operands::OverloadedUnaryNumeric::arg(n))) return false;
    } else if (!node(operands::OverloadedBinaryNumeric::lhs(n)) ||
               !node(operands::OverloadedBinaryNumeric::rhs(n))) {
      return false;
    }
    plan_.steps_.push_back({.join = *join});
    return true;
  }

 private:
  bool part(NodeId id) {
    if (plan_.parts_.size() == kMaxParts) return false;  // also bounds the recursion
    std::optional<DirectTermPlan> steps = DirectTermPlan::compile(ctx_, id);
    if (!steps) return false;
    plan_.steps_.push_back(
        {.join = std::nullopt, .part = static_cast<std::uint32_t>(plan_.parts_.size())});
    plan_.parts_.push_back(std::move(*steps));
    return true;
  }

  const EvalContextRef& ctx_;
  const compiler_ir::IrModule& m_;
  RecordSumPlan& plan_;
};

std::optional<RecordSumPlan> RecordSumPlan::compile(const EvalContextRef& ctx, NodeId body) {
  RecordSumPlan plan;
  Compiler compiler(ctx, plan);
  if (!compiler.join_of(ctx->module->node(body)) || !compiler.node(body) ||
      !support::fast_road(support::FastRoad::kRecordSumPlan))
    return std::nullopt;
  plan.part_blocks_.resize(plan.parts_.size());
  return plan;
}

template <class PartRecord>
bool RecordSumPlan::combine(PartRecord part) {
  records_.clear();
  entries_.clear();
  for (const Step& step : steps_) {
    if (step.join) {
      if (!records_.join(*step.join, entries_)) return false;
      continue;
    }
    if (!part(step.part, records_.append(entries_))) return false;
  }
  // Several records with a coefficient that is no finite number are left to the general
  // conversion, which reports the first failure as the tree gives it.
  return records_.all().size() <= 1 || finite_coefficients(records_.all());
}

bool RecordSumPlan::run(const EvalEnv& env, TermRecords& out) {
  if (!combine([&](std::uint32_t k, SumTerm& record) { return parts_[k].run(env, record); }))
    return false;
  out.records = records_.all();
  out.exact = entries_.front().exact;
  out.spliced = records_.spliced(entries_.front());
  return true;
}

bool RecordSumPlan::run_block_at(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot,
                                 std::int64_t first, std::size_t count, std::vector<SumTerm>& out,
                                 TermRecordBlock& block) {
  if (count == 0) return false;
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    part_blocks_[k].clear();
    if (!parts_[k].run_block_at(env, depth, slot, first, count, part_blocks_[k])) return false;
  }
  const std::size_t base = out.size();
  block.width = 0;
  block.exact = true;
  block.spliced = true;
  for (std::size_t t = 0; t < count; ++t) {
    const bool combined = combine([&](std::uint32_t k, SumTerm& record) {
      record = part_blocks_[k][t];
      return true;
    });
    const std::vector<SumTerm>& records = records_.all();
    if (!combined || (t > 0 && records.size() != block.width)) {
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(base), out.end());
      return false;
    }
    if (t == 0) block.width = records.size();
    block.exact = block.exact && entries_.front().exact;
    block.spliced = block.spliced && records_.spliced(entries_.front());
    out.insert(out.end(), records.begin(), records.end());
  }
  return true;
}

bool RecordSumPlan::reads_at_once() const {
  return std::ranges::all_of(parts_, [](const DirectTermPlan& p) { return p.reads_at_once(); });
}

}  // namespace bq::evaluation::detail
