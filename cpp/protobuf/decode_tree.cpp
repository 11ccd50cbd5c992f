// A sum of terms in any grouping (`(a + b) + (c + d)`, the pairs of a list summed level by
// level) is a tree of additions without LaTeX settings, each the only parent of the additions
// below it, whose other operands are terms. The general walk makes a cell per term and per
// addition, and tree_with_operands reads them into compact trees from the lowest levels up; here
// such a tree is read in two walks of its nodes instead. The first reads and checks them,
// changing nothing, and leaves the tree to the general walk (marking the levels it went down,
// which are not walked again) at anything that could make that walk build more than compact
// trees and nodes of their own: an addition met elsewhere or with settings, an operand that is
// no term, a run of terms chain_with_term would make a chain of, two operands written alike,
// a term added to written additions or a side a tree grows by at its front (their trees' order is
// not the walk's, ast::plain_sides_left_to_general_road), more than kTreeLevels levels, fewer terms
// than a compact sum holds, or the limit on cells made. The second takes each term in place (no
// cell) and builds each level's value as tree_with_operands would from the cells
// (ast::plain_tree_with_operands): additions of a few terms kept as their steps until a tree takes
// them, cells made only for what the trees leave as nodes of their own; every node counted and its
// depth found as the general walk would.
#include "protobuf/expr_decoder.h"

#include <algorithm>

#include "support/fast_roads.h"

