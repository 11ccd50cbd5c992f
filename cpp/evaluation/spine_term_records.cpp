#include "evaluation/spine_term_records.h"

#include <array>

#include "compiler_ir/ir_operands.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/direct_terms.h"
#include "evaluation/record_sum_plan.h"
#include "support/fast_roads.h"
#include "values/function_arith.h"
#include "values/simple_term_arithmetic.h"
#include "values/sum_chain.h"
#include "values/value.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
namespace operands = compiler_ir::operands;

bool is_scalar_addition(const compiler_ir::IrModule& m, const IrNode& n) {
  return is_scalar_binary_node(m, n) &&
         operands::OverloadedBinaryNumeric::op(n) == ast::BinaryNumericOp::Add;
}

// A product or a power: the terms whose trees the conversion expands (a lone variable or a
// scaled one takes the level's own way, as cheap).
bool is_product_op(ast::BinaryNumericOp op) {
  return op == ast::BinaryNumericOp::Mul || op == ast::BinaryNumericOp::Pow;
}
bool is_product_term(const compiler_ir::IrModule& m, const IrNode& n) {
  return is_scalar_binary_node(m, n) && is_product_op(operands::OverloadedBinaryNumeric::op(n));
}

// The compound operands of a term kept for a second read of the same node.
constexpr std::size_t kMostKeptReads = 8;

}  // namespace

bool TermRecordReader::read(compiler_ir::NodeId term, TermRecords& out) {
  if (!shape_.empty() && read_by_shape(term, out)) return true;
  return read_node_by_node(term, out);
}

bool TermRecordReader::read_node_by_node(compiler_ir::NodeId term, TermRecords& out) {
  records_.clear();
  entries_.clear();
  kept_.clear();
  kept_records_.clear();
  recording_.clear();
  visited_ = 0;
  if (node(term) == Read::Refused || !finish_read(out)) return false;
  // The shape of a term read is the next term's to match; one of another term's is kept where
  // this one refuses.
  shape_.swap(recording_);
  kernel_ = kernel_of(shape_);
  return true;
}

bool TermRecordReader::finish_read(TermRecords& out) {
  if (entries_.size() != 1) return false;
  // Several records with a coefficient that is no finite number are left to the general
  // conversion, which reports the first failure as the tree gives it.
  if (records_.all().size() > 1 && !finite_coefficients(records_.all())) return false;
  out.records = records_.all();
  out.exact = entries_.front().exact;
  out.spliced = records_.spliced(entries_.front());
  return true;
}

// Postfix, as the record plan's steps: the operands, then their join.
TermRecordReader::Read TermRecordReader::node(compiler_ir::NodeId id) {
  const compiler_ir::IrModule& m = *ctx_->module;
  const IrNode& n = m.node(id);
  // Leaves first: most of a term's nodes are elements and literals, which no operator test
  // needs to look at.
  const bool leaf = n.kind == IrKind::Subscript || n.kind == IrKind::Literal;
  const bool binary = !leaf && is_scalar_binary_node(m, n);
  if (leaf || (!binary && !is_scalar_unary_node(m, n))) {
    if (++visited_ > kMostTermNodes || !part(n)) return Read::Refused;
    if (n.kind == IrKind::Literal) {
      record_step({.kind = StepKind::Literal});
    } else {
      record_step({.kind = StepKind::Element,
                   .operand = operand_,
                   .plan_record = plan_record_,
                   .tensor = tensor_,
                   .source = source_});
    }
    return Read::Operand;
  }
  if (const std::optional<Read> again = read_again(id)) return *again;
  const std::size_t before = visited_;
  const Read read = compound(n, binary);
  // The term itself is read once. A product is kept for no second read: met again (rarely), it
  // is read again to the same records and count, where keeping it would cost every term.
  const bool product = binary && is_product_op(operands::OverloadedBinaryNumeric::op(n));
  if (read != Read::Refused && before > 0 && !product)
    keep_read(id, read, visited_ - before, last_step());
  return read;
}

