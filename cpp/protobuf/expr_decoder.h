// The walk that reads one node list back into an expression (decode_expr), shared by the files
// that hold its roads: decode_expression.cpp (the general walk and chains written in a loop) and
// decode_tree.cpp (sums of terms in any grouping, and over lists). Included by those files only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/term_sum_builder.h"
#include "ast/term_sum_reader.h"
#include "ast/term_tree.h"
#include "protobuf/decode_expression.h"
#include "protobuf/message_codec.h"
#include "protobuf/node_children.h"
#include "protobuf/term_nodes.h"
#include "support/chunked_log.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::protobuf::decoding {

using ast::LatexExpr;
using ast::LatexPhase;
using Cell = std::shared_ptr<const ast::Located<LatexExpr>>;
using LRef = ast::ExprRef<ast::LatexPhase>;

// For the bound variables that a subtree leaves unbound: per binder distance (0 = the
// innermost enclosing lambda) the largest position used, ascending by distance.
using ScopeNeeds = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Kept tight: a chain of millions of additions opens a node, and plans its children, per level.
struct Slot {
  std::uint64_t value = 0;
  SlotKind kind;
  bool present = false;
  std::int8_t ref = -1;  // the reference slot that holds it (-1: a list entry)
  // The right operand of an addition or subtraction without LaTeX settings, whose operator
  // (BinaryNumericKind) it keeps: a term there may be read straight into a compact chain's
  // record. 0 elsewhere.
  std::uint8_t chain_op = 0;

  std::optional<std::uint64_t> id() const {
    return present ? std::optional<std::uint64_t>(value) : std::nullopt;
  }
};

// A slot as the open frames hold it, in 8 bytes: a chain of millions of additions holds two per
// level open at once. A child id that does not fit is read again from its parent when met.
struct OpenSlot {
  static constexpr std::uint32_t kWide = UINT32_MAX;
  std::uint32_t value;
  SlotKind kind;
  bool present;
  std::int8_t ref;
  std::uint8_t chain_op;

  static OpenSlot of(const Slot& slot) {
    const std::uint32_t value = slot.value < kWide ? static_cast<std::uint32_t>(slot.value) : kWide;
    return OpenSlot{value, slot.kind, slot.present, slot.ref, slot.chain_op};
  }
};
static_assert(sizeof(OpenSlot) == 8);

// The nodes of a list, as records or read again from what the reader kept of them (a list read
// in place: a record of 12 bytes, or the node's bytes). A node read so lasts until the next
// other node is read: the decoder looks at one or two at a time, often at the same one again
// (whether a tree's operand is an addition, then its term; a node opened, its child looked at,
// then the node planned), which is not read again.
class NodeSource {
 public:
  explicit NodeSource(const ExprMsg& expr)
      : records_(expr.expr_nodes),
        bytes_(expr.node_bytes),
        size_(expr.node_bytes.empty() ? records_.size() : bytes_.size()) {}
  std::size_t size() const { return size_; }
  const ExprNodeMsg& operator[](std::uint64_t id) {
    if (bytes_.empty()) return records_[id];
    if (id == read_id_[newest_]) return read_[newest_];
    if (id == read_id_[1 - newest_]) {
      newest_ = 1 - newest_;
      return read_[newest_];
    }
    // Into the slot read longer ago.
    newest_ = 1 - newest_;
    read_id_[newest_] = UINT64_MAX;
    read_[newest_].clear();
    read_node_in_place(bytes_[id], read_[newest_]);
    read_id_[newest_] = id;
    return read_[newest_];
  }
  // The kind and `op` of node `id`: a kept record's straight from its 12 bytes, without reading
  // the node (the node read last stays so).
  std::pair<NodeKind, std::int32_t> kind_and_op(std::uint64_t id) {
    if (!bytes_.empty() && !bytes_[id].as_bytes()) {
      const KeptNode& kept = bytes_[id];
      // A number literal keeps its number type there, and has no `op`.
      return {static_cast<NodeKind>(kept.kind),
              kept.literal == LiteralCase::Number ? 0 : kept.op()};
    }
    const ExprNodeMsg& node = (*this)[id];
    return {node.kind, node.op};
  }
  // The fields the term reader reads of node `id`, valid until the next node is read: a kept
  // record's straight from its 12 bytes.
  const TermNodeFields& term_fields(std::uint64_t id) {
    if (bytes_.empty() || !fields_.read(bytes_[id])) fields_.read((*this)[id]);
    return fields_;
  }

