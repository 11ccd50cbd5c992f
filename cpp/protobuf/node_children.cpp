/*
 * Ties a node's kind to the references that count as its children, and tallies how often a list's
 * nodes are referred to. The default case of visit_child_slots asks ref_paths whether a second
 * required reference exists, and count_child_uses runs that visitor over one node at a time,
 * adding to totals the caller keeps across calls.
 */
#include "protobuf/node_children.h"

namespace bq::protobuf {

RefPaths ref_paths(NodeKind kind) {
  switch (kind) {
    case NodeKind::Lambda:
      return {"Lambda.body_id", "Lambda.pattern_id"};
    case NodeKind::App:
      return {"App.left_id", "App.right_id"};
    case NodeKind::UnaryNumeric:
      return {"UnaryNumeric.operand_id", ""};
    case NodeKind::UnaryLogical:
      return {"UnaryLogical.operand_id", ""};
    case NodeKind::BinaryNumeric:
      return {"BinaryNumeric.left_id", "BinaryNumeric.right_id"};
    case NodeKind::BinaryLogical:
      return {"BinaryLogical.left_id", "BinaryLogical.right_id"};
    case NodeKind::Comparison:
      return {"Comparison.left_id", "Comparison.right_id"};
    case NodeKind::NumericFold:
      return {"NumericFold.operand_id", ""};
    case NodeKind::TensorFold:
      return {"TensorFold.operand_id", ""};
    case NodeKind::ArrayApplication:
      return {"ArrayApplication.func_id", "ArrayApplication.operand_id"};
    case NodeKind::ArrayOp:
      return {"ArrayOp.operand_id", ""};
    case NodeKind::Roll:
      // The axis in refs[2] is a plain number, so it gets no path; LenAt leaves out its axis in
      // refs[1] likewise, which keeps the visitor from taking it for a node id.
      return {"Roll.array_id", "Roll.offset_id"};
    case NodeKind::LenAt:
      return {"LenAt.operand_id", ""};
    case NodeKind::Subscript:
      return {"Subscript.body_id", ""};
    case NodeKind::DictOp:
      return {"DictOp.dict_id", ""};
    case NodeKind::Enumerate:
      return {"Enumerate.operand_id", ""};
    case NodeKind::NdEnumerate:
      return {"NdEnumerate.operand_id", ""};
    case NodeKind::Unique:
      return {"Unique.operand_id", ""};
    case NodeKind::GenArray:
      return {"GenArray.func_id", ""};
    case NodeKind::GenDict:
      return {"GenDict.key_id", "GenDict.func_id"};
    default:
      return {"", ""};
  }
}

bool is_leaf_kind(NodeKind kind) {
  return kind == NodeKind::None || kind == NodeKind::Literal || kind == NodeKind::FVar ||
         kind == NodeKind::IterCategoryLabels || kind == NodeKind::CategoryLabelCount ||
         kind == NodeKind::BVar;
}

bool count_child_uses(const ExprNodeMsg& node, std::span<ChildUses> uses) {
  // Must come first: the visitor's default case would count a BVar's refs[0], a position, as a
  // node id.
  if (is_leaf_kind(node.kind)) return true;
  bool below = true;
  visit_child_slots(node, [&](SlotKind, std::optional<std::uint64_t> id, std::int8_t) {
    if (!id) return;
    // With 5 entries, id 5 fails; the return leaves only the lambda, so later children are still
    // counted.
    if (*id >= uses.size()) {
      below = false;
      return;
    }
    // Stops at 65535, where another increment would wrap to 0. An App with the same node on both
    // sides adds 2.
    if (uses[*id] != kManyUses) ++uses[*id];
  });
  return below;
}

}  // namespace bq::protobuf