TermRecordReader::Read TermRecordReader::compound(const IrNode& n, bool binary) {
  if (++visited_ > kMostTermNodes) return Read::Refused;  // also bounds the recursion
  if (binary) {
    using Binary = operands::OverloadedBinaryNumeric;
    const std::optional<RecordJoin> join = record_join_of(Binary::op(n));
    if (!join || node(Binary::lhs(n)) == Read::Refused) return Read::Refused;
    const std::uint32_t lhs_step = last_step();
    const Read rhs = node(Binary::rhs(n));
    // The function arithmetic flattens a product on the right into one chain of factors with
    // the left one, which the conversion multiplies from the left: `3 * (s * 1.1)` converts as
    // `(3 * s) * 1.1`, whose coefficients round otherwise than those of the records of
    // `s * 1.1` scaled by 3.
    if (rhs == Read::Refused || (*join == RecordJoin::Mul && rhs == Read::FactorChain) ||
        !records_.join(*join, entries_))
      return Read::Refused;
    record_step({.kind = StepKind::Binary,
                 .join = *join,
                 .op = Binary::op(n),
                 .first = lhs_step,
                 .second = last_step()});
    // A product that is no record is such a chain; a power is a node of its own.
    return *join == RecordJoin::Mul && entries_.back().form == SliceForm::Tree ? Read::FactorChain
                                                                               : Read::Operand;
  }
  using Unary = operands::OverloadedUnaryNumeric;
  if (Unary::op(n) != ast::UnaryNumericOp::Neg || node(Unary::arg(n)) == Read::Refused ||
      !records_.join(RecordJoin::Neg, entries_))
    return Read::Refused;
  record_step({.kind = StepKind::Negation, .first = last_step()});
  return Read::Operand;
}

// Reading a node again gives the same records: they are copied, and the node counts for as
// many nodes as before, so that a term too large to read stays refused.
std::optional<TermRecordReader::Read> TermRecordReader::read_again(compiler_ir::NodeId id) {
  for (const KeptRead& kept : kept_) {
    if (kept.id != id) continue;
    visited_ += kept.nodes;
    if (visited_ > kMostTermNodes) return Read::Refused;
    records_.append_copy(
        std::span(kept_records_).subspan(kept.slice.begin, kept.slice.end - kept.slice.begin),
        kept.slice, entries_);
    recording_[kept.step].kept = true;
    record_step({.kind = StepKind::Again, .first = kept.step});
    return kept.read;
  }
  return std::nullopt;
}

void TermRecordReader::keep_read(compiler_ir::NodeId id, Read read, std::size_t nodes,
                                 std::uint32_t step) {
  if (kept_.size() == kMostKeptReads) return;
  const RecordSlice& slice = entries_.back();
  const std::span<const values::SumTerm> records = records_.of(slice);
  RecordSlice kept = slice;
  kept.begin = static_cast<std::uint32_t>(kept_records_.size());
  kept.end = kept.begin + static_cast<std::uint32_t>(records.size());
  kept_records_.insert(kept_records_.end(), records.begin(), records.end());
  kept_.push_back({.id = id, .read = read, .slice = kept, .nodes = nodes, .step = step});
}

std::optional<numbers::Number> literal_number(const IrNode& n) {
  using Literal = operands::Literal;
  switch (Literal::literal_kind(n)) {
    case compiler_ir::LiteralKind::Integer:
      return numbers::Number::integer(Literal::integer(n));
    case compiler_ir::LiteralKind::Float:
      return numbers::Number::floating(Literal::floating(n));
    case compiler_ir::LiteralKind::Bool:
    case compiler_ir::LiteralKind::String:
      break;
  }
  return std::nullopt;
}

// A number literal, or an element read.
bool TermRecordReader::part(const IrNode& n) {
  if (n.kind == IrKind::Literal) {
    const std::optional<numbers::Number> number = literal_number(n);
    if (!number) return false;
    records_.append(entries_) = values::constant_sum_term(*number);
    return true;
  }
  if (n.kind != IrKind::Subscript) return false;
  return element(n, records_.append(entries_));
}

