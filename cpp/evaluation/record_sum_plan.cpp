#include "evaluation/record_sum_plan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "compiler_ir/ir_operands.h"
#include "numbers/number_arithmetic.h"
#include "support/fast_roads.h"
#include "values/simple_term_arithmetic.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using values::SumShape;
using values::SumTerm;
namespace operands = compiler_ir::operands;

// Bodies are small; one of more parts is left to the node walk.
constexpr std::size_t kMaxParts = 16;
// Records of a value whose repeats are looked for pair by pair.
constexpr std::size_t kMaxDistinctRecords = 32;

// What a record adds to: the constant, a variable, or a pair of variables (in either order).
struct RecordKey {
  std::uint8_t kind = 0;
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  bool operator==(const RecordKey&) const = default;
};

RecordKey key_of(const SumTerm& term) {
  if (term.shape == SumShape::Constant) return {};
  if (values::is_linear_shape(term.shape)) return {1, term.index, 0};
  const std::uint64_t other = term.second;
  return {2, std::min(term.index, other), std::max(term.index, other)};
}

bool is_scalar_binary_node(const compiler_ir::IrModule& m, const IrNode& n) {
  return n.kind == IrKind::OverloadedBinaryNumericScalar ||
         (n.kind == IrKind::OverloadedBinaryNumeric && is_scalar_binary(m, n));
}

bool is_scalar_unary_node(const compiler_ir::IrModule& m, const IrNode& n) {
  return n.kind == IrKind::OverloadedUnaryNumericScalar ||
         (n.kind == IrKind::OverloadedUnaryNumeric && is_scalar_unary(m, n));
}

}  // namespace

// The joins of a body in postfix order, each other node a part with steps of its own.
class RecordSumPlan::Compiler {
 public:
  Compiler(const EvalContextRef& ctx, RecordSumPlan& plan)
      : ctx_(ctx), m_(*ctx->module), plan_(plan) {}

  // Whether the node is an addition, a subtraction or a negation of scalars, or a product or a
  // square of such (a product of simple terms is a part: its steps give it). `depth` bounds the
  // look through products.
  std::optional<Step::Op> join_of(const IrNode& n, std::size_t depth = 0) const {
    if (is_scalar_binary_node(m_, n)) {
      using Binary = operands::OverloadedBinaryNumeric;
      const auto joins = [&](NodeId operand) {
        return depth < kMaxParts && join_of(m_.node(operand), depth + 1).has_value();
      };
      // Both kinds keep their operands alike.
      switch (Binary::op(n)) {
        case ast::BinaryNumericOp::Add:
          return Step::Op::Add;
        case ast::BinaryNumericOp::Sub:
          return Step::Op::Sub;
        case ast::BinaryNumericOp::Mul:
          if (joins(Binary::lhs(n)) || joins(Binary::rhs(n))) return Step::Op::Mul;
          break;
        case ast::BinaryNumericOp::Pow:
          if (joins(Binary::lhs(n))) return Step::Op::Square;
          break;
        case ast::BinaryNumericOp::Div:
        case ast::BinaryNumericOp::Rem:
        case ast::BinaryNumericOp::Min:
        case ast::BinaryNumericOp::Max:
          break;
      }
      return std::nullopt;
    }
    if (is_scalar_unary_node(m_, n) &&
        operands::OverloadedUnaryNumeric::op(n) == ast::UnaryNumericOp::Neg)
      return Step::Op::Neg;
    return std::nullopt;
  }

  bool node(NodeId id) {
    const IrNode& n = m_.node(id);
    const std::optional<Step::Op> join = join_of(n);
    if (!join) return part(id);
    if (*join == Step::Op::Neg) {
      if (!node(operands::OverloadedUnaryNumeric::arg(n))) return false;
    } else if (!node(operands::OverloadedBinaryNumeric::lhs(n)) ||
               !node(operands::OverloadedBinaryNumeric::rhs(n))) {
      return false;
    }
    plan_.steps_.push_back({.op = *join});
    return true;
  }