 private:
  const std::vector<ExprNodeMsg>& records_;
  const std::vector<KeptNode>& bytes_;
  std::size_t size_;
  // The last two nodes read (a node opened, then a child it looks at, then the node again).
  std::array<ExprNodeMsg, 2> read_;
  std::array<std::uint64_t, 2> read_id_{UINT64_MAX, UINT64_MAX};  // the nodes in read_
  std::size_t newest_ = 0;                                        // the slot read last
  TermNodeFields fields_;
};

// The cells of finished nodes that parents are still to take, or that the result keeps. Most
// nodes have one parent, which takes the cell as the node is finished: such a cell is handed
// over without being kept, and only the others take room here (a node holds the position of its
// cell, 0 for none), as a chain of millions of additions would otherwise hold an empty cell per
// node at its peak. A long list finds those positions in a table by id, which holds only the
// nodes kept: a position for every node would take 4 bytes a node, as much as a third of the
// bytes a written chain reads from. It moves them to one per node once the kept are so many
// that the table would be as large.
class CellTable {
 public:
  // Over `at` and `kept`, room a walk is lent: emptied, then sized for `nodes`.
  CellTable(std::vector<std::uint32_t>& at, std::vector<Cell>& kept, std::size_t nodes)
      : at_(at), kept_(kept), nodes_(nodes), by_node_(nodes < kByNodeBelow) {
    at_.assign(by_node_ ? nodes : 0, 0);
    kept_.clear();
  }

  // The cell kept for `id`; null when there is none.
  const Cell& get(std::uint64_t id) const {
    static const Cell kNone;
    const std::uint32_t at = position(id);
    return at == 0 ? kNone : kept_[at - 1];
  }
  // Keeps `cell` for `id`; the kept cell, valid until the next put.
  const Cell& put(std::uint64_t id, Cell cell) {
    std::uint32_t at = position(id);
    if (at == 0) {
      support::check_invariant(kept_.size() < UINT32_MAX, "decoded cell table overflow");
      kept_.push_back(std::move(cell));
      at = static_cast<std::uint32_t>(kept_.size());
      place(id, at);
    } else {
      kept_[at - 1] = std::move(cell);
    }
    return kept_[at - 1];
  }
  // The cell kept for `id`, no longer kept.
  Cell take(std::uint64_t id) {
    const std::uint32_t at = position(id);
    return at == 0 ? nullptr : std::move(kept_[at - 1]);
  }
  void reset(std::uint64_t id) {
    const std::uint32_t at = position(id);
    if (at != 0) kept_[at - 1].reset();
  }

 private:
  // Lists this short are walked in the thread's room, whose positions by node are kept sized.
  static constexpr std::size_t kByNodeBelow = 4096;
  struct Slot {
    std::uint64_t id_plus_one = 0;  // 0: empty
    std::uint32_t at = 0;
  };

  std::uint32_t position(std::uint64_t id) const {
    if (by_node_) return at_[id];
    // A node shared by many parents (a sum's variable) is mostly looked for again at once.
    if (id != last_id_) {
      last_at_ = position_in_table(id);
      last_id_ = id;
    }
    return last_at_;
  }
  void place(std::uint64_t id, std::uint32_t at) {
    if (id == last_id_) last_at_ = at;
    if (by_node_)
      at_[id] = at;
    else
      place_in_table(id, at);
  }
  std::size_t first_slot(std::uint64_t id) const {
    return static_cast<std::size_t>((id * 0x9e3779b97f4a7c15ULL) >> 32) & (slots_.size() - 1);
  }
  std::uint32_t position_in_table(std::uint64_t id) const;
  void place_in_table(std::uint64_t id, std::uint32_t at);
  void insert_slot(std::uint64_t id, std::uint32_t at);

  std::vector<std::uint32_t>& at_;
  std::vector<Cell>& kept_;
  std::size_t nodes_;
  bool by_node_;
  std::vector<Slot> slots_;  // a power of two, at most half full; empty until the first put
  mutable std::uint64_t last_id_ = UINT64_MAX;  // the node looked for last, and its position
  mutable std::uint32_t last_at_ = 0;
};

