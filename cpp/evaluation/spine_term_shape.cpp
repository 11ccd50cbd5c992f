// A term read by the steps of the last term read node by node (spine_term_records.h): its nodes
// matched against the steps parents first, then read and joined by them as the walk reads and
// joins the nodes, without its dispatch per node.
#include <array>

#include "compiler_ir/ir_operands.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/direct_terms.h"
#include "evaluation/record_sum_plan.h"
#include "evaluation/spine_term_records.h"
#include "support/fast_roads.h"
#include "values/record_product.h"
#include "values/simple_term_arithmetic.h"

namespace bq::evaluation::detail {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
namespace operands = compiler_ir::operands;

bool is_leaf(const IrNode& n) { return n.kind == IrKind::Subscript || n.kind == IrKind::Literal; }

// Where a square's steps lie: `k * d * d` reads k, the difference's two elements, the difference
// (met again after the product with k), that product, the difference again and the square;
// `d * d` the same without k.
constexpr std::size_t kScaledSquareSteps = 7;
constexpr std::size_t kSquareSteps = 5;

}  // namespace

TermRecordReader::ShapeKernel TermRecordReader::kernel_of(std::span<const ShapeStep> shape) {
  const auto is = [&](std::size_t k, StepKind kind) { return shape[k].kind == kind; };
  const auto joins = [&](std::size_t k, ast::BinaryNumericOp op, std::size_t first,
                         std::size_t second) {
    return is(k, StepKind::Binary) && shape[k].op == op && shape[k].first == first &&
           shape[k].second == second;
  };
  // The difference of two elements whose steps start at `x`, met again at `again`.
  const auto difference = [&](std::size_t x, std::size_t again) {
    return is(x, StepKind::Element) && is(x + 1, StepKind::Element) &&
           joins(x + 2, ast::BinaryNumericOp::Sub, x, x + 1) && is(again, StepKind::Again) &&
           shape[again].first == x + 2;
  };
  using Op = ast::BinaryNumericOp;
  if (shape.size() == kScaledSquareSteps &&
      (is(0, StepKind::Literal) || is(0, StepKind::Element)) && difference(1, 5) &&
      joins(4, Op::Mul, 0, 3) && joins(6, Op::Mul, 4, 5))
    return ShapeKernel::ScaledSquare;
  if (shape.size() == kSquareSteps && difference(0, 3) && joins(4, Op::Mul, 2, 3))
    return ShapeKernel::Square;
  return ShapeKernel::None;
}

namespace {

// Whether the node at `id` is a scalar binary operation `op`, its operands then in `lhs`, `rhs`.
bool binary_of(const compiler_ir::IrModule& m, compiler_ir::NodeId id, ast::BinaryNumericOp op,
               compiler_ir::NodeId& lhs, compiler_ir::NodeId& rhs) {
  using Binary = operands::OverloadedBinaryNumeric;
  const IrNode& n = m.node(id);
  if (!is_scalar_binary_node(m, n) || Binary::op(n) != op) return false;
  lhs = Binary::lhs(n);
  rhs = Binary::rhs(n);
  return true;
}

}  // namespace

bool TermRecordReader::element_of(std::size_t step, compiler_ir::NodeId id,
                                  values::SumTerm& out) const {
  using Subscript = operands::Subscript;
  const compiler_ir::IrModule& m = *ctx_->module;
  const ShapeStep& element = shape_[step];
  const IrNode& n = m.node(id);
  if (n.kind != IrKind::Subscript || Subscript::body(n) != element.operand ||
      Subscript::dictionary(n) != element.plan_record)
    return false;
  const std::span<const compiler_ir::NodeId> items = m.children(Subscript::subscripts(n));
  return items.size() == element.tensor->shape().size() &&
         element_at(element.tensor, element.source, items, out);
}

// The nodes matched as match_shape matches them against the square's steps (kernel_of), and
// their records read as run_shape reads them, each step's by its own kind.
bool TermRecordReader::write_square(compiler_ir::NodeId term, TermRecords& out) {
  using Op = ast::BinaryNumericOp;
  const compiler_ir::IrModule& m = *ctx_->module;
  const bool scaled = kernel_ == ShapeKernel::ScaledSquare;
  compiler_ir::NodeId left = compiler_ir::kAbsentNode;
  compiler_ir::NodeId difference = compiler_ir::kAbsentNode;
  compiler_ir::NodeId scale = compiler_ir::kAbsentNode;
  if (!binary_of(m, term, Op::Mul, left, difference)) return false;
  if (scaled) {
    compiler_ir::NodeId again = compiler_ir::kAbsentNode;
    if (!binary_of(m, left, Op::Mul, scale, again) || again != difference) return false;
  } else if (left != difference) {
    return false;
  }
  compiler_ir::NodeId first = compiler_ir::kAbsentNode;
  compiler_ir::NodeId second = compiler_ir::kAbsentNode;
  if (!binary_of(m, difference, Op::Sub, first, second)) return false;
  values::SumTerm k = values::constant_sum_term(numbers::Number::integer(1));
  if (scaled) {
    if (shape_[0].kind == StepKind::Literal) {
      const IrNode& n = m.node(scale);
      if (n.kind != IrKind::Literal) return false;
      const std::optional<numbers::Number> number = literal_number(n);
      if (!number) return false;
      k.number = *number;
    } else if (!element_of(0, scale, k)) {
      return false;
    }
  }
  const std::size_t x = scaled ? 1 : 0;  // the step of the difference's first element
  values::SumTerm a = values::var_sum_term(0);
  values::SumTerm b = values::var_sum_term(0);
  if (k.shape != values::SumShape::Constant || !element_of(x, first, a) ||
      a.shape != values::SumShape::DecVar || !element_of(x + 1, second, b) ||
      b.shape != values::SumShape::DecVar ||
      !values::scaled_difference_square(k.number, a.index, b.index, square_records_))
    return false;
  // As the steps would give them: the product's records, a tree's, each pair once.
  out.records = square_records_;
  out.exact = false;
  out.spliced = true;
  return true;
}