namespace bq::protobuf::decoding {

std::optional<ExprDecoder::TreeAddition> ExprDecoder::tree_addition(const ExprNodeMsg& node) {
  if (node.kind != NodeKind::BinaryNumeric || !additive_op(node.op) || !node.latex.has_value() ||
      !node.latex->empty() || !node.ref(0) || !node.ref(1))
    return std::nullopt;
  return TreeAddition{*node.ref(0), *node.ref(1), static_cast<std::uint8_t>(node.op)};
}

// The addition `id` as a level below `top`: not met yet, and only the level above refers to it
// (the top may be referred to by a node below it only through a cycle).
std::optional<ExprDecoder::TreeAddition> ExprDecoder::tree_level(std::uint64_t id,
                                                                 std::uint64_t top) {
  if (id >= nodes_.size() || id == top || state_[id] != State::Unvisited || uses_left_[id] != 1)
    return std::nullopt;
  return tree_addition(nodes_[id]);
}

// Reads the tree at `top` (the node `node`, opening) when it is one whose operands are both
// additions (a chain's top has a term on one side, and is left to the chains' road); nothing
// (and nothing done) otherwise.
std::optional<bool> ExprDecoder::open_tree(std::uint64_t top, const ExprNodeMsg& node) {
  // A term is kept with its root's id in 32 bits (keep_tree_term).
  if (!compact_sums_ || support::general_road_only() || nodes_.size() > UINT32_MAX ||
      (!tree_refused_.empty() && tree_refused_[top]))
    return std::nullopt;
  const std::optional<TreeAddition> add = tree_addition(node);
  if (!add || !tree_level(add->lhs, top) || !tree_level(add->rhs, top)) return std::nullopt;
  if (!tree_checks(top, *add) || !support::fast_road(support::FastRoad::kChainsRead)) {
    tree_terms_.clear();  // the terms and operands kept for a tree not read here
    clear_tree_children();
    return std::nullopt;
  }
  return read_tree(top, *add);
}

std::uint64_t ExprDecoder::mix_hash(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::uint64_t ExprDecoder::term_hash(const ast::PlainTerm& term) {
  const ast::TermShape& shape = term.shape;
  std::uint64_t h =
      mix_hash(static_cast<std::uint64_t>(shape.form), std::uint64_t{shape.float_coefficient} |
                                                           std::uint64_t{shape.index_count} << 8 |
                                                           std::uint64_t{shape.first_axes} << 16);
  h = mix_hash(h, term.values.coefficient);
  for (std::size_t k = 0; k < shape.index_count; ++k)
    h = mix_hash(h, static_cast<std::uint64_t>(term.values.indices[k]));
  return mix_hash(mix_hash(h, term.names[0].index()), term.names[1].index());
}

// Marks the addition `id` as the root of a compact tree that no level above takes in: the second
// walk writes it whole (PlainTreeWriter) when the tree's terms are written in few ways.
void ExprDecoder::mark_whole_tree(std::uint64_t id) {
  if (whole_trees_.empty()) whole_trees_.assign(nodes_.size(), false);
  whole_trees_[id] = true;
}

// A term the first walk read (`nodes`: its nodes as read), kept for the second in 3 words, one
// per position and one per two nodes below its root (its shape, node count and first name, its
// coefficient, its second name and root; the other nodes' ids in the order they were read, each
// node's children after it), so that the second walk reads none of its nodes again.
void ExprDecoder::keep_tree_term(const TermNodes& nodes, std::uint64_t id) {
  const ast::PlainTerm& term = nodes.term;
  const ast::TermShape& shape = term.shape;
  static_assert(term_nodes_detail::kMaxParts < 256);
  tree_terms_.push_back(
      static_cast<std::uint64_t>(shape.form) | std::uint64_t{shape.float_coefficient} << 7 |
      std::uint64_t{nodes.parts.size()} << 8 | std::uint64_t{shape.index_count} << 16 |
      std::uint64_t{shape.first_axes} << 24 | std::uint64_t{term.names[0].index()} << 32);
  tree_terms_.push_back(term.values.coefficient);
  tree_terms_.push_back(std::uint64_t{term.names[1].index()} | id << 32);
  for (std::size_t k = 0; k < shape.index_count; ++k)
    tree_terms_.push_back(static_cast<std::uint64_t>(term.values.indices[k]));
  support::check_invariant(nodes.parts.front().id == id, "a tree's term kept apart");
  for (std::size_t k = 1; k < nodes.parts.size(); k += 2)
    tree_terms_.push_back(nodes.parts[k].id |
                          (k + 1 < nodes.parts.size() ? nodes.parts[k + 1].id << 32 : 0));
}

// The next word kept by the first walk (keep_tree_term).
std::uint64_t ExprDecoder::next_tree_word() {
  const std::uint64_t word = tree_terms_.front();
  tree_terms_.pop_front();
  return word;
}

// The `count` nodes of a term of `shape` at `root` kept by keep_tree_term into
// term_nodes_.parts, as read_term_nodes lists them (each reference a part, the root first):
// each node's children are the nodes kept after it, as many as its place in the term's layout
// has.
void ExprDecoder::take_tree_term_parts(const ast::TermShape& shape, std::size_t count,
                                       std::uint64_t root) {
  auto& parts = term_nodes_.parts;
  parts.clear();
  const ast::TermLayout& layout = ast::term_layout(shape.form);
  std::uint64_t pair = 0;
  const auto add = [&] {
    // The root's id is the term's own; the others come two to a word.
    if (parts.empty()) {
      parts.push_back(TermNodePart{root});
    } else {
      const std::size_t below = parts.size() - 1;
      if (below % 2 == 0) pair = next_tree_word();
      parts.push_back(TermNodePart{below % 2 == 0 ? pair & UINT32_MAX : pair >> 32});
    }
    return static_cast<std::uint8_t>(parts.size() - 1);
  };
  const auto child = [&](std::uint8_t parent, std::uint8_t part) {
    TermNodePart& p = parts[parent];
    p.children[p.child_count++] = part;
  };
  std::size_t next_leaf = 0;
  std::size_t elements = 0;
  const auto leaf = [&] {
    const std::uint8_t part = add();
    switch (layout.leaves[next_leaf++]) {
      case ast::TermLeaf::Coefficient:
        return part;
      case ast::TermLeaf::Element:
        break;
      case ast::TermLeaf::Difference:
        // read_term_nodes reads no difference: its terms are written as trees.
        support::throw_internal_error("a saved tree term squaring a difference");
    }
    const std::size_t axes =
        elements++ == 0 ? shape.first_axes : shape.index_count - shape.first_axes;
    child(part, add());  // the element's body, then its positions
    for (std::size_t k = 0; k < axes; ++k) child(part, add());
    return part;
  };
  if (layout.count == 1) {
    leaf();
  } else {
    const std::uint8_t top = add();
    if (layout.count == 2) {
      child(top, leaf());
      child(top, leaf());
    } else {
      if (layout.right_nested) child(top, leaf());
      const std::uint8_t inner = add();
      child(inner, leaf());
      child(inner, leaf());
      child(top, inner);
      if (!layout.right_nested) child(top, leaf());
    }
  }
  support::check_invariant(parts.size() == count, "a tree's term kept with other nodes");
}

// The next term kept by the first walk, at `id`, taken in place as take_term_parts takes a
// term: its nodes finished and counted, its parents' uses of them taken (its depth in
// depth_[id]); the term in term_nodes_.
void ExprDecoder::take_tree_term(std::uint64_t id) {
  ast::PlainTerm& term = term_nodes_.term;
  const std::uint64_t head = next_tree_word();
  term.shape.form = static_cast<ast::TermForm>(head & 0x7f);
  term.shape.float_coefficient = ((head >> 7) & 1) != 0;
  term.shape.index_count = static_cast<std::uint8_t>(head >> 16);
  term.shape.first_axes = static_cast<std::uint8_t>(head >> 24);
  term.names[0] = support::Symbol::from_index(static_cast<std::uint32_t>(head >> 32));
  term.values = ast::TermValues{};
  term.values.coefficient = next_tree_word();
  const std::uint64_t second = next_tree_word();
  term.names[1] = support::Symbol::from_index(static_cast<std::uint32_t>(second));
  support::check_invariant((second >> 32) == id, "a tree's terms taken out of their order");
  for (std::size_t k = 0; k < term.shape.index_count; ++k)
    term.values.indices[k] = static_cast<std::int64_t>(next_tree_word());
  take_tree_term_parts(term.shape, (head >> 8) & 0xff, id);
  finish_term_part(0);
}

// The level the operand `child` is (tree_level) on the first walk, kept for the second.
std::optional<ExprDecoder::TreeAddition> ExprDecoder::first_tree_child(std::uint64_t child,
                                                                       std::uint64_t top) {
  const std::optional<TreeAddition> add = tree_level(child, top);
  tree_child_levels_.push_back(add.has_value());
  if (add) {
    tree_children_.push_back(TreeChild{static_cast<std::uint32_t>(add->lhs),
                                       static_cast<std::uint32_t>(add->rhs), add->op});
  }
  return add;
}

// The level the next operand was on the first walk, which met the operands in this order too:
// its node is not read again (a term met out of that order is found by its id).
std::optional<ExprDecoder::TreeAddition> ExprDecoder::next_tree_child() {
  if (!tree_child_levels_[next_tree_operand_++]) return std::nullopt;
  const TreeChild kept = tree_children_.front();
  tree_children_.pop_front();
  return TreeAddition{kept.lhs, kept.rhs, kept.op};
}

// The operands kept by a first walk, dropped.
void ExprDecoder::clear_tree_children() {
  tree_children_.clear();
  tree_child_levels_.clear();
  next_tree_operand_ = 0;
}

// Counts the ways the tree's terms are written (the templates a compact sum keeps for them), up
// to one past kTemplatesSearched.
void ExprDecoder::count_template(const ast::PlainTerm& term) {
  if (tree_templates_.size() > ast::kTemplatesSearched) return;
  const ast::TermShape& shape = term.shape;
  const std::uint64_t key = mix_hash(
      mix_hash(static_cast<std::uint64_t>(shape.form) |
                   std::uint64_t{shape.float_coefficient} << 8 |
                   std::uint64_t{shape.index_count} << 16 | std::uint64_t{shape.first_axes} << 24,
               term.names[0].index()),
      term.names[1].index());
  if (!tree_templates_.empty() && tree_templates_.back().first == key) return;
  for (const auto& [known, known_term] : tree_templates_)
    if (known == key && known_term.shape == shape && known_term.names == term.names) return;
  tree_templates_.emplace_back(key, term);
}

// The levels of the first walk down to where it stopped, not taken as tops again.
bool ExprDecoder::refuse_tree() {
  if (tree_refused_.empty()) tree_refused_.assign(nodes_.size(), false);
  for (const TreeLevel& level : tree_levels_) tree_refused_[level.id] = true;
  return false;
}

// The first walk: whether the tree at `top` is one the second reads as the general walk would.
bool ExprDecoder::tree_checks(std::uint64_t top, const TreeAddition& top_add) {
  tree_levels_.clear();
  tree_templates_.clear();
  tree_terms_.clear();
  clear_tree_children();
  tree_levels_.push_back(TreeLevel{top, top_add});
  std::uint64_t terms = 0;
  std::uint64_t cells = 1;  // the additions and, at most, the terms' nodes
  TreeSummary done;         // the operand just read
  while (true) {
    countdown_.tick();
    TreeLevel& level = tree_levels_.back();
    if (level.next < 2) {
      const std::uint64_t child = level.next == 0 ? level.add.lhs : level.add.rhs;
      if (const std::optional<TreeAddition> add = first_tree_child(child, top)) {
        if (tree_levels_.size() == kTreeLevels) return refuse_tree();
        ++cells;
        tree_levels_.push_back(TreeLevel{child, *add});
        continue;
      }
      if (!read_term_at(child)) return refuse_tree();
      ++terms;
      cells += term_nodes_.parts.size();
      done = TreeSummary{term_hash(term_nodes_.term), 0, 0, true};
      count_template(term_nodes_.term);
      keep_tree_term(term_nodes_, child);
    } else {
      const TreeSummary& left = level.left;
      // Operands written alike are one cell on the general walk, and no tree holds them.
      if (left.hash == done.hash) return refuse_tree();
      TreeSummary sum;
      sum.hash = mix_hash(mix_hash(level.add.op, left.hash), done.hash);
      sum.run = done.term ? left.run + 1 : 0;
      sum.right_run = left.term ? done.right_run + 1 : 0;
      if (sum.run >= kTreeRun || sum.right_run >= kTreeRun) return refuse_tree();
      sum.terms = left.terms + done.terms;
      const ast::PlainTreeSide left_side{left.kind, left.terms, nullptr, {}};
      const ast::PlainTreeSide right_side{done.kind, done.terms, nullptr, {}};
      if (ast::plain_sides_left_to_general_road(left_side, right_side)) return refuse_tree();
      if (ast::plain_sides_make_tree(left_side, right_side)) {
        sum.kind = TreeKind::Tree;
      } else {
        sum.kind = left.kind == TreeKind::Written && done.kind == TreeKind::Written &&
                           sum.terms <= ast::kMinTermSumLength
                       ? TreeKind::Written
                       : TreeKind::Other;
        // A tree below a node of its own is one that no level above takes in.
        if (left.kind == TreeKind::Tree) mark_whole_tree(level.add.lhs);
        if (done.kind == TreeKind::Tree) mark_whole_tree(level.add.rhs);
      }
      if (tree_levels_.size() == 1 && sum.kind == TreeKind::Tree) mark_whole_tree(level.id);
      tree_levels_.pop_back();
      done = sum;
      if (tree_levels_.empty()) break;
    }
    TreeLevel& parent = tree_levels_.back();
    if (parent.next == 0) parent.left = done;
    ++parent.next;
  }
  return terms >= ast::kMinTermSumLength && made_ + cells <= limits_.max_nodes;
}

// The second walk: the tree at `top` read and settled.
bool ExprDecoder::read_tree(std::uint64_t top, const TreeAddition& top_add) {
  // With more ways of writing terms than a level searches, the levels are built one by one.
  const bool writes_whole = tree_templates_.size() <= ast::kTemplatesSearched;
  if (writes_whole && whole_tree(top)) {
    write_whole_tree(top, top_add, top);
    TreeValue value = std::move(tree_values_.back());
    tree_values_.pop_back();
    depth_[top] = value.depth;
    return settle(top, LatexExpr::TermSum{std::move(value.tree), {}});
  }
  tree_levels_.clear();
  tree_levels_.push_back(TreeLevel{top, top_add});
  while (true) {
    countdown_.tick();
    TreeLevel& level = tree_levels_.back();
    if (level.next < 2) {
      const std::uint64_t child = level.next++ == 0 ? level.add.lhs : level.add.rhs;
      if (const std::optional<TreeAddition> add = next_tree_child()) {
        if (writes_whole && whole_tree(child)) {
          write_whole_tree(child, *add, top);
          continue;
        }
        tree_levels_.push_back(TreeLevel{child, *add});
        continue;
      }
      take_tree_term(child);
      tree_steps_.push_back(ast::PlainTreeStep{true, term_nodes_.term, {}, child});
      tree_values_.push_back(
          TreeValue{TreeKind::Written, 1, tree_steps_.size() - 1, nullptr, nullptr, depth_[child]});
      continue;
    }
    const TreeLevel finished = level;
    tree_levels_.pop_back();
    join_tree_operands(finished.add.op);
    if (tree_levels_.empty()) break;
    // As settle counts the level (its depth is far below the limit).
    ++made_;
    state_[finished.id] = State::Done;
    uses_left_[finished.id] = 0;
  }
  TreeValue value = std::move(tree_values_.back());
  tree_values_.pop_back();
  depth_[top] = value.depth;
  if (value.kind == TreeKind::Tree)
    return settle(top, LatexExpr::TermSum{std::move(value.tree), {}});
  const Cell cell = value_cell(value);
  return settle(top, cell->inner);
}

// The compact tree at `root` (a level of the tree at `top`, which no level above takes in)
// written a step at a time, its terms taken in place: its value on tree_values_. The root, when
// it is `top`, is left to be settled.
void ExprDecoder::write_whole_tree(std::uint64_t root, const TreeAddition& root_add,
                                   std::uint64_t top) {
  ast::PlainTreeWriter writer;
  // Each open level with its left operand once written; the operand written last.
  std::vector<std::pair<TreeLevel, TreeOperand>> levels{{TreeLevel{root, root_add}, {}}};
  TreeOperand done;
  const auto make_term = [&](std::uint64_t id) { return LRef::adopt(materialize(id)); };
  while (true) {
    countdown_.tick();
    auto& [level, left] = levels.back();
    if (level.next < 2) {
      const std::uint64_t child = level.next++ == 0 ? level.add.lhs : level.add.rhs;
      if (const std::optional<TreeAddition> add = next_tree_child()) {
        levels.push_back({TreeLevel{child, *add}, {}});
        continue;
      }
      take_tree_term(child);
      writer.add(ast::PlainTreeStep{true, term_nodes_.term, {}, child},
                 [&] { return make_term(child); });
      done = TreeOperand{TreeKind::Written, 1, depth_[child]};
    } else {
      const TreeLevel finished = level;
      // As the general walk builds the level: a tree, or an addition of a few terms.
      done = joined_operands(left, done);
      levels.pop_back();
      writer.add(
          ast::PlainTreeStep{false, {}, static_cast<ast::BinaryNumericOp>(finished.add.op - 1), 0},
          {});
      if (finished.id != top) {
        // As settle counts the level.
        ++made_;
        state_[finished.id] = State::Done;
        uses_left_[finished.id] = 0;
      }
      if (levels.empty()) break;
    }
    if (levels.back().first.next == 1) levels.back().second = done;
  }
  std::shared_ptr<ast::TermSumNode<LatexPhase>> tree = writer.finish();
  const std::size_t terms = tree->count;
  tree_values_.push_back(TreeValue{TreeKind::Tree, terms, 0, std::move(tree), nullptr, done.depth});
}

// What an addition of two operands of a whole tree makes, as the first walk decided it, and its
// depth as the general walk counts it (grown_depth).
ExprDecoder::TreeOperand ExprDecoder::joined_operands(const TreeOperand& left,
                                                      const TreeOperand& right) {
  const bool tree =
      ast::plain_sides_make_tree(ast::PlainTreeSide{left.kind, left.terms, nullptr, {}},
                                 ast::PlainTreeSide{right.kind, right.terms, nullptr, {}});
  if (!tree)
    return TreeOperand{TreeKind::Written, left.terms + right.terms,
                       std::max(left.depth, right.depth) + 1};
  return TreeOperand{
      TreeKind::Tree, left.terms + right.terms,
      std::max(grown_depth(left.kind, left.depth), grown_depth(right.kind, right.depth))};
}

// The depth an operand adds to the compact tree an addition makes of it (grown_sum_depth): a
// tree grown adds no level, any other operand one.
std::uint32_t ExprDecoder::grown_depth(TreeKind kind, std::uint32_t depth) {
  return kind == TreeKind::Tree ? depth : depth + 1;
}

// The two values on top of tree_values_ added by `kind` (a BinaryNumericKind) into one.
void ExprDecoder::join_tree_operands(std::uint8_t kind) {
  TreeValue right = std::move(tree_values_.back());
  tree_values_.pop_back();
  TreeValue left = std::move(tree_values_.back());
  tree_values_.pop_back();
  const auto op = static_cast<ast::BinaryNumericOp>(kind - 1);
  // A node of its own, or additions of a few terms, one level above the deeper operand.
  const std::uint32_t depth = std::max(left.depth, right.depth) + 1;
  const std::size_t left_end =
      right.kind == TreeKind::Written ? right.first_step : tree_steps_.size();
  const auto side = [&](const TreeValue& v, std::size_t end) {
    ast::PlainTreeSide s;
    s.kind = v.kind;
    s.tree = v.tree.get();
    s.terms = v.kind == TreeKind::Tree ? v.tree->count : v.terms;
    if (v.kind == TreeKind::Written)
      s.written = std::span<const ast::PlainTreeStep>(tree_steps_)
                      .subspan(v.first_step, end - v.first_step);
    return s;
  };
  const auto make_term = [&](std::uint64_t id) { return LRef::adopt(materialize(id)); };
  if (auto tree = ast::plain_tree_with_operands(op, side(left, left_end),
                                                side(right, tree_steps_.size()), make_term)) {
    tree_steps_.resize(left.kind == TreeKind::Written ? left.first_step : left_end);
    const std::size_t terms = tree->count;
    const std::uint32_t grown =
        std::max(grown_depth(left.kind, left.depth), grown_depth(right.kind, right.depth));
    tree_values_.push_back(TreeValue{TreeKind::Tree, terms, 0, std::move(tree), nullptr, grown});
    return;
  }
  const std::size_t terms = left.terms + right.terms;
  if (left.kind == TreeKind::Written && right.kind == TreeKind::Written &&
      terms <= ast::kMinTermSumLength) {
    tree_steps_.push_back(ast::PlainTreeStep{false, {}, op, 0});
    tree_values_.push_back(
        TreeValue{TreeKind::Written, terms, left.first_step, nullptr, nullptr, depth});
    return;
  }
  // The right operand's steps, if any, are above the left's.
  const Cell rhs = value_cell(right);
  const Cell lhs = value_cell(left);
  Cell node = cell_of(
      LatexExpr::OverloadedBinaryNumeric{ast::located(op), LRef::adopt(lhs), LRef::adopt(rhs), {}});
  tree_values_.push_back(TreeValue{TreeKind::Other, terms, 0, nullptr, std::move(node), depth});
}

// The cell of a value; a Written one's steps (the last in tree_steps_) made into cells and
// dropped.
Cell ExprDecoder::value_cell(const TreeValue& value) {
  if (value.kind == TreeKind::Other) return value.node;
  if (value.kind == TreeKind::Tree) return cell_of(LatexExpr::TermSum{value.tree, {}});
  std::vector<Cell> made;
  for (std::size_t k = value.first_step; k < tree_steps_.size(); ++k) {
    const ast::PlainTreeStep& step = tree_steps_[k];
    if (step.is_term) {
      made.push_back(materialize(step.handle));
      continue;
    }
    Cell rhs = std::move(made.back());
    made.pop_back();
    Cell lhs = std::move(made.back());
    made.pop_back();
    made.push_back(cell_of(LatexExpr::OverloadedBinaryNumeric{
        ast::located(step.op), LRef::adopt(lhs), LRef::adopt(rhs), {}}));
  }
  tree_steps_.resize(value.first_step);
  return std::move(made.back());
}

// Terms added on the left and on the right in turn (`e = e + t if i % 2 == 0 else t + e`) are
// additions each of which has a term on one side and the level below on the other, the sides
// turning at every level. No chain takes them, and a frame per level would grow the compact tree
// they make by one term at a time, each growth a new tree over the same stores. Here the levels
// are walked down, each term read in place and kept packed (push_right_term, its side in its
// operator), the base decoded as any node; on the way up the first levels are built as their
// frames build them (the term read in place) until they make a compact tree, which each level then
// grows in place (ast::grow_tree_with_plain_term) while plain_tree_with_operands would grow it so;
// any other level is built by its frame's build again, from the value below.

// Whether the addition `add` has a term on its left (`term_first`) or right, not met yet, and on
// the other side a node that nests further, not met yet either: as a frame's takes it, the
// term then read in place after the operand that nests.
bool ExprDecoder::zigzag_sides(const TreeAddition& add, bool term_first) {
  const std::uint64_t term = term_first ? add.lhs : add.rhs;
  const std::uint64_t other = term_first ? add.rhs : add.lhs;
  return term < nodes_.size() && other < nodes_.size() && term != other &&
         state_[term] == State::Unvisited && state_[other] == State::Unvisited && nests(other) &&
         !nests(term);
}

// The addition `id` as a level below another, its term on the side given.
std::optional<ExprDecoder::TreeAddition> ExprDecoder::zigzag_level(std::uint64_t id,
                                                                   bool term_first) {
  if (id >= nodes_.size() || state_[id] != State::Unvisited || uses_left_[id] != 1)
    return std::nullopt;
  // As tree_addition reads the node, from the fields a term's reader keeps of it (no record of
  // the node made).
  const TermNodeFields& node = nodes_.term_fields(id);
  if (node.kind != NodeKind::BinaryNumeric || !additive_op(node.op) || !node.plain ||
      (node.refs & 3) != 3)
    return std::nullopt;
  const TreeAddition add{node.ref[0], node.ref[1], static_cast<std::uint8_t>(node.op)};
  if (!zigzag_sides(add, term_first)) return std::nullopt;
  return add;
}

// Opens the addition `top` as such a spine when the level below it turns; nothing (and nothing
// done) otherwise.
std::optional<bool> ExprDecoder::open_zigzag(std::uint64_t top) {
  if (!compact_sums_ || support::general_road_only() ||
      nodes_.size() >= (std::size_t{1} << kKindShift))
    return std::nullopt;
  const std::optional<TreeAddition> add = tree_addition(nodes_[top]);
  if (!add) return std::nullopt;
  bool term_first = true;
  if (!zigzag_sides(*add, term_first)) {
    term_first = false;
    if (!zigzag_sides(*add, term_first)) return std::nullopt;
  }
  const auto term_of = [](const TreeAddition& a, bool first) { return first ? a.lhs : a.rhs; };
  const auto below_of = [](const TreeAddition& a, bool first) { return first ? a.rhs : a.lhs; };
  const std::optional<TreeAddition> next = zigzag_level(below_of(*add, term_first), !term_first);
  if (!next || !read_term_at(term_of(*next, !term_first)) ||
      !read_term_at(term_of(*add, term_first)) ||
      !support::fast_road(support::FastRoad::kChainsRead) ||
      !take_term_parts(term_of(*add, term_first)))
    return std::nullopt;
  const auto kept_op = [](const TreeAddition& a, bool first) {
    return static_cast<std::uint8_t>(a.op | (first ? kTermFirst : 0));
  };
  push_right_term(term_nodes_.term, term_of(*add, term_first), kept_op(*add, term_first));
  Spine spine{spine_ids_.size(), values_.size(), spine_terms_.size()};
  spine.zigzag = true;
  std::uint64_t id = top;
  std::uint64_t base = below_of(*add, term_first);
  while (true) {
    countdown_.tick();
    state_[id] = State::Open;
    spine_ids_.push_back(spine_entry(id, SpineKind::RightAddition));
    term_first = !term_first;
    const std::optional<TreeAddition> level = zigzag_level(base, term_first);
    // A term that is not read in place (or not at once) leaves its level to a frame.
    if (!level || !take_term_parts(term_of(*level, term_first))) break;
    push_right_term(term_nodes_.term, term_of(*level, term_first), kept_op(*level, term_first));
    id = base;
    base = below_of(*level, term_first);
  }
  if (values_.size() >= UINT32_MAX)
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  spines_.push_back(spine);
  frames_.push_back(Frame::of(top, 0, kSpineFrame, 0, static_cast<std::uint32_t>(values_.size())));
  // The base nests: the frame of the level above decodes it as a child of no chain's.
  return visit_child(base, 0, /*spine_base=*/true);
}

bool ExprDecoder::climb_zigzag(const Spine& spine) {
  std::shared_ptr<ast::TermSumNode<LatexPhase>> sum;
  ScopeNeeds base_needs;  // the levels add none
  std::uint32_t depth = 0;
  for (std::size_t level = spine_ids_.size() - spine.first_id; level-- > 0;) {
    countdown_.tick();
    release_climbed(spine, level);
    const std::uint64_t id = entry_id(spine_ids_[spine.first_id + level]);
    // The level's node is not read again: its term, side and operator were kept with the term.
    const RightTerm term = pop_right_term();
    const bool top = level == 0;
    const bool term_first = (term.op & kTermFirst) != 0;
    const auto op = static_cast<ast::BinaryNumericOp>((term.op & ~kTermFirst) - 1);
    if (sum != nullptr && !ast::grows_tree_with_plain_term(op, *sum, term_first)) {
      // Given back to a frame's build, the value below made from the tree.
      push_grown_sum(spine, level, depth, std::move(sum), base_needs);
    }
    if (sum == nullptr) {
      // Built as its frame builds it: the value below and the term read in place, in their
      // order.
      Cell below = std::move(values_.back());
      const std::uint64_t below_id = value_ids_.back();
      values_.pop_back();
      value_ids_.pop_back();
      const std::size_t first_value = values_.size();
      if (!term_first) {
        values_.push_back(std::move(below));
        value_ids_.push_back(below_id);
      }
      read_terms_.push_back(ReadTerm{term.term, term.id, depth_[term.id],
                                     static_cast<std::uint8_t>(term.op & ~kTermFirst)});
      values_.push_back(nullptr);
      value_ids_.push_back(kReadTerm);
      if (term_first) {
        values_.push_back(std::move(below));
        value_ids_.push_back(below_id);
      }
      if (const bool built = finish_level(spine, id, first_value, top); top || !built) return built;
      const auto* tree = values_.back()->inner.get_if<LatexExpr::TermSum>();
      if (tree != nullptr && tree->ext.is_empty() && tree->sum->form == ast::TermSumForm::Tree) {
        // Windows of its own, which it moves as it grows at either end.
        sum = std::make_shared<ast::TermSumNode<LatexPhase>>(*tree->sum);
        sum->records = std::make_shared<ast::TermRecords>(*sum->records);
        sum->steps = std::make_shared<ast::TermSteps>(*sum->steps);
        base_needs = needs_of(id);
        depth = depth_[id];
        values_.pop_back();
        value_ids_.pop_back();
      }
      continue;
    }
    ast::grow_tree_with_plain_term(*sum, op, term.term, term_first,
                                   [&] { return LRef::adopt(materialize(term.id)); });
    // As grown_sum_depth counts it: the tree below adds no level, the term one.
    depth = std::max(depth, depth_[term.id] + 1);
    if (const std::optional<bool> ended = grown_level(spine, id, top, depth, sum, base_needs))
      return *ended;
  }
  support::throw_internal_error("a spine ended below its top");
}

// A sum over a list literal of terms (`sum([c[i] * x[i] for i ...])`) read from the node list
// straight into one compact list sum: each element's nodes are read in place as a term, as a
// chain's are, with no cell for the element, its parts or the list. The general walk would decode
// every element into cells and have ast::list_term_sum read them back into the same records.
// (Kept in this file: a file of its own moved the unity batches and slowed the node readers.)

// The elements of the list (in list_elements_, its id in list_id_) when `fold` (opening) is a sum
// without LaTeX settings of that list alone, the list its only parent's, not met yet, without
// settings and long enough to make a list sum; false otherwise.
bool ExprDecoder::list_sum_elements(std::uint64_t fold) {
  list_elements_.clear();
  const ExprNodeMsg& node = nodes_[fold];
  if (node.kind != NodeKind::NumericFold || !node.latex.has_value() || !node.latex->empty() ||
      node.op - 1 != static_cast<std::int32_t>(ast::OverloadedFoldOp::Sum))
    return false;
  std::size_t children = 0;
  std::optional<std::uint64_t> operand;
  visit_child_slots(node, [&](SlotKind, std::optional<std::uint64_t> id, std::int8_t) {
    ++children;
    operand = id;
  });
  if (children != 1 || !operand) return false;
  const std::uint64_t list = *operand;
  if (list >= nodes_.size() || list == fold || state_[list] != State::Unvisited ||
      uses_left_[list] != 1)
    return false;
  const ExprNodeMsg& elements = nodes_[list];  // `node` is no longer read from here on
  if (elements.kind != NodeKind::List || !elements.latex.has_value() || !elements.latex->empty())
    return false;
  bool plain_entries = true;
  visit_child_slots(elements, [&](SlotKind kind, std::optional<std::uint64_t> id, std::int8_t) {
    if (kind != SlotKind::Element || !id) plain_entries = false;
    list_elements_.push_back(id.value_or(0));
  });
  if (!plain_entries || list_elements_.size() < ast::kMinTermSumLength) return false;
  list_id_ = list;
  return true;
}

std::optional<bool> ExprDecoder::open_list_sum(std::uint64_t fold) {
  if (!compact_sums_ || support::general_road_only()) return std::nullopt;
  if (!list_sum_elements(fold)) {
    list_elements_.clear();
    return std::nullopt;
  }
  // Every element a term, nothing changed yet; the cells the general walk would make (counted
  // once per element, so at least as many) within the limit.
  std::uint64_t cells = 2;  // the list and the fold
  for (const std::uint64_t element : list_elements_) {
    countdown_.tick();
    if (element >= nodes_.size() || state_[element] == State::Open || !read_term_at(element)) {
      list_elements_.clear();
      return std::nullopt;
    }
    for (const TermNodePart& part : term_nodes_.parts)
      cells += state_[part.id] == State::Unvisited ? 1 : 0;
  }
  if (made_ + cells > limits_.max_nodes || !support::fast_road(support::FastRoad::kChainsRead)) {
    list_elements_.clear();
    return std::nullopt;
  }

  auto sum = std::make_shared<ast::TermSumNode<LatexPhase>>();
  sum->form = ast::TermSumForm::List;
  sum->records = std::make_shared<ast::TermRecords>();
  const auto no_op = ast::located(ast::BinaryNumericOp::Add);
  const std::vector<ast::TermWrap> no_wraps;
  std::uint32_t depth = 0;
  for (const std::uint64_t element : list_elements_) {
    countdown_.tick();
    // Read as above: only the limit could refuse it, and it was checked for every element.
    if (!take_term_parts(element))
      support::throw_internal_error("a list element read as a term is no longer one");
    const ast::PlainTerm& term = term_nodes_.term;
    ast::TermValues values = term.values;
    values.template_id = ast::plain_template_for(*sum->records, term, no_op, no_wraps,
                                                 [&] { return LRef::adopt(materialize(element)); });
    sum->records->append(values);
    sum->count += 1;
    sum->index_count += term.shape.index_count;
    depth = std::max(depth, depth_[element]);
  }
  sum->list_ext = ast::LaTeXMetadata{};
  list_elements_.clear();
  list_elements_.shrink_to_fit();

  // The list, finished as its only parent takes it, and the fold.
  ++made_;
  depth_[list_id_] = depth + 1;
  state_[list_id_] = State::Done;
  uses_left_[list_id_] = 0;
  depth_[fold] = depth + 2;
  return settle(fold, LatexExpr::TermSum{std::move(sum), {}});
}

}  // namespace bq::protobuf::decoding