class ExprDecoder {
 public:
  ExprDecoder(const ExprMsg& expr, const DecodeLimits& limits)
      : room_(expr.node_bytes.empty() ? expr.expr_nodes.size() : expr.node_bytes.size()),
        nodes_(expr),
        cells_(room_->cell_at, room_->kept_cells, nodes_.size()),
        limits_(limits),
        uses_left_(child_use_counts(expr, nodes_)),
        compact_sums_(ast::compact_sums_enabled()) {
    state_.assign(nodes_.size(), State::Unvisited);
    depth_.assign(nodes_.size(), 0);
    has_needs_.assign(nodes_.size(), false);
  }

  Decoded<LRef> run(std::uint64_t root);

 private:
  // Skipped: finished and counted, but read as a term's part into a record, without its cell
  // (made from the node if another parent takes it).
  enum class State : std::uint8_t { Unvisited, Open, Done, Skipped };
  // The value id of a term read into a record, in place of its node's.
  static constexpr std::uint64_t kReadTerm = UINT64_MAX;
  struct ReadTerm {
    ast::PlainTerm term;
    std::uint64_t id;
    std::uint32_t depth;
    std::uint8_t op;  // the addition's BinaryNumericKind
  };

  // The node's LaTeX settings are read again when it closes, as a frame per level of a long
  // chain is open at once.
  struct Frame {
    // 32 bits each, as a chain of millions of additions has a frame per level open at once
    // (and a node list of 2^32 children is far beyond what a message holds): 24 bytes a frame.
    std::uint32_t id_low;      // the node's id: its low 32 bits, and its high ones below
    std::uint32_t first_slot;  // into slots_
    std::uint32_t slot_count;
    std::uint32_t next = 0;
    std::uint32_t first_value;  // into values_: the decoded children so far
    std::uint16_t id_high = 0;
    bool right_first = false;  // two operands decoded right first
    // A factor taken last that had not been met (FactorLast::Fresh): its cell was counted when
    // the frame opened, where the general walk makes it.
    bool factor_counted = false;

    static Frame of(std::uint64_t id, std::uint32_t first_slot, std::uint32_t slot_count,
                    std::uint32_t next, std::uint32_t first_value, bool right_first = false,
                    bool factor_counted = false) {
      return Frame{
          static_cast<std::uint32_t>(id),       first_slot,  slot_count,    next, first_value,
          static_cast<std::uint16_t>(id >> 32), right_first, factor_counted};
    }
    std::uint64_t id() const { return std::uint64_t{id_low} | std::uint64_t{id_high} << 32; }
  };
  static_assert(sizeof(Frame) == 24);

  std::unexpected<DecodeError> fail(DecodeError error) { return std::unexpected(std::move(error)); }
  bool stop(DecodeError error);
  // The refusal of the node `id`, deeper than the later passes walk.
  static DecodeError too_deep(std::uint64_t id) {
    return expression_too_deep(id, ast::kDeepLevels);
  }
  static std::vector<ChildUses> child_use_counts(const ExprMsg& expr, NodeSource& nodes);
  const ScopeNeeds& needs_of(std::uint64_t id) const;
  void set_needs(std::uint64_t id, ScopeNeeds needs);
  Cell take_cell(std::uint64_t id);
  Cell hand_over(std::uint64_t id, Cell cell);
  template <class Slots>
  static void plan_children(const ExprNodeMsg& node, Slots& out);
  static bool additive_op(std::int32_t op);
  bool open(std::uint64_t id);

  bool push_frame(std::uint64_t id, std::size_t first_slot, std::size_t first_value,
                  std::uint32_t next);
  bool takes_right_operand_first(std::span<Slot> slots);
  enum class FactorLast : std::uint8_t { No, Kept, Fresh };
  FactorLast factor_taken_last(std::span<const Slot> slots);
  bool reads_without_failing(std::uint64_t literal);
  bool nests(std::uint64_t id);

  bool open_named_leaf(std::uint64_t id, const ExprNodeMsg& node, ast::LaTeXMetadata ext);
  bool finish_leaf(std::uint64_t id, LatexExpr expr);
  bool settle(std::uint64_t id, LatexExpr expr);
  bool step();