bool TermRecordReader::element(const IrNode& n, values::SumTerm& out) {
  using Subscript = operands::Subscript;
  const compiler_ir::IrModule& m = *ctx_->module;
  const std::span<const compiler_ir::NodeId> items = m.children(Subscript::subscripts(n));
  // A free name keeps its value and a plan record its plan for the whole evaluation: the same
  // operand under the same plan is the same tensor, read with as many items as before.
  if (tensor_ == nullptr || Subscript::body(n) != operand_ ||
      Subscript::dictionary(n) != plan_record_) {
    const TensorRead read = find_tensor_read(ctx_, n);
    if (read.tensor == nullptr) return false;
    operand_ = Subscript::body(n);
    plan_record_ = Subscript::dictionary(n);
    tensor_ = read.tensor;
    source_ = values::simple_term_source(*read.tensor);
  } else if (items.size() != tensor_->shape().size()) {
    return false;
  }
  return element_at(tensor_, source_, items, out);
}

bool TermRecordReader::element_at(const containers::DelayedArray<values::Value>* tensor,
                                  const values::SimpleTermSource* source,
                                  std::span<const compiler_ir::NodeId> items,
                                  values::SumTerm& out) const {
  const compiler_ir::IrModule& m = *ctx_->module;
  const containers::Dims& shape = tensor->shape();
  std::array<std::size_t, kMaxTensorReadAxes> index{};
  for (std::size_t axis = 0; axis < items.size(); ++axis) {
    const std::optional<std::size_t> position = literal_position(m.node(items[axis]));
    // Another position, or one past the axis, is the general subscript's to read or report.
    if (!position || *position >= shape[axis]) return false;
    index[axis] = *position;
  }
  const containers::Index at(index.data(), items.size());
  if (source != nullptr && source->simple_term_at(at, out)) return true;
  return values::write_simple_term(tensor->at(at), out);
}

bool add_term_records(values::FunctionRepr& sum, const TermRecords& term) {
  if (!term.exact && !term.spliced) return false;
  // A tree that converts to a constant (a product with a factor of 0) keeps the sum a function,
  // which a number added to the starting 0 would not.
  if (!term.exact && term.records.size() == 1 &&
      term.records.front().shape == values::SumShape::Constant &&
      sum.kind() != values::FunctionRepr::Kind::Sum)
    return false;
  if (term.records.size() == 1) {
    values::function_add_simple_to(sum, term.records.front());
    return true;
  }
  if (sum.kind() == values::FunctionRepr::Kind::Sum) {
    auto& terms = std::get<values::FunctionRepr::Sum>(sum.node()).terms;
    terms.insert(terms.end(), term.records.begin(), term.records.end());
    return true;
  }
  values::FunctionRepr::Sum chain;
  chain.terms.assign(term.records.begin(), term.records.end());
  values::function_add_to(sum, values::FunctionRepr::sum(std::move(chain)));
  return true;
}

bool SpineTermRecords::add_right_operand(const IrNode& n, values::Value& sum, const EvalEnv&) {
  if (given_up_) return false;
  const compiler_ir::IrModule& m = *ctx_->module;
  // A function or a number below (the 0 a Python loop starts from): the general addition adds
  // the term's tree to its function, as the fused fold's sum from 0 does.
  if (!is_scalar_addition(m, n) || !(sum.is<values::Function>() || sum.is<values::Constant>()))
    return false;
  const compiler_ir::NodeId rhs = operands::OverloadedBinaryNumeric::rhs(n);
  if (!is_product_term(m, m.node(rhs))) return false;
  if (!reader_) {
    if (!direct_terms_enabled()) {
      given_up_ = true;
      return false;
    }
    reader_.emplace(ctx_);
  }
  TermRecords records;
  if (reader_->read(rhs, records) && (records.exact || records.spliced) &&
      support::fast_road(support::FastRoad::kSpineTermRecords)) {
    if (sum.is<values::Function>()) {
      if (add_term_records(sum.as<values::Function>().repr, records)) {
        refusals_ = 0;
        return true;
      }
    } else {
      values::FunctionRepr below =
          values::FunctionRepr::constant(sum.as<values::Constant>().number);
      if (add_term_records(below, records)) {
        sum = values::function_value(std::move(below));
        refusals_ = 0;
        return true;
      }
    }
  }
  given_up_ = ++refusals_ == kRefusalsInARow;
  return false;
}

}  // namespace bq::evaluation::detail
