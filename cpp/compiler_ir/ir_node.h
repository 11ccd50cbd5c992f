// The fixed-size node record of the IR: a kind, two small operands, four 32-bit operands and
// a 64-bit literal value. Which operand means what is fixed per kind in ir_operands.h, the one
// place that reads or writes the raw fields by their meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "compiler_ir/ids.h"

namespace bq::compiler_ir {

// The numbers are part of a node's identity and are what evaluators dispatch on.
enum class IrKind : std::uint8_t {
  Literal = 0,
  FVar = 1,
  BVar = 2,
  Tuple = 3,
  List = 4,
  Dict = 5,
  Slice = 6,
  Subscript = 7,
  Lam = 8,
  App = 9,
  IterCategoryLabels = 10,
  CategoryLabelCount = 11,
  OverloadedShapeOp = 12,
  OverloadedUnaryNumericScalar = 13,
  OverloadedUnaryNumeric = 14,
  OverloadedUnaryLogical = 15,
  OverloadedBinaryNumericScalar = 16,
  OverloadedBinaryNumeric = 17,
  OverloadedBinaryLogical = 18,
  OverloadedComparison = 19,
  OverloadedNumericFold = 20,
  FoldTensorLike = 21,
  Map = 22,
  Filter = 23,
  FlatMap = 24,
  Roll = 25,
  Rows = 26,
  Indices = 27,
  Enumerate = 28,
  NDEnumerate = 29,
  ToStream = 30,
  Unique = 31,
  DictOp = 32,
  GenArray = 33,
  GenDict = 34,
  RangeTo = 35,
  RangeFromTo = 36,
  RangeFromToStep = 37,
  TermSum = 38,
  LiteralList = 39,
};
inline constexpr std::size_t kIrKindCount = 40;

// The literal sub-kinds; the IR orders Bool before String.
enum class LiteralKind : std::uint8_t { Integer = 0, Float = 1, Bool = 2, String = 3 };

namespace operands::detail {
struct RawFields;
}

// The operand fields are private: code names the operand it wants through ir_operands.h, so a
// read of a field by position (which means something else in every kind) does not compile.
class IrNode {
 public:
  IrKind kind = IrKind::Literal;

  // Operands a kind does not use stay 0, so comparing every field compares the kind's fields;
  // float literals compare as numbers (0.0 equals -0.0).
  friend bool operator==(const IrNode& x, const IrNode& y);
  friend std::size_t hash_value(const IrNode& node);

 private:
  friend struct operands::detail::RawFields;

  std::uint8_t op = 0;
  std::uint8_t flag = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
  std::uint32_t d = 0;
  std::uint64_t value = 0;  // an integer literal's value or a float literal's bits
};

std::size_t hash_value(const IrNode& node);

// The children of a node in the order the lowering walk lowers them: up to three single
// children (absent slice bounds skipped), then the child list of the kinds that have one.
struct NodeChildren {
  NodeId singles[3] = {0, 0, 0};
  std::uint8_t single_count = 0;
  std::optional<ChildRange> list;
};
NodeChildren node_children(const IrNode& node);

}  // namespace bq::compiler_ir
