// The children of an expression node in the order the problem decoder reads them, with the
// checks between them, and the count of each node's parents that the decoder needs before it
// starts: made by the reader of a node list as it checks each node, or by the decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "protobuf/expr_messages.h"
#include "protobuf/node_kinds.h"

namespace bq::protobuf {

enum class SlotKind : std::uint8_t { Required, Optional, Element, AxisCheck };

// The field paths of each member's required single references, by slot.
struct RefPaths {
  const char* first;
  const char* second;
};
RefPaths ref_paths(NodeKind kind);

// The kinds without children (a BVar's references are positions).
bool is_leaf_kind(NodeKind kind);

// Each child slot of a node that is not a leaf, in the order read, given to
// `visit(SlotKind, std::optional<std::uint64_t> id, std::int8_t ref)` (`ref` the reference slot
// that holds it, -1 for a list entry): a tensor fold's axes come before its operand, and the
// check between them is a slot of its own.
template <class Visit>
void visit_child_slots(const ExprNodeMsg& node, Visit&& visit) {
  const auto single = [&](SlotKind kind, std::int8_t ref) {
    visit(kind, node.ref(static_cast<std::size_t>(ref)), ref);
  };
  const auto elements = [&](std::int8_t list) {
    for (const std::uint64_t id : node.list(static_cast<std::size_t>(list)))
      visit(SlotKind::Element, std::optional<std::uint64_t>(id), std::int8_t{-1});
  };
  switch (node.kind) {
    case NodeKind::Tuple:
    case NodeKind::List:
      elements(0);
      break;
    case NodeKind::Dict:
      elements(0);
      elements(1);
      break;
    case NodeKind::Slice:
      for (std::int8_t slot = 0; slot < 3; ++slot) single(SlotKind::Optional, slot);
      break;
    case NodeKind::Range:
      single(SlotKind::Optional, 0);
      single(SlotKind::Required, 1);
      single(SlotKind::Optional, 2);
      break;
    case NodeKind::TensorFold:
      elements(0);
      visit(SlotKind::AxisCheck, std::optional<std::uint64_t>(), std::int8_t{-1});
      single(SlotKind::Required, 0);
      break;
    case NodeKind::Subscript:
    case NodeKind::GenArray:
      single(SlotKind::Required, 0);
      elements(0);
      break;
    default:
      single(SlotKind::Required, 0);
      if (*ref_paths(node.kind).second != '\0') single(SlotKind::Required, 1);
      break;
  }
}

// A node's count of the uses its parents make of it, up to kManyUses: 2 bytes a node of a list
// of millions, and a node used that often stays kept to the end of its walk.
using ChildUses = std::uint16_t;
inline constexpr ChildUses kManyUses = UINT16_MAX;

// Counts in `uses` each child of `node` whose id is below `uses.size()` (none for a leaf), up to
// kManyUses; whether every child id was below it.
bool count_child_uses(const ExprNodeMsg& node, std::span<ChildUses> uses);
static_assert(std::is_same_v<decltype(ExprMsg::child_uses)::value_type, ChildUses>);

}  // namespace bq::protobuf
