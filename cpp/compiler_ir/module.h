// The IR of lowered expressions: a table of hash-consed nodes (every distinct sub-expression
// once), a pool of child lists, the payload side tables, each node's free binder depth and
// the occurrence tree. A builder collects them during lowering sessions; freezing drops the
// build-time indexes and yields the immutable, shared module the evaluators read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiler_ir/id_list_pool.h"
#include "compiler_ir/ids.h"
#include "compiler_ir/ir_node.h"
#include "compiler_ir/occurrences.h"
#include "compiler_ir/side_tables.h"
#include "support/hash_index.h"

namespace bq::compiler_ir {

class IrModule;

// How many entries the builder's growing tables hold, and how many of those their indexes
// place: a walk that lowers many parts alike makes room for the rest from what the first ones
// added (`IrModuleBuilder::reserve_like`).
struct BuilderTableSizes {
  std::size_t nodes = 0;
  std::size_t child_ids = 0;
  std::size_t child_lists = 0;
  std::size_t occurrences = 0;
  std::size_t occurrence_child_ids = 0;
  std::size_t occurrence_child_lists = 0;
  std::size_t placed_nodes = 0;
  std::size_t placed_child_lists = 0;
  std::size_t placed_occurrences = 0;
  std::size_t placed_occurrence_child_lists = 0;
};

class IrModuleBuilder {
 public:
  IrModuleBuilder() = default;
  IrModuleBuilder(IrModuleBuilder&&) = default;
  IrModuleBuilder& operator=(IrModuleBuilder&&) = default;

  // The id of a node equal to `node`, appended (with its free binder depth, computed from its
  // children) when there is none yet.
  NodeId intern_node(const IrNode& node);
  // The range of a child list equal to `ids`, appended when there is none yet; (0, 0) for
  // the empty list.
  ChildRange intern_child_list(std::span<const NodeId> ids);
  // Room for `more` nodes and occurrences past those there are: a Python list of 10^6 labels
  // is lowered without its tables rehashed as they grow (a pause of a tenth of a second a
  // rehash, which no poll for Ctrl-C breaks).
  void reserve_more(std::size_t more);
  BuilderTableSizes table_sizes() const;
  // Room for `parts` more parts that each add to every table what `measured` parts added since
  // `before` (at most `most_per_part` entries a part): a spine of 10^6 terms alike is lowered
  // without its tables doubling and rehashed some twenty times as they fill. An index makes
  // room for the entries the parts placed in it: a loop's fresh nodes and occurrences are
  // appended unplaced and found again without the index, whose table, zeroed for all of them,
  // would be written for nothing.
  void reserve_like(const BuilderTableSizes& before, std::size_t measured, std::size_t parts,
                    std::size_t most_per_part);
  // The maximum of `start` and the free binder depths of `ids`.
  std::uint32_t max_child_binder_depth(std::span<const NodeId> ids, std::uint32_t start) const;

  SideTables& side_tables() { return side_tables_; }
  const SideTables& side_tables() const { return side_tables_; }
  OccurrenceBuilder& occurrences() { return occurrences_; }
  const OccurrenceBuilder& occurrences() const { return occurrences_; }

  std::size_t node_count() const { return nodes_.size(); }
  std::size_t child_pool_size() const { return child_lists_.ids().size(); }
  const IrNode& node(NodeId id) const;
  std::uint32_t free_binder_depth(NodeId id) const;

  // Consumes the builder; aborts during an active lowering session.
  IrModule freeze() &&;

 private:
  std::uint32_t depth_of_new(const IrNode& node, const NodeChildren& children) const;
  // Whether a child of a node is one no node holds yet, and marking them held.
  bool has_unclaimed_child(const NodeChildren& children) const;
  void claim_children(const NodeChildren& children);

  // A node equal to `node` among `recent` (nodes made or found lately), else kAbsentNode.
  template <class Recent>
  NodeId found_among(const Recent& recent, std::size_t hash, const IrNode& node) const {
    for (const auto& entry : recent)
      if (entry.hash == hash && entry.id != kAbsentNode && nodes_[entry.id] == node)
        return entry.id;
    return kAbsentNode;
  }
  void remember_recent(std::size_t hash, NodeId id) {
    recent_nodes_[recent_next_++ % kRecentNodes] = {hash, id};
  }
  void remember_leaf(std::size_t hash, NodeId id) {
    recent_leaves_[recent_leaf_next_++ % kRecentLeaves] = {hash, id};
  }