 private:
  bool part(NodeId id) {
    if (plan_.parts_.size() == kMaxParts) return false;  // also bounds the recursion
    std::optional<DirectTermPlan> steps = DirectTermPlan::compile(ctx_, id);
    if (!steps) return false;
    plan_.steps_.push_back(
        {.op = Step::Op::Part, .part = static_cast<std::uint32_t>(plan_.parts_.size())});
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

bool RecordSumPlan::negate(const Entry& entry) {
  for (std::uint32_t k = entry.begin; k < entry.end; ++k)
    if (!values::negate_simple_term(records_[k])) return false;
  return true;
}

bool records_distinct(std::span<const SumTerm> records) {
  if (records.size() > kMaxDistinctRecords) return false;
  for (std::size_t a = 0; a < records.size(); ++a) {
    const RecordKey key = key_of(records[a]);
    for (std::size_t b = a + 1; b < records.size(); ++b)
      if (key_of(records[b]) == key) return false;
  }
  return true;
}

bool RecordSumPlan::distinct(const Entry& entry) const {
  return records_distinct(std::span(records_).subspan(entry.begin, entry.end - entry.begin));
}

bool RecordSumPlan::spliced(const Entry& entry) const {
  switch (entry.form) {
    case Form::Simple:
      return true;
    case Form::Chain:
      return entry.spliced;
    case Form::Tree:
      return distinct(entry);
  }
  return false;
}

bool RecordSumPlan::multiply(Step::Op op) {
  const Entry rhs = entries_.back();
  entries_.pop_back();
  Entry& lhs = entries_.back();
  const auto records_of = [&](const Entry& entry) {
    return std::span(records_).subspan(entry.begin, entry.end - entry.begin);
  };
  if (op == Step::Op::Square) {
    // A power of 2 converts as the product of the base with itself; any other is left out.
    const SumTerm& exponent = records_[rhs.begin];
    if (rhs.form != Form::Simple || exponent.shape != SumShape::Constant ||
        exponent.number.to_f64() != 2.0)
      return false;
    records_.pop_back();
  } else if (lhs.form == Form::Simple && rhs.form == Form::Simple) {
    // Simple terms multiply as the function arithmetic multiplies them.
    SumTerm& product = records_[lhs.begin];
    if (!values::combine_simple_terms_into(ast::BinaryNumericOp::Mul, product, records_[rhs.begin],
                                           product))
      return false;
    records_.pop_back();
    return true;
  }
  // Each factor converts term by term where its variables (and constant) have one record each.
  const Entry& second = op == Step::Op::Square ? lhs : rhs;
  if (!distinct(lhs) || !distinct(second)) return false;
  product_records_.clear();
  if (!product_.multiply(records_of(lhs), records_of(second), product_records_)) return false;
  records_.resize(lhs.begin, values::var_sum_term(0));
  records_.insert(records_.end(), product_records_.begin(), product_records_.end());
  lhs.end = static_cast<std::uint32_t>(records_.size());
  lhs.form = Form::Tree;
  lhs.exact = false;
  return true;
}

bool RecordSumPlan::join(Step::Op op) {
  if (op == Step::Op::Mul || op == Step::Op::Square) return multiply(op);
  if (op == Step::Op::Neg) {
    Entry& operand = entries_.back();
    if (operand.form == Form::Simple && records_[operand.begin].shape == SumShape::Constant)
      return values::negate_term_number(records_[operand.begin].number);
    operand.form = Form::Tree;
    operand.exact = false;
    return negate(operand);
  }
  const Entry rhs = entries_.back();
  entries_.pop_back();
  Entry& lhs = entries_.back();
  if (lhs.form == Form::Simple && rhs.form == Form::Simple &&
      records_[lhs.begin].shape == SumShape::Constant &&
      records_[rhs.begin].shape == SumShape::Constant) {
    // Two numbers fold (and give up where the arithmetic has no number).
    SumTerm& folded = records_[lhs.begin];
    if (!values::combine_simple_terms_into(
            op == Step::Op::Add ? ast::BinaryNumericOp::Add : ast::BinaryNumericOp::Sub, folded,
            records_[rhs.begin], folded))
      return false;
    records_.pop_back();
    return true;
  }
  if (op == Step::Op::Add) {
    // A tree is one term of the chain, merged before it is added to the terms before it: each
    // of its variables once, unless it is the chain's first term (and stays first).
    if ((rhs.form == Form::Tree && !distinct(rhs)) || (rhs.form == Form::Chain && !rhs.spliced))
      return false;
    lhs.spliced = lhs.form == Form::Tree ? distinct(lhs) : lhs.spliced;
    lhs.exact = lhs.exact && rhs.exact && lhs.form != Form::Tree && rhs.form != Form::Tree;
    lhs.form = Form::Chain;
    lhs.end = rhs.end;
    return true;
  }
  // The subtrahend is merged before it is negated and added: each of its variables once.
  if (rhs.end - rhs.begin > 1 && !distinct(rhs)) return false;
  lhs.end = rhs.end;
  lhs.form = Form::Tree;
  lhs.exact = false;
  return negate(rhs);
}

template <class PartRecord>
bool RecordSumPlan::combine(PartRecord part) {
  records_.clear();
  entries_.clear();
  for (const Step& step : steps_) {
    if (step.op != Step::Op::Part) {
      if (!join(step.op)) return false;
      continue;
    }
    const auto at = static_cast<std::uint32_t>(records_.size());
    records_.push_back(values::var_sum_term(0));
    if (!part(step.part, records_.back())) return false;
    entries_.push_back({.begin = at, .end = at + 1, .form = Form::Simple, .exact = true});
  }
  // Several records with a coefficient that is no finite number are left to the general
  // conversion, which reports the first failure as the tree gives it.
  if (records_.size() > 1)
    for (const SumTerm& term : records_)
      if (!term.number.is_integer() && !std::isfinite(term.number.as_float())) return false;
  return true;
}

bool RecordSumPlan::run(const EvalEnv& env, TermRecords& out) {
  if (!combine([&](std::uint32_t k, SumTerm& record) { return parts_[k].run(env, record); }))
    return false;
  out.records = records_;
  out.exact = entries_.front().exact;
  out.spliced = spliced(entries_.front());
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
    if (!combined || (t > 0 && records_.size() != block.width)) {
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(base), out.end());
      return false;
    }
    if (t == 0) block.width = records_.size();
    block.exact = block.exact && entries_.front().exact;
    block.spliced = block.spliced && spliced(entries_.front());
    out.insert(out.end(), records_.begin(), records_.end());
  }
  return true;
}

bool RecordSumPlan::reads_at_once() const {
  return std::ranges::all_of(parts_, [](const DirectTermPlan& p) { return p.reads_at_once(); });
}

}  // namespace bq::evaluation::detail
