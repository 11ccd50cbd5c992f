#include "compiler_ir/ir_node.h"

#include <bit>

#include "support/hash.h"

namespace bq::compiler_ir {

namespace {

bool is_float_literal(const IrNode& n) {
  return n.kind == IrKind::Literal && n.op == static_cast<std::uint8_t>(LiteralKind::Float);
}

}  // namespace

bool operator==(const IrNode& x, const IrNode& y) {
  if (x.kind != y.kind || x.op != y.op || x.flag != y.flag || x.a != y.a || x.b != y.b ||
      x.c != y.c || x.d != y.d)
    return false;
  if (is_float_literal(x)) return literal_float(x) == literal_float(y);
  return x.value == y.value;
}

std::size_t hash_value(const IrNode& n) {
  std::size_t h =
      support::hash_combine(static_cast<std::size_t>(n.kind), (std::size_t{n.op} << 8) | n.flag);
  h = support::hash_combine(h, (std::uint64_t{n.a} << 32) | n.b);
  h = support::hash_combine(h, (std::uint64_t{n.c} << 32) | n.d);
  // Both zeros hash alike, as they compare equal.
  const std::uint64_t value =
      is_float_literal(n) ? std::bit_cast<std::uint64_t>(literal_float(n) + 0.0) : n.value;
  return support::hash_combine(h, value);
}

IrNode integer_literal_node(std::int64_t value) {
  IrNode n;
  n.op = static_cast<std::uint8_t>(LiteralKind::Integer);
  n.value = static_cast<std::uint64_t>(value);
  return n;
}

IrNode float_literal_node(double value) {
  IrNode n;
  n.op = static_cast<std::uint8_t>(LiteralKind::Float);
  n.value = std::bit_cast<std::uint64_t>(value);
  return n;
}

std::int64_t literal_integer(const IrNode& node) { return static_cast<std::int64_t>(node.value); }
double literal_float(const IrNode& node) { return std::bit_cast<double>(node.value); }

NodeChildren node_children(const IrNode& n) {
  NodeChildren out;
  auto single = [&out](NodeId id) {
    if (id != kAbsentNode) out.singles[out.single_count++] = id;
  };
  switch (n.kind) {
    case IrKind::Literal:
    case IrKind::FVar:
    case IrKind::BVar:
    case IrKind::IterCategoryLabels:
    case IrKind::CategoryLabelCount:
      break;
    case IrKind::Tuple:
    case IrKind::Dict:
      out.list = ChildRange{n.a, n.b};
      break;
    case IrKind::List:
      out.list = ChildRange{n.b, n.c};
      break;
    case IrKind::Subscript:
      single(n.a);
      out.list = ChildRange{n.c, n.d};
      break;
    case IrKind::GenArray:
      single(n.a);
      out.list = ChildRange{n.b, n.c};
      break;
    case IrKind::TermSum:
      single(n.a);
      out.list = ChildRange{n.c, n.d};
      break;
    case IrKind::Slice:
    case IrKind::RangeFromToStep:
      single(n.a);
      single(n.b);
      single(n.c);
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
      single(n.a);
      single(n.b);
      break;
    default:  // every other kind has one child, in `a`
      single(n.a);
      break;
  }
  return out;
}

}  // namespace bq::compiler_ir
