/*
 * Interns nodes into an append-only arena, then freezes the arena into a module that is read by
 * id. Children are interned before their parent, because a new node's binder depth is read from
 * the depths already stored for its children. Node table, depth table and hash index run in
 * parallel: position k in each belongs to node id k, so they must grow together. Freezing moves
 * the tables into a shape shared between module copies, while each copy owns its nodes, which lets
 * literals be swapped without copying the rest.
 */
#include "compiler_ir/module.h"

#include <algorithm>
#include <utility>

#include "compiler_ir/ir_operands.h"
#include "support/fast_roads.h"
#include "support/hash.h"
#include "support/internal_error.h"
#include "support/reserve_count.h"

namespace bq::compiler_ir {

using support::check_invariant;

namespace {

// Node ids stop below kAbsentNode, which marks an absent child.
constexpr std::uint64_t kMaxNodeCount = kAbsentNode;

}  // namespace

// The reference points into a growing vector, so interning another node may leave it dangling;
// copy the node if it must outlive the next intern.
const IrNode& IrModuleBuilder::node(NodeId id) const {
  check_invariant(id < nodes_.size(), "IR node id out of range");
  return nodes_[id];
}

// The number of enclosing binders the node still needs: 0 means that no bound variable in it
// points outside it.
std::uint32_t IrModuleBuilder::free_binder_depth(NodeId id) const {
  check_invariant(id < free_binder_depth_.size(), "IR node id out of range");
  return free_binder_depth_[id];
}

// `start` carries a depth already found, so several groups of children can be folded one after
// another; with no ids it comes back unchanged.
std::uint32_t IrModuleBuilder::max_child_binder_depth(std::span<const NodeId> ids,
                                                      std::uint32_t start) const {
  std::uint32_t depth = start;
  for (NodeId id : ids) depth = std::max(depth, free_binder_depth(id));
  return depth;
}

// `children` are the node's, found once by `intern_node`.
std::uint32_t IrModuleBuilder::depth_of_new(const IrNode& node,
                                            const NodeChildren& children) const {
  switch (node.kind) {
    case IrKind::BVar:
      // Index 0 needs one enclosing binder, index 2 needs three. The sum is made in 64 bits so
      // that the largest index fails the check instead of wrapping to 0, which would read as
      // closed.
      return checked_u32(std::uint64_t{operands::BVar::binder_index(node)} + 1,
                         "IR bound variable overflow");
    case IrKind::Lam: {
      // The lambda supplies one binder itself: a body of depth 3 leaves 2. A body of depth 0
      // ignores the binder and must stay 0, since subtracting would wrap.
      const std::uint32_t body = free_binder_depth(operands::Lam::body(node));
      return body == 0 ? 0 : body - 1;
    }
    // These kinds bind nothing, so they need as many binders as their neediest child, and a leaf
    // needs 0. A new kind must be added to one of the cases, or interning it throws below.
    case IrKind::Literal:
    case IrKind::LiteralList:
    case IrKind::FVar:
    case IrKind::Tuple:
    case IrKind::List:
    case IrKind::Dict:
    case IrKind::Slice:
    case IrKind::Subscript:
    case IrKind::App:
    case IrKind::IterCategoryLabels:
    case IrKind::CategoryLabelCount:
    case IrKind::OverloadedShapeOp:
    case IrKind::OverloadedUnaryNumericScalar:
    case IrKind::OverloadedUnaryNumeric:
    case IrKind::OverloadedUnaryLogical:
    case IrKind::OverloadedBinaryNumericScalar:
    case IrKind::OverloadedBinaryNumeric:
    case IrKind::OverloadedBinaryLogical:
    case IrKind::OverloadedComparison:
    case IrKind::OverloadedNumericFold:
    case IrKind::FoldTensorLike:
    case IrKind::Map:
    case IrKind::Filter:
    case IrKind::FlatMap:
    case IrKind::Roll:
    case IrKind::Rows:
    case IrKind::Indices:
    case IrKind::Enumerate:
    case IrKind::NDEnumerate:
    case IrKind::ToStream:
    case IrKind::Unique:
    case IrKind::DictOp:
    case IrKind::GenArray:
    case IrKind::GenDict:
    case IrKind::RangeTo:
    case IrKind::RangeFromTo:
    case IrKind::RangeFromToStep:
    case IrKind::TermSum: {
      std::uint32_t depth = max_child_binder_depth(
          std::span<const NodeId>(children.singles, children.single_count), 0);
      if (children.list)
        depth = max_child_binder_depth(pool_slice(child_lists_.ids(), *children.list), depth);
      return depth;
    }
  }
  support::throw_internal_error("IR node kind without a binder depth");
}

// True proves that no stored node has this child. False proves nothing: after a node with children
// 3 and 5 the mark is 6, so child 6 is new, while child 4 answers false even if it was never used,
// and the index decides.
bool IrModuleBuilder::has_unclaimed_child(const NodeChildren& children) const {
  for (std::size_t k = 0; k < children.single_count; ++k)
    if (children.singles[k] >= claimed_below_) return true;
  // A list is judged by where it starts in the pool. An empty one has no ids to tell it apart, so
  // it never counts as unclaimed.
  return children.list && children.list->length > 0 && children.list->offset >= list_claimed_below_;
}

// Raises each mark to one past the highest child id or list offset seen, and never lowers it. The
// sum is 64-bit, so the largest id cannot wrap the mark to 0.
void IrModuleBuilder::claim_children(const NodeChildren& children) {
  for (std::size_t k = 0; k < children.single_count; ++k)
    claimed_below_ =
        std::max<std::uint64_t>(claimed_below_, std::uint64_t{children.singles[k]} + 1);
  if (children.list && children.list->length > 0)
    list_claimed_below_ =
        std::max<std::uint64_t>(list_claimed_below_, std::uint64_t{children.list->offset} + 1);
}

// Flattened, with the node's children, depth and claims: every lowered node comes here, and
// the vectors' appends and the helpers were calls (a fifth of the lowering's instructions).
[[gnu::flatten]] NodeId IrModuleBuilder::intern_node(const IrNode& node) {
  // Checked before any lookup, so a full arena refuses even a node it already holds.
  check_invariant(nodes_.size() < kMaxNodeCount, "IR arena overflow");
  const NodeChildren children = node_children(node);
  // Provisional: it becomes the node's id only if no equal node is found.
  const NodeId id = static_cast<NodeId>(nodes_.size());
  const bool compound = children.single_count > 0 || children.list;
  const std::size_t hash = hash_value(node);
  // A node with a child that no node holds yet has no equal: it is appended without a probe of
  // the index (a tree of 10^6 fresh nodes), and placed in it before the next lookup that could
  // find it, which is one of a node with children (a leaf equals no node with children). One
  // made or found lately is found again without that lookup.
  if (has_unclaimed_child(children) && support::fast_road(support::FastRoad::kFreshEntries)) {
    // The entry still takes the next position, which must be the one the node gets in the arena,
    // because lookups use an entry's position as a node id.
    node_index_.append_unplaced(hash);
  } else {
    if (compound) {
      if (const NodeId recent = found_among(recent_nodes_, hash, node);
          recent != kAbsentNode && support::fast_road(support::FastRoad::kFreshEntries))
        return recent;
      // Entries appended without a probe are invisible to a lookup until placed; skipping this
      // could store an equal node twice under two ids.
      node_index_.place_unplaced_as_hashed();
    } else if (const NodeId recent = found_among(recent_leaves_, hash, node);
               recent != kAbsentNode && support::fast_road(support::FastRoad::kFreshEntries)) {
      return recent;
    }
    // One probe finds the node or makes its entry: a list of 10^6 literals probes a large index.
    const auto [at, fresh] =
        node_index_.find_or_append(hash, [&](std::size_t at) { return nodes_[at] == node; });
    // Not fresh means that `at` is the id of the equal node, and nothing was appended. Remembering
    // it lets an immediate repeat skip the index.
    if (!fresh) {
      if (compound)
        remember_recent(hash, static_cast<NodeId>(at));
      else
        remember_leaf(hash, static_cast<NodeId>(at));
      return static_cast<NodeId>(at);
    }
  }
  if (compound)
    remember_recent(hash, id);
  else
    remember_leaf(hash, id);
  // Reads the children's stored depths, so they must be interned already. For a lambda over an
  // application of variables 0 and 1, the depths are 1 and 2 for the variables, 2 for the
  // application and 1 for the lambda.
  free_binder_depth_.push_back(depth_of_new(node, children));
  nodes_.push_back(node);
  // Needed only for a new node: an equal one found earlier made the same claims when it was
  // stored.
  claim_children(children);
  return id;
}

void IrModuleBuilder::reserve_more(std::size_t more) {
  support::reserve_more(nodes_, more);
  support::reserve_more(free_binder_depth_, more);
  // Sized from the capacity the vector really got, so the index has room for as many entries as
  // the nodes do.
  node_index_.reserve(nodes_.capacity());
  occurrences_.reserve_more(more);
}

BuilderTableSizes IrModuleBuilder::table_sizes() const {
  // The values fill the struct by position, so their order must follow its fields. Placed counts
  // are kept apart from totals because entries can wait unplaced.
  return {nodes_.size(),
          child_lists_.ids().size(),
          child_lists_.list_count(),
          occurrences_.size(),
          occurrences_.child_pool_size(),
          occurrences_.child_list_count(),
          node_index_.placed_size(),
          child_lists_.placed_list_count(),
          occurrences_.placed_count(),
          occurrences_.placed_child_list_count()};
}

// `before` must be an earlier snapshot of this same builder, and `measured` must not be 0, since
// it divides.
void IrModuleBuilder::reserve_like(const BuilderTableSizes& before, std::size_t measured,
                                   std::size_t parts, std::size_t most_per_part) {
  const BuilderTableSizes now = table_sizes();
  // What each table gained over the measured parts, scaled to `parts` (the tables only grow),
  // at most `most_per_part` a part.
  const auto more = [&](std::size_t was, std::size_t is) {
    // Rounds up, then caps: growth from 100 to 107 over 3 parts gives 3 a part, so 10 parts
    // reserve 30, or 20 with a cap of 2.
    const std::size_t per_part = std::min((is - was + measured - 1) / measured, most_per_part);
    return per_part * parts;
  };
  const std::size_t nodes = more(before.nodes, now.nodes);
  support::reserve_more(nodes_, nodes);
  support::reserve_more(free_binder_depth_, nodes);
  node_index_.reserve(nodes_.capacity(),
                      node_index_.placed_size() + more(before.placed_nodes, now.placed_nodes));
  child_lists_.reserve_more(more(before.child_ids, now.child_ids),
                            more(before.child_lists, now.child_lists),
                            more(before.placed_child_lists, now.placed_child_lists));
  occurrences_.reserve_more(more(before.occurrences, now.occurrences),
                            more(before.placed_occurrences, now.placed_occurrences));
  occurrences_.reserve_child_lists(
      more(before.occurrence_child_ids, now.occurrence_child_ids),
      more(before.occurrence_child_lists, now.occurrence_child_lists),
      more(before.placed_occurrence_child_lists, now.placed_occurrence_child_lists));
}

ChildRange IrModuleBuilder::intern_child_list(std::span<const NodeId> ids) {
  return child_lists_.intern(ids);
}

// Consumes the builder. The child ids move over in their pool order, so the ranges held by nodes
// stay valid.
IrModule IrModuleBuilder::freeze() && {
  IrModule module;
  module.shape_ = std::make_shared<const IrModule::Shape>(
      IrModule::Shape{std::move(child_lists_).take_ids(), std::move(occurrences_).freeze(),
                      std::move(free_binder_depth_), std::move(side_tables_)});
  module.nodes_ = std::move(nodes_);
  return module;
}

bool reaches_recurring(const IrModule& module, OccurrenceId id) {
  // A subtree without a recurring occurrence is a tree: each occurrence is met once.
  const OccurrenceTree& tree = module.occurrences();
  // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack. The
  // starting occurrence is tested too.
  std::vector<OccurrenceId> pending{id};
  while (!pending.empty()) {
    const OccurrenceId at = pending.back();
    pending.pop_back();
    // Stops before the children of a recurring occurrence are pushed, which keeps the walk within
    // the part that is a plain tree.
    if (tree.recurs(at)) return true;
    const auto children = pool_slice(tree.child_occurrences, tree.entries.at(at).children);
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return false;
}

// The copy duplicates the nodes but shares the shape, and this module keeps its own literals.
IrModule IrModule::with_literals(std::span<const std::pair<NodeId, IrNode>> replaced,
                                 std::span<const std::string> texts) const {
  IrModule copy = *this;
  copy.set_literals(replaced, texts);
  return copy;
}

void IrModule::set_literals(std::span<const std::pair<NodeId, IrNode>> replaced,
                            std::span<const std::string> texts) {
  // String ids count through the shared texts first and then the given ones: with 5 shared and 2
  // given, ids 0 to 4 are shared, 5 and 6 are given, and 7 is refused.
  const std::size_t strings = shape_->side_tables.string_literals.size() + texts.size();
  for (const auto& [id, node] : replaced) {
    // Swapping a literal for a literal keeps the shared shape true, since neither has children or
    // needs a binder. Nodes are not interned again, so two ids may hold equal literals afterwards.
    check_invariant(
        id < nodes_.size() && nodes_[id].kind == IrKind::Literal && node.kind == IrKind::Literal,
        "IR literal replaced by a node of another kind");
    check_invariant(operands::Literal::literal_kind(node) != LiteralKind::String ||
                        operands::Literal::string(node) < strings,
                    "IR string literal set to a text it is not given");
    nodes_[id] = node;
  }
  // Replaces the texts of an earlier call, so `texts` must also cover any literal set before that
  // still refers to one.
  set_texts_.assign(texts.begin(), texts.end());
}

const std::string& IrModule::set_text(TableId past_shared) const {
  check_invariant(past_shared < set_texts_.size(), "IR side table id out of range");
  return set_texts_[past_shared];
}

void IrModule::node_out_of_range() { support::throw_internal_error("IR node id out of range"); }

// The span views the shared pool and stays valid while some module holding this shape lives.
std::span<const NodeId> IrModule::children(ChildRange range) const {
  return pool_slice(shape_->child_ids, range);
}

std::uint32_t IrModule::free_binder_depth(NodeId id) const {
  check_invariant(id < shape_->free_binder_depth.size(), "IR node id out of range");
  return shape_->free_binder_depth[id];
}

// Single children come first, then the list in its order; the helpers below pick by this position.
std::vector<NodeId> IrModule::child_nodes(NodeId id) const {
  const NodeChildren c = node_children(node(id));
  std::vector<NodeId> out(c.singles, c.singles + c.single_count);
  if (c.list) {
    const auto list = children(*c.list);
    out.insert(out.end(), list.begin(), list.end());
  }
  return out;
}

// Takes the first child and throws for a leaf. The context is passed through as given, so the
// caller must choose the one that fits that child.
IrChildRef ir_child_ref(const IrModule& module, NodeId node, std::uint32_t context) {
  const std::vector<NodeId> children = module.child_nodes(node);
  check_invariant(!children.empty(), "IR child index out of range");
  return {context, children[0]};
}

std::pair<IrChildRef, IrChildRef> ir_child_pair(const IrModule& module, NodeId node,
                                                std::uint32_t first_context,
                                                std::uint32_t second_context) {
  const std::vector<NodeId> children = module.child_nodes(node);
  // Further children are allowed and ignored; only the first two are paired with their contexts.
  check_invariant(children.size() >= 2, "IR child index out of range");
  return {{first_context, children[0]}, {second_context, children[1]}};
}

}  // namespace bq::compiler_ir