  // What a parent's step does with a child: its value on the value stacks (a node finished, or
  // a term read in place), a failure, or a node to open (its value comes once it closes; a leaf
  // closes as it opens).
  enum class Taken : std::uint8_t { Value, Failed, Open };
  Taken take_child(std::uint64_t child, std::uint8_t chain_op);
  // A spine's base that is to be opened is left for run()'s loop to open (spine_base_).
  bool visit_child(std::uint64_t child, std::uint8_t chain_op, bool spine_base = false);
  std::uint64_t wide_child(std::uint64_t id, std::size_t k);
  bool read_term_in_place(std::uint64_t root, std::uint8_t op);
  bool read_term_at(std::uint64_t root);
  std::optional<support::Symbol> plain_name_of(std::uint64_t id);
  bool take_term_parts(std::uint64_t root);
  std::uint32_t finish_term_part(std::size_t part);
  Cell materialize(std::uint64_t id);
  bool check_tensor_fold(Frame& frame);
  bool close();
  bool finish(const Frame& frame);

  void compact_chain_depth(std::uint64_t id, const LatexExpr& expr, const Cell& left,
                           std::uint64_t lhs_id, std::uint32_t term_depth);
  // An operand of an addition as its depth is counted: its cell (null: a term read in place)
  // and depth.
  struct SumOperand {
    const Cell& cell;
    std::uint32_t depth;
  };
  void grown_sum_depth(std::uint64_t id, const LatexExpr& expr, SumOperand lhs, SumOperand rhs);

  // A chain written in a loop (`e = e + t`, `e = -(e + t)`, `e = (e + t) * c`, ...) is a spine of
  // additions and wraps, each level the only parent of the one below. The spine is walked down in
  // a loop, with no frame per level (each level's checks and children in the order the frames
  // would take them), its base decoded as any node, then walked up: the first levels are built as
  // their frames would build them, until they make a compact chain on the left; from there each
  // addition of a term read in place appends its record to one sum node and each wrap joins the
  // wraps the next record keeps, no cell made per level. Anything else on the way up (a term that
  // is not read in place, a wrap the chain does not keep) gives the levels left back to frames,
  // made as the general walk would have them, with the value below them built from the sum.
  enum class SpineKind : std::uint8_t {
    Addition,
    Negation,
    TimesConstant,
    ConstantTimes,
    OverConstant,
    // An addition of a term on its left to the spine on its right (`e = t + e`).
    RightAddition,
  };
  struct SpineStep {
    SpineKind kind;
    std::uint8_t op;      // an addition's BinaryNumericKind
    std::uint64_t spine;  // the child the spine goes on in
    std::uint64_t other;  // the term or the literal
  };
  // The spines being read: their levels from the top down in spine_ids_ from `first_id`, the
  // literals their `c * (...)` levels took on the way down on the value stacks from
  // `first_literal`. The last one's frame is the innermost spine frame.
  struct Spine {
    std::size_t first_id;
    std::size_t first_literal;
    std::size_t first_term;  // into spine_terms_
    bool right = false;      // a chain on the right: its levels are RightAddition ones
    bool zigzag = false;     // terms added on either side in turn (open_zigzag)
  };
  static constexpr std::uint32_t kSpineFrame = UINT32_MAX;  // a frame's slot count

  std::optional<SpineStep> spine_step(std::uint64_t id);
  bool turns_right(const SpineStep& step);
  bool number_literal(std::uint64_t id);
  std::optional<SpineStep> spine_level(std::uint64_t id);

  // A level as spine_ids_ keeps it: its node's id, below 2^29, and its kind above.
  static constexpr unsigned kKindShift = 29;
  static std::uint32_t spine_entry(std::uint64_t id, SpineKind kind);
  static std::uint64_t entry_id(std::uint32_t entry);
  static SpineKind entry_kind(std::uint32_t entry);
  // Whether a level of `kind` takes its step's term or literal on the way up: an addition, or a
  // product or quotient by a literal on its right (a `c * (...)` level has taken its literal on
  // the way down, a negation takes none).
  static bool takes_other(SpineKind kind);
  // Keeps the term or literal and operator of a level that takes one (spine_terms_).
  void keep_spine_term(const SpineStep& step);
  // Drops the entries of the innermost spine's levels below `level` + 1, climbed already.
  void release_climbed(const Spine& spine, std::size_t level);
  static constexpr std::size_t kReleasedLevels = 4096;
  // The step of the lowest level of the innermost spine not yet climbed, whose entry is `entry`,
  // as the way up takes it (its `spine` not kept), without reading its node again.
  SpineStep climbed_step(std::uint32_t entry);
  std::optional<bool> open_spine(std::uint64_t top);
  bool climb();
  std::optional<SpineStep> right_level(std::uint64_t id);