bool TermRecordReader::read_by_shape(compiler_ir::NodeId term, TermRecords& out) {
  if (kernel_ != ShapeKernel::None && write_square(term, out))
    return support::fast_road(support::FastRoad::kSpineTermShapes);
  if (!match_shape(term)) return false;
  records_.clear();
  entries_.clear();
  kept_.clear();
  kept_records_.clear();
  return run_shape() && finish_read(out) && support::fast_road(support::FastRoad::kSpineTermShapes);
}

// Parents before their operands: the steps backwards from the term's own, the last.
bool TermRecordReader::match_shape(compiler_ir::NodeId term) {
  const compiler_ir::IrModule& m = *ctx_->module;
  shape_nodes_.resize(shape_.size());
  shape_nodes_.back() = term;
  for (std::size_t k = shape_.size(); k-- > 0;) {
    const ShapeStep& step = shape_[k];
    const IrNode& n = m.node(shape_nodes_[k]);
    switch (step.kind) {
      case StepKind::Literal:
        if (n.kind != IrKind::Literal) return false;
        break;
      case StepKind::Element:
        if (n.kind != IrKind::Subscript || operands::Subscript::body(n) != step.operand ||
            operands::Subscript::dictionary(n) != step.plan_record)
          return false;
        break;
      case StepKind::Binary: {
        using Binary = operands::OverloadedBinaryNumeric;
        if (is_leaf(n) || !is_scalar_binary_node(m, n) || Binary::op(n) != step.op) return false;
        shape_nodes_[step.first] = Binary::lhs(n);
        shape_nodes_[step.second] = Binary::rhs(n);
        break;
      }
      case StepKind::Negation: {
        using Unary = operands::OverloadedUnaryNumeric;
        if (is_leaf(n) || is_scalar_binary_node(m, n) || !is_scalar_unary_node(m, n) ||
            Unary::op(n) != ast::UnaryNumericOp::Neg)
          return false;
        shape_nodes_[step.first] = Unary::arg(n);
        break;
      }
      case StepKind::Again:
        break;  // its node is told the first one's in the run, once both are known
    }
  }
  return true;
}

// The walk's reads and joins, step by step (TermRecordReader::node, compound, part, element).
bool TermRecordReader::run_shape() {
  const compiler_ir::IrModule& m = *ctx_->module;
  // How each operand on the stack was read, beside its entry.
  std::array<Read, kMostTermNodes> reads{};
  std::size_t top = 0;
  for (std::size_t k = 0; k < shape_.size(); ++k) {
    const ShapeStep& step = shape_[k];
    const IrNode& n = m.node(shape_nodes_[k]);
    Read read = Read::Operand;
    switch (step.kind) {
      case StepKind::Literal:
        if (!part(n)) return false;
        break;
      case StepKind::Element: {
        const std::span<const compiler_ir::NodeId> items =
            m.children(operands::Subscript::subscripts(n));
        if (items.size() != step.tensor->shape().size() ||
            !element_at(step.tensor, step.source, items, records_.append(entries_)))
          return false;
        break;
      }
      case StepKind::Binary: {
        const Read rhs = reads[--top];
        --top;
        if ((step.join == RecordJoin::Mul && rhs == Read::FactorChain) ||
            !records_.join(step.join, entries_))
          return false;
        read = step.join == RecordJoin::Mul && entries_.back().form == SliceForm::Tree
                   ? Read::FactorChain
                   : Read::Operand;
        break;
      }
      case StepKind::Negation:
        --top;
        if (!records_.join(RecordJoin::Neg, entries_)) return false;
        break;
      case StepKind::Again: {
        // The node met first again, else the walk would read another node here.
        if (shape_nodes_[k] != shape_nodes_[step.first]) return false;
        const KeptRead* kept = nullptr;
        for (const KeptRead& candidate : kept_)
          if (candidate.step == step.first) kept = &candidate;
        if (kept == nullptr) return false;
        records_.append_copy(std::span(kept_records_)
                                 .subspan(kept->slice.begin, kept->slice.end - kept->slice.begin),
                             kept->slice, entries_);
        read = kept->read;
        break;
      }
    }
    if (step.kept) keep_read(shape_nodes_[k], read, 0, static_cast<std::uint32_t>(k));
    reads[top++] = read;
  }
  return true;
}

}  // namespace bq::evaluation::detail
