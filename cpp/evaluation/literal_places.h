// The places of a typed body's literals (the child positions from its root down to each) with
// their nodes in the module lowered from it. A row's side typed like the body (one kept typing
// served both, comparison_typing_memo.h) is the body's tree but for the values of its literals,
// each of its kind: those are read at the places, without the tree being walked against the body
// (family_body_memo.cpp, which checks what the values set in the module must keep apart).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiler_ir/module.h"
#include "evaluation/entry_points.h"

namespace bq::evaluation {

// The most nodes a match of two bodies walks, and a body's places are listed for: a longer body
// (a long sum written in a loop, one constraint after another) is lowered afresh.
inline constexpr std::size_t kMostMatchedNodes = 512;

class LiteralPlaces {
 public:
  // The places of `body`'s integer, float and string literals, each with the node it was
  // lowered to in `module` (from `root`): none when the body holds a node the match does not
  // walk (family_body_memo.cpp: arithmetic, subscripts, names, folds over lists), a truth value,
  // a node whose module node is not of its kind, or more than kMostMatchedNodes nodes.
  static std::optional<LiteralPlaces> of(const compiler_ir::IrModule& module,
                                         const CheckedExpr& body, compiler_ir::NodeId root);

  // The literals of `next` at the places, each with its node, in the order of the nodes; false
  // when a place holds no literal of the kept one's kind at the kept one's spans (the lists are
  // then left to be cleared).
  bool read(const CheckedExpr& next,
            std::vector<std::pair<compiler_ir::NodeId, std::int64_t>>& integers,
            std::vector<std::pair<compiler_ir::NodeId, double>>& floats,
            std::vector<std::pair<compiler_ir::NodeId, const std::string*>>& strings) const;

  // Where `read` puts each module node's literal, by node: 0 for a node no place holds, else
  // the index of its first place in the list of its kind plus one, a float's marked with
  // kFloatSlot. A row's literals are then found without searching the lists (as long as they
  // are left as `read` gave them).
  static constexpr std::uint32_t kFloatSlot = std::uint32_t{1} << 31;
  std::span<const std::uint32_t> slots_by_node() const { return slots_by_node_; }

  // Whether the body is a subscript whose items are its only literals, each an integer lowered
  // to the module's item node of its axis, each node its own, on at most kMostItemAxes axes:
  // `read_items` then reads a row.
  static constexpr std::size_t kMostItemAxes = 8;
  bool items_alone() const { return !item_places_.empty(); }
  std::size_t axes() const { return item_places_.size(); }
  // The integers of `next`'s subscript items (items_alone), in axis order, into `values` (one
  // per axis): what `read` gives, without walking the places; false where `read` fails, or when
  // `next` has another count of items.
  bool read_items(const CheckedExpr& next, std::span<std::int64_t> values) const;

 private:
  enum class Kind : std::uint8_t { kInteger, kFloat, kString };
  struct Place {
    std::uint32_t first_step = 0;  // in `steps_`
    std::uint32_t steps = 0;
    compiler_ir::NodeId node = 0;
    Kind kind = Kind::kInteger;
    // The cells of the kept literal's spans (of its node, of the literal and of its value), the
    // row's own.
    const void* cell_span = nullptr;
    const void* span = nullptr;
    const void* value_span = nullptr;
    std::uint32_t slot = 0;  // its literal's place in `read`'s list of its kind
  };
  std::vector<std::uint32_t> steps_;  // child positions, each place's in turn
  std::vector<Place> places_;
  // The places in the order a walk from the root meets them (depth first, the first child
  // first), each with the steps its path shares with the one before it: `read` walks down to
  // each cell once.
  struct WalkStep {
    std::uint32_t place = 0;  // in `places_`
    std::uint32_t shared = 0;
  };
  std::vector<WalkStep> walk_;
  std::array<std::uint32_t, 3> counts_{};  // the places of each kind
  // The cells of the walk's path from the root, one per step and the root's; reused.
  mutable std::vector<const CheckedExpr*> path_;
  std::vector<std::uint32_t> slots_by_node_;
  // The place of each axis's item (items_alone), in axis order.
  std::vector<std::uint32_t> item_places_;
  void list_item_places(const compiler_ir::IrModule& module, const CheckedExpr& body,
                        compiler_ir::NodeId root);
};

}  // namespace bq::evaluation