  std::optional<bool> open_right_spine(std::uint64_t top, std::uint8_t op, std::uint64_t term,
                                       std::uint64_t below);

  // A term of a spine on the right as the way up takes it: read in place at the level of operator
  // `op` (its BinaryNumericKind), its root the node `id`.
  struct RightTerm {
    ast::PlainTerm term;
    std::uint64_t id;
    std::uint8_t op;
  };
  void push_right_term(const ast::PlainTerm& term, std::uint64_t id, std::uint8_t op);
  RightTerm pop_right_term();
  bool climb_right(const Spine& spine);
  bool finish_level(const Spine& spine, std::uint64_t id, std::size_t first_value, bool top);
  void push_grown_sum(const Spine& spine, std::size_t level, std::uint32_t depth,
                      std::shared_ptr<ast::TermSumNode<LatexPhase>> sum,
                      const ScopeNeeds& base_needs);
  std::optional<bool> grown_level(const Spine& spine, std::uint64_t id, bool top,
                                  std::uint32_t depth,
                                  std::shared_ptr<ast::TermSumNode<LatexPhase>>& sum,
                                  const ScopeNeeds& base_needs);
  void end_spine(const Spine& spine);
  bool give_back(std::size_t level, Cell below, std::uint64_t below_id);
  static ast::WrapForm wrap_form(SpineKind kind);

  // A sum over a list literal of terms, read into one list sum (decode_tree.cpp): nothing
  // (and nothing done) when the fold is not one.
  bool list_sum_elements(std::uint64_t fold);
  std::optional<bool> open_list_sum(std::uint64_t fold);

  // Sums of terms in any grouping (decode_tree.cpp).
  static constexpr std::size_t kTreeLevels = 128;
  // Additions down one side, each adding a term on the other, that chain_with_term may make a
  // chain of (it takes kMinTermSumLength of them).
  static constexpr std::uint32_t kTreeRun = ast::kMinTermSumLength - 1;

  struct TreeAddition {
    std::uint64_t lhs;
    std::uint64_t rhs;
    std::uint8_t op;  // BinaryNumericKind
  };
  // An addition the first walk met as an operand, as the second meets it again: its operands
  // and kind. 32 bits an id, as open_tree reads only lists that small. A term operand keeps only
  // its bit among the operands' (tree_child_levels_): a tree holds a term per addition or so.
  struct TreeChild {
    std::uint32_t lhs;
    std::uint32_t rhs;
    std::uint8_t op;
  };
  // What the first walk knows of an operand it has read: a hash of what it writes, and its runs
  // of terms added on the right down its left side and on the left down its right side.
  using TreeKind = ast::PlainTreeKind;  // Other: a node of its own
  struct TreeSummary {
    std::uint64_t hash = 0;
    std::uint32_t run = 0;
    std::uint32_t right_run = 0;
    bool term = false;
    TreeKind kind = TreeKind::Written;  // what the second walk makes of it
    std::size_t terms = 1;
  };
  struct TreeLevel {
    std::uint64_t id;
    TreeAddition add;
    std::uint8_t next = 0;  // the operands taken
    TreeSummary left{};     // the first walk's summary of the left operand
  };
  // A level's value on the second walk: additions of terms kept as their steps (tree_steps_ from
  // `first_step` on), a compact tree, or a node of its own.
  struct TreeValue {
    TreeKind kind;
    std::size_t terms;
    std::size_t first_step;
    std::shared_ptr<ast::TermSumNode<LatexPhase>> tree;
    Cell node;
    std::uint32_t depth;
  };

