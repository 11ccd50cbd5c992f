/*
 * Defines when two IR nodes are the same, a hash that agrees with that, and a uniform view of a
 * node's children. Equality and hash both treat float literals apart from other values and must
 * change together, or equal nodes could hash differently. The child view depends on the operand
 * layout of each kind.
 */
#include "compiler_ir/ir_node.h"

#include <bit>

#include "compiler_ir/ir_operands.h"
#include "compiler_ir/key_hash.h"

namespace bq::compiler_ir {

namespace {

// The kind is tested first because `op` holds an operator in other kinds.
bool is_float_literal(const IrNode& n) {
  return n.kind == IrKind::Literal && operands::Literal::literal_kind(n) == LiteralKind::Float;
}

}  // namespace

// Floats compare as numbers, so a NaN literal equals no node, not even itself.
bool operator==(const IrNode& x, const IrNode& y) {
  if (x.kind != y.kind || x.op != y.op || x.flag != y.flag || x.a != y.a || x.b != y.b ||
      x.c != y.c || x.d != y.d)
    return false;
  // Kind and op already match, so `y` is a float literal too.
  if (is_float_literal(x)) return operands::Literal::floating(x) == operands::Literal::floating(y);
  return x.value == y.value;
}

// Adding 0.0 turns -0.0 into 0.0 and leaves other numbers as they are.
std::size_t hash_value(const IrNode& n) {
  // Both zeros hash alike, as they compare equal.
  const std::uint64_t value =
      is_float_literal(n) ? std::bit_cast<std::uint64_t>(operands::Literal::floating(n) + 0.0)
                          : n.value;
  // Kind, op and flag take separate bits: kind 16, op 2, flag 1 gives (16 << 40) + 0x201.
  return KeyHash((std::uint64_t{static_cast<std::uint8_t>(n.kind)} << 40) |
                 (std::uint64_t{n.op} << 8) | n.flag)
      .add((std::uint64_t{n.a} << 32) | n.b)
      .add((std::uint64_t{n.c} << 32) | n.d)
      .add(value)
      .value();
}

NodeChildren node_children(const IrNode& n) {
  using namespace operands;
  // The list stays unset for kinds without one, unlike an empty tuple, which gives the range (0,
  // 0).
  NodeChildren out;
  auto single = [&out](NodeId id) {
    // Skipping closes the gap: a slice with only a stop has it in singles[0], so a position does
    // not tell which operand it was.
    if (id != kAbsentNode) out.singles[out.single_count++] = id;
  };
  // There is no default case: a kind not listed here would report no children.
  switch (n.kind) {
    case IrKind::Literal:
    case IrKind::FVar:
    case IrKind::BVar:
    case IrKind::IterCategoryLabels:
    case IrKind::CategoryLabelCount:
    case IrKind::LiteralList:  // its elements are literals of a side table, not nodes
      break;
    case IrKind::Tuple:
      out.list = Tuple::components(n);
      break;
    case IrKind::Dict:
      out.list = Dict::entries(n);
      break;
    case IrKind::List:
      out.list = List::elements(n);
      break;
    case IrKind::Subscript:
      single(Subscript::body(n));
      out.list = Subscript::subscripts(n);
      break;
    case IrKind::GenArray:
      single(GenArray::func(n));
      out.list = GenArray::shape(n);
      break;
    case IrKind::TermSum:
      // A sum over a list has no base, so only its names are reported.
      single(TermSum::base(n));
      out.list = TermSum::names(n);
      break;
    case IrKind::Slice:
    case IrKind::RangeFromToStep:
      single(kFirst(n));
      single(kSecond(n));
      single(kThird(n));
      break;
    case IrKind::App:
    case IrKind::OverloadedBinaryNumericScalar:
    case IrKind::OverloadedBinaryNumeric:
    case IrKind::OverloadedBinaryLogical:
    case IrKind::OverloadedComparison:
    case IrKind::Map:
    case IrKind::Filter:
    case IrKind::FlatMap:
    case IrKind::Roll:
    case IrKind::GenDict:
    case IrKind::RangeFromTo:
      single(kFirst(n));
      single(kSecond(n));
      break;
    case IrKind::Lam:
    case IrKind::OverloadedShapeOp:
    case IrKind::OverloadedUnaryNumericScalar:
    case IrKind::OverloadedUnaryNumeric:
    case IrKind::OverloadedUnaryLogical:
    case IrKind::OverloadedNumericFold:
    case IrKind::FoldTensorLike:
    case IrKind::Rows:
    case IrKind::Indices:
    case IrKind::Enumerate:
    case IrKind::NDEnumerate:
    case IrKind::ToStream:
    case IrKind::Unique:
    case IrKind::DictOp:
    case IrKind::RangeTo:
      // Only the first field is a node here; in Lam, for one, the second is a table id that would
      // pass for a node id.
      single(kFirst(n));
      break;
  }
  return out;
}

}  // namespace bq::compiler_ir