  // The last nodes with children made or found: a loop's term subscripts the element the term
  // before made (`x[i]` after `x[i + 1]`), found here without placing what was appended unplaced
  // since the last lookup and probing a large index. A few nodes after it, always: a table by
  // hash, where another node of those few would take its slot now and then, leaves every node
  // appended to be placed at such a miss.
  struct RecentNode {
    std::size_t hash = 0;
    NodeId id = kAbsentNode;
  };
  static constexpr std::size_t kRecentNodes = 16;
  std::array<RecentNode, kRecentNodes> recent_nodes_{};
  std::uint32_t recent_next_ = 0;
  // The last leaves made or found: the index a loop's term subscripts (`x[i]`) is the literal
  // the term before made (`x[i + 1]`), found here without a probe of a large index. Few, since
  // a term's other leaves (its coefficient) are looked for here in vain.
  static constexpr std::size_t kRecentLeaves = 4;
  std::array<RecentNode, kRecentLeaves> recent_leaves_{};
  std::uint32_t recent_leaf_next_ = 0;

  std::vector<IrNode> nodes_;
  // A loop's subscripts look their lists up term by term (`x[i]` after `x[i + 1]`).
  IdListPool child_lists_{"IR child buffer overflow", "IR child range overflow", true};
  OccurrenceBuilder occurrences_;
  std::vector<std::uint32_t> free_binder_depth_;
  SideTables side_tables_;
  support::HashIndex node_index_;  // positions are node ids
  // No node holds a node at or above `claimed_below_` as a child, nor a child list at or above
  // the offset `list_claimed_below_`. Bounds, not a flag an entry: children are made before
  // their parents, so a parent's newest child is above every child a node holds, and a flag
  // written for every node and child cost more than the rare node they would tell new among
  // old children, which a lookup tells instead.
  std::uint64_t claimed_below_ = 0;
  std::uint64_t list_claimed_below_ = 0;
};

class IrModule {
 public:
  // Inline: the evaluator and the body memo read a node at every step.
  const IrNode& node(NodeId id) const {
    if (id >= nodes_.size()) [[unlikely]]
      node_out_of_range();
    return nodes_[id];
  }
  // The ids of a child list; a range outside the pool aborts.
  std::span<const NodeId> children(ChildRange range) const;
  std::uint32_t free_binder_depth(NodeId id) const;
  const SideTables& side_tables() const { return shape_->side_tables; }
  const OccurrenceTree& occurrences() const { return shape_->occurrences; }
  std::size_t node_count() const { return nodes_.size(); }
  std::size_t child_pool_size() const { return shape_->child_ids.size(); }

  // The children of a node in lowering order, list members included.
  std::vector<NodeId> child_nodes(NodeId id) const;
  // The text of the string literal `id`: an entry of the shared table, or past its entries one
  // of the texts this copy's literals were set to.
  const std::string& string_literal(TableId id) const {
    const StringTable& shared = shape_->side_tables.string_literals;
    if (id < shared.size()) return shared.at(id);
    return set_text(id - static_cast<TableId>(shared.size()));
  }
  // A copy with the literal nodes at the given ids replaced by other literals (a node that is
  // no literal aborts); the caller sees that the copy still holds every node once. A string
  // literal set is one of `texts`, numbered from the shared table's size on (those set before
  // are let go).
  IrModule with_literals(std::span<const std::pair<NodeId, IrNode>> replaced,
                         std::span<const std::string> texts = {}) const;
  // The same replacement made in this module, which nothing may be reading.
  void set_literals(std::span<const std::pair<NodeId, IrNode>> replaced,
                    std::span<const std::string> texts = {});

 private:
  friend class IrModuleBuilder;
  [[noreturn, gnu::cold]] static void node_out_of_range();
  // What is not a node, shared with the copies with_literals makes (which differ in nodes
  // only): a row of a Python loop lowered from the row before copies its nodes alone.
  struct Shape {
    std::vector<NodeId> child_ids;
    OccurrenceTree occurrences;
    std::vector<std::uint32_t> free_binder_depth;
    SideTables side_tables;
  };
  const std::string& set_text(TableId past_shared) const;
  std::vector<IrNode> nodes_;
  std::shared_ptr<const Shape> shape_;
  // The texts of string literals set in this copy, none in a lowered module.
  std::vector<std::string> set_texts_;
};

using IrModuleRef = std::shared_ptr<const IrModule>;

// Whether the occurrence `id` or one below it recurs (a shared compound sub-expression).
bool reaches_recurring(const IrModule& module, OccurrenceId id);

// A reference to the first child of a node (or to its first two children), paired with a
// context word of the caller's; a node without that many children aborts.
struct IrChildRef {
  std::uint32_t context = 0;
  NodeId child = 0;
  friend bool operator==(const IrChildRef&, const IrChildRef&) = default;
};
IrChildRef ir_child_ref(const IrModule& module, NodeId node, std::uint32_t context);
std::pair<IrChildRef, IrChildRef> ir_child_pair(const IrModule& module, NodeId node,
                                                std::uint32_t first_context,
                                                std::uint32_t second_context);

}  // namespace bq::compiler_ir