  static std::optional<TreeAddition> tree_addition(const ExprNodeMsg& node);
  // Terms added on the left and on the right in turn (`e = t + e`, then `e = e + t`): a spine
  // whose levels keep their terms packed as a chain on the right does, each marked with its side
  // (kTermFirst in its operator), grown as one compact tree on the way up.
  static constexpr std::uint8_t kTermFirst = 0x80;
  bool zigzag_sides(const TreeAddition& add, bool term_first);
  std::optional<TreeAddition> zigzag_level(std::uint64_t id, bool term_first);
  std::optional<bool> open_zigzag(std::uint64_t top);
  bool climb_zigzag(const Spine& spine);
  std::optional<TreeAddition> tree_level(std::uint64_t id, std::uint64_t top);
  std::optional<bool> open_tree(std::uint64_t top, const ExprNodeMsg& node);
  static std::uint64_t mix_hash(std::uint64_t seed, std::uint64_t value);
  static std::uint64_t term_hash(const ast::PlainTerm& term);
  void mark_whole_tree(std::uint64_t id);
  void keep_tree_term(const TermNodes& nodes, std::uint64_t id);
  std::uint64_t next_tree_word();
  void take_tree_term_parts(const ast::TermShape& shape, std::size_t count, std::uint64_t root);
  void take_tree_term(std::uint64_t id);
  std::optional<TreeAddition> first_tree_child(std::uint64_t child, std::uint64_t top);
  std::optional<TreeAddition> next_tree_child();
  void clear_tree_children();

  bool whole_tree(std::uint64_t id) const { return !whole_trees_.empty() && whole_trees_[id]; }

  void count_template(const ast::PlainTerm& term);
  bool refuse_tree();
  bool tree_checks(std::uint64_t top, const TreeAddition& top_add);
  bool read_tree(std::uint64_t top, const TreeAddition& top_add);
  void write_whole_tree(std::uint64_t root, const TreeAddition& root_add, std::uint64_t top);
  // An operand of a whole tree as written: what the general walk makes of it, and its depth.
  struct TreeOperand {
    TreeKind kind = TreeKind::Written;
    std::size_t terms = 0;
    std::uint32_t depth = 0;
  };
  static TreeOperand joined_operands(const TreeOperand& left, const TreeOperand& right);
  static std::uint32_t grown_depth(TreeKind kind, std::uint32_t depth);
  void join_tree_operands(std::uint8_t kind);
  Cell value_cell(const TreeValue& value);
  static Cell cell_of(LatexExpr expr);
  static LatexExpr sum_expr(std::shared_ptr<ast::TermSumNode<LatexPhase>> sum,
                            const std::vector<ast::TermWrap>& wraps);

  static LRef child_ref(const Cell& cell) { return LRef::adopt(cell); }
  static std::optional<LRef> optional_ref(const Cell& cell);
  static std::vector<LRef> refs_of(std::span<const Cell> cells, std::size_t begin, std::size_t end);

  Decoded<LatexExpr> build(const ExprNodeMsg& node, ast::LaTeXMetadata ext, std::span<const Cell> c,
                           ScopeNeeds& needs);

  LatexExpr add_read_term(const Cell& left, ast::LaTeXMetadata ext);
  LatexExpr read_term_added_to(const Cell& right);
  std::optional<LatexExpr> tree_with_read_term(ast::BinaryNumericOp op, const ReadTerm& read,
                                               const LRef& other, bool term_first);
  std::shared_ptr<ast::TermSumNode<LatexPhase>> wrapped_tree(const LRef& other, bool at_back);
  Decoded<std::pair<ast::PatternRef<LatexPhase>, std::uint64_t>> lambda_pattern(const Cell& root);

  // The stacks and tables a walk grows, kept on each thread from one short list to the next: a
  // problem's rows are thousands of lists of a few nodes each, and a deque allocates as it is
  // made. A walk of a long list, or one started inside another, works in a room of its own.
  struct Room {
    std::deque<std::uint64_t> right_terms;
    std::deque<std::uint64_t> tree_terms;
    std::deque<TreeChild> tree_children;
    std::vector<bool> tree_child_levels;
    std::deque<Frame> frames;
    std::deque<OpenSlot> slots;
    std::vector<Slot> planned;
    std::vector<Cell> values;
    std::vector<std::uint64_t> value_ids;
    std::vector<State> state;
    std::vector<std::uint32_t> depth;
    std::vector<std::uint32_t> cell_at;
    std::vector<Cell> kept_cells;
    std::vector<bool> has_needs;
    bool in_use = false;

    void clear();
  };
  class HeldRoom {
   public:
    explicit HeldRoom(std::size_t nodes);
    ~HeldRoom();
    HeldRoom(const HeldRoom&) = delete;
    HeldRoom& operator=(const HeldRoom&) = delete;
    Room* operator->() const { return room_; }

