// The fixed-size node record of the IR: a kind, two small operands, four 32-bit operands and
// a 64-bit literal value. Which operand means what is fixed per kind (see IrKind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "compiler_ir/ids.h"

namespace bq::compiler_ir {

// The numbers are part of a node's identity and are what evaluators dispatch on.
// Operand use per kind ("op" is the 8-bit operator code, "flag" the second small operand):
enum class IrKind : std::uint8_t {
  Literal = 0,                         // op: LiteralKind; value, flag (bool) or a (string id)
  FVar = 1,                            // a: symbol
  BVar = 2,                            // a: binder index, b: var offset
  Tuple = 3,                           // (a, b): components
  List = 4,                            // a: list type id, (b, c): elements
  Dict = 5,                            // (a, b): key 0, value 0, key 1, ...
  Slice = 6,                           // a, b, c: start, stop, step (kAbsentNode if left out)
  Subscript = 7,                       // a: body, b: dictionary, (c, d): subscripts
  Lam = 8,                             // a: body, b: dictionary, c: arity, d: name hints id
  App = 9,                             // a: lhs, b: rhs
  IterCategoryLabels = 10,             // a: symbol
  CategoryLabelCount = 11,             // a: symbol
  OverloadedShapeOp = 12,              // a: arg, b: dictionary, flag: has axis, c: axis
  OverloadedUnaryNumericScalar = 13,   // op, flag: scalar kind, a: arg
  OverloadedUnaryNumeric = 14,         // op, a: arg, b: dictionary
  OverloadedUnaryLogical = 15,         // a: arg, b: dictionary
  OverloadedBinaryNumericScalar = 16,  // op, a: lhs, b: rhs
  OverloadedBinaryNumeric = 17,        // op, a: lhs, b: rhs, c: dictionary
  OverloadedBinaryLogical = 18,        // op, a: lhs, b: rhs, c: dictionary
  OverloadedComparison = 19,           // op, a: lhs, b: rhs, c: dictionary
  OverloadedNumericFold = 20,          // op, a: operand, b: dictionary
  FoldTensorLike = 21,                 // op, a: arg, b: dictionary
  Map = 22,                            // a: func, b: arg, c: dictionary
  Filter = 23,                         // a: predicate, b: operand, c: dictionary
  FlatMap = 24,                        // a: func, b: arg, c: dictionary
  Roll = 25,                           // a: array, b: offset, flag: has axis, c: axis
  Rows = 26,                           // a: array, b: dictionary
  Indices = 27,                        // a: array, b: dictionary
  Enumerate = 28,                      // a: operand, b: dictionary
  NDEnumerate = 29,                    // a: operand, b: dictionary
  ToStream = 30,                       // a: operand, b: dictionary
  Unique = 31,                         // a: operand, b: dictionary
  DictOp = 32,                         // op, a: dict
  GenArray = 33,                       // a: func, (b, c): shape
  GenDict = 34,                        // a: key set, b: func, c: dictionary (to-stream table)
  RangeTo = 35,                        // a: stop
  RangeFromTo = 36,                    // a: start, b: stop
  RangeFromToStep = 37,                // a: start, b: stop, c: step
  TermSum = 38,  // a: base (kAbsentNode for a list), b: term-sum id, (c, d): the names it reads
};
inline constexpr std::size_t kIrKindCount = 39;

// The literal sub-kinds; the IR orders Bool before String.
enum class LiteralKind : std::uint8_t { Integer = 0, Float = 1, Bool = 2, String = 3 };

struct IrNode {
  IrKind kind = IrKind::Literal;
  std::uint8_t op = 0;
  std::uint8_t flag = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
  std::uint32_t d = 0;
  std::uint64_t value = 0;  // an integer literal's value or a float literal's bits

  // Operands a kind does not use stay 0, so comparing every field compares the kind's fields;
  // float literals compare as numbers (0.0 equals -0.0).
  friend bool operator==(const IrNode& x, const IrNode& y);
};

std::size_t hash_value(const IrNode& node);

IrNode integer_literal_node(std::int64_t value);
IrNode float_literal_node(double value);
std::int64_t literal_integer(const IrNode& node);
double literal_float(const IrNode& node);

// The children of a node in the order the lowering walk lowers them: up to three single
// children (absent slice bounds skipped), then the child list of the kinds that have one.
struct NodeChildren {
  NodeId singles[3] = {0, 0, 0};
  std::uint8_t single_count = 0;
  std::optional<ChildRange> list;
};
NodeChildren node_children(const IrNode& node);

}  // namespace bq::compiler_ir