   private:
    std::optional<Room> own_;
    Room* room_;
  };

  HeldRoom room_;
  NodeSource nodes_;
  std::vector<State>& state_ = room_->state;
  CellTable cells_;
  std::vector<std::uint32_t>& depth_ = room_->depth;
  DecodeLimits limits_;
  std::uint64_t made_ = 0;  // the cells made
  // The needs of each node: most have none, so a node holds a bit (whether it has any) and only
  // those that do are kept, by id (a list of millions of nodes holds a few words per node).
  std::vector<bool>& has_needs_ = room_->has_needs;
  std::unordered_map<std::uint64_t, ScopeNeeds> needs_held_;
  std::vector<ChildUses> uses_left_;  // by node: the parents yet to take its cell
  bool compact_sums_;
  TermNodes term_nodes_;                          // the last term read in place
  std::uint64_t plain_name_id_ = UINT64_MAX;      // the last free name read from its node
  std::uint64_t number_literal_id_ = UINT64_MAX;  // the last number literal met (number_literal)
  support::Symbol plain_name_;
  // The terms of the open spines on the right, each packed (push_right_term): in blocks that
  // never move, as a chain of millions of terms would hold the old and the new storage at once.
  std::deque<std::uint64_t>& right_terms_ = room_->right_terms;
  std::vector<ReadTerm> read_terms_;  // read in place, for the additions still open
  // The tree road's walks (open_tree): their levels, values and kept steps, and the levels that
  // are not taken as tops (sized at the first).
  std::vector<TreeLevel> tree_levels_;
  std::vector<TreeValue> tree_values_;
  std::vector<ast::PlainTreeStep> tree_steps_;
  std::vector<bool> tree_refused_;
  std::vector<bool> whole_trees_;  // roots of trees no level above takes in (mark_whole_tree)
  std::deque<std::uint64_t>& tree_terms_ = room_->tree_terms;    // the first walk's terms, kept
  std::deque<TreeChild>& tree_children_ = room_->tree_children;  // its operands that are levels
  // Whether each operand the first walk met is a level (else a term), in the order it met them,
  // and the next one the second walk takes.
  std::vector<bool>& tree_child_levels_ = room_->tree_child_levels;
  std::size_t next_tree_operand_ = 0;
  // The ways of writing terms the first walk has met (count_template), by a hash.
  std::vector<std::pair<std::uint64_t, ast::PlainTerm>> tree_templates_;
  std::vector<Spine> spines_;
  std::vector<std::uint64_t> list_elements_;  // the elements of the list open_list_sum reads
  std::uint64_t list_id_ = 0;
  // The levels of the spines (spine_entry), 4 bytes each, in chunks that go back as the levels
  // are climbed (release_climbed), while the sum they make grows.
  support::ChunkedLog<std::uint32_t> spine_ids_;
  // The terms or literals of the levels of the spines that take one (keep_spine_term), each with
  // its operator above its id: 4 bytes for each such level.
  std::vector<std::uint32_t> spine_terms_;
  support::InterruptCountdown countdown_;  // a message may hold millions of nodes
  // A chain of millions of additions has a frame and its slots per level open at once: held in
  // blocks that never move, they grow without a copy (which would hold both the old and the new
  // storage at the peak, and touch the new).
  std::deque<Frame>& frames_ = room_->frames;
  std::deque<OpenSlot>& slots_ = room_->slots;
  std::vector<Slot>& planned_ = room_->planned;  // the slots of the node being opened
  // Decoded children of the open frames (null: absent optional).
  std::vector<Cell>& values_ = room_->values;
  std::vector<std::uint64_t>& value_ids_ = room_->value_ids;
  std::optional<DecodeError> error_;
  bool ill_scoped_ = false;
  // The base of the spine opened last, when it is still to be opened: run()'s loop opens it
  // before the next step. Opened from inside the spine's opening, a base that is a spine itself
  // (chains turning from side to side, `e = e + t` and `e = t + e` in turn) would open the next
  // one a few frames deeper on the native stack, a turn at a time, however many turns the
  // expression has.
  static constexpr std::uint64_t kNoBase = UINT64_MAX;
  std::uint64_t spine_base_ = kNoBase;
};

}  // namespace bq::protobuf::decoding
