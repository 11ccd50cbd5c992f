// The node list is walked depth first with an explicit stack, each node's steps in the order
// the schema fixes (its LaTeX settings, its kind, then its children one at a time, checks
// between or after them), so the first failure is the one a recursive reader would meet. A
// node is decoded once and its cell shared by every parent; a node met again while it is
// still open closes a cycle. Depth and scope are summarised per node as it closes; the cells
// made are counted as they are made.
#include "protobuf/decode_expression.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/decoded_nodes.h"
#include "ast/deep_recursion.h"
#include "ast/term_sum_builder.h"
#include "ast/term_sum_reader.h"
#include "ast/term_tree.h"
#include "ast/printing/display.h"
#include "protobuf/message_codec.h"
#include "protobuf/node_children.h"
#include "protobuf/expr_decoder.h"
#include "protobuf/node_kinds.h"
#include "protobuf/term_nodes.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::protobuf {
namespace decoding {
namespace {

using LatexPattern = ast::Pattern<ast::LatexPhase>;

void merge_needs(ScopeNeeds& into, const ScopeNeeds& from) {
  if (from.empty()) return;
  if (into.empty()) {
    into = from;
    return;
  }
  ScopeNeeds merged;
  merged.reserve(into.size() + from.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < into.size() || j < from.size()) {
    if (j == from.size() || (i < into.size() && into[i].first < from[j].first)) {
      merged.push_back(into[i++]);
    } else if (i == into.size() || from[j].first < into[i].first) {
      merged.push_back(from[j++]);
    } else {
      merged.emplace_back(into[i].first, std::max(into[i].second, from[j].second));
      ++i;
      ++j;
    }
  }
  into = std::move(merged);
}

// What is left of a lambda body's needs outside the lambda; false when the body uses a
// position the pattern does not bind.
bool close_binder(ScopeNeeds& needs, std::uint64_t width) {
  bool ok = true;
  if (!needs.empty() && needs.front().first == 0) {
    ok = needs.front().second < width;
    needs.erase(needs.begin());
  }
  for (auto& need : needs) --need.first;
  return ok;
}

// The field path of a member's required reference in slot `ref`.
const char* required_path(NodeKind kind, std::int8_t ref) {
  if (kind == NodeKind::Range) return "Range.stop_id";
  const RefPaths paths = ref_paths(kind);
  return ref == 0 ? paths.first : paths.second;
}

// The largest valid value of a member's enumeration `kind`, with the message name its
// UnspecifiedVariant carries; 0 for members without one.
struct OpRange {
  std::int32_t last;
  const char* message;
};

OpRange op_range(NodeKind kind) {
  switch (kind) {
    case NodeKind::UnaryNumeric:
      return {ast::kUnaryNumericOpCount, "UnaryNumeric"};
    case NodeKind::UnaryLogical:
      return {1, "UnaryLogical"};
    case NodeKind::BinaryNumeric:
      return {ast::kBinaryNumericOpCount, "BinaryNumeric"};
    case NodeKind::BinaryLogical:
      return {ast::kBinaryLogicalOpCount, "BinaryLogical"};
    case NodeKind::Comparison:
      return {6, "Comparison"};
    case NodeKind::NumericFold:
    case NodeKind::TensorFold:
      return {4, "FoldKind"};
    case NodeKind::ArrayApplication:
      return {3, "ArrayApplication"};
    case NodeKind::ArrayOp:
      return {4, "ArrayOp"};
    case NodeKind::DictOp:
      return {3, "DictOp"};
    default:
      return {0, ""};
  }
}

bool op_in_range(const ExprNodeMsg& node) {
  const OpRange range = op_range(node.kind);
  return node.op >= 1 && node.op <= range.last;
}

// Comparison operators (==, !=, <=, >=, <, >) of ComparisonKind 1 to 6.
constexpr ast::ComparisonOp kComparisonOps[] = {ast::ComparisonOp::Eql, ast::ComparisonOp::Neq,
                                                ast::ComparisonOp::Lt,  ast::ComparisonOp::Gt,
                                                ast::ComparisonOp::Leq, ast::ComparisonOp::Geq};
static_assert(std::size(kComparisonOps) == ast::kComparisonOpCount,
              "every comparison operator is read from its ComparisonKind");

Decoded<ast::LaTeXMetadata> decode_latex(const ExprNodeMsg& node) {
  if (!node.latex.has_value()) return std::unexpected(missing_field("latex", "ExprNode"));
  const LatexMetadataMsg& latex = node.latex.value();
  if (latex.empty()) return ast::LaTeXMetadata{};
  ast::LaTeXMetadata::Fields fields;
  if (latex.custom_latex) {
    fields.custom_latex = ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{*latex.custom_latex}});
  }
  if (latex.set_style) {
    const std::int32_t kind = latex.set_style->kind;
    if (kind != 1 && kind != 2) {
      return std::unexpected(unspecified_variant("SetKind", "LatexMetadata.SetStyle"));
    }
    ast::SetStyle style;
    style.kind = kind == 1 ? ast::SetKind::General : ast::SetKind::Natural;
    if (latex.set_style->element) {
      style.element = ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{*latex.set_style->element}});
    }
    fields.set_style = std::move(style);
  }
  for (const std::int32_t style : latex.subscript_styles) {
    if (style < 1 || style > 4) {
      return std::unexpected(unspecified_variant("SubscriptStyle", "LatexMetadata"));
    }
    fields.subscript_styles.push_back(static_cast<ast::SubscriptStyle>(style - 1));
  }
  return ast::LaTeXMetadata(std::move(fields));
}

Decoded<LatexExpr> decode_literal(const ExprNodeMsg& node, ast::LaTeXMetadata ext) {
  using Value = ast::LiteralValue<LatexPhase>;
  switch (node.literal) {
    case LiteralCase::None:
      return std::unexpected(missing_field("Literal.lit", "ExprNode"));
    case LiteralCase::Number: {
      if (node.number_type == 1) {
        Value value =
            Value::Integer{ast::located(static_cast<std::int64_t>(node.number_value)), {}};
        return LatexExpr::Literal{ast::located(std::move(value)), std::move(ext)};
      }
      if (node.number_type != 2) {
        return std::unexpected(unspecified_variant("type", "Literal.Number"));
      }
      auto value = ast::build_float_literal_node(std::bit_cast<double>(node.number_value), {});
      if (!value) return std::unexpected(from_conversion_error(std::move(value.error())));
      return LatexExpr::Literal{ast::located(std::move(*value)), std::move(ext)};
    }
    case LiteralCase::String: {
      std::string text = node.text() ? *node.text() : std::string();
      return LatexExpr::Literal{
          ast::located(Value{Value::String{ast::located(std::move(text)), {}}}), std::move(ext)};
    }
    case LiteralCase::Bool:
      return LatexExpr::Literal{ast::located(Value{Value::Bool{ast::located(node.bool_value), {}}}),
                                std::move(ext)};
  }
  return std::unexpected(missing_field("Literal.lit", "ExprNode"));
}

}  // namespace

namespace {

// The lists whose walk takes the thread's room; a longer one costs far more than making its own.
constexpr std::size_t kRoomNodes = 4096;

template <class T>
void clear_keeping_short(std::vector<T>& v) {
  if (v.capacity() > kRoomNodes)
    std::vector<T>().swap(v);
  else
    v.clear();
}

}  // namespace

void ExprDecoder::Room::clear() {
  right_terms.clear();
  tree_terms.clear();
  tree_children.clear();
  clear_keeping_short(tree_child_levels);
  frames.clear();
  slots.clear();
  clear_keeping_short(planned);
  clear_keeping_short(values);
  clear_keeping_short(value_ids);
  clear_keeping_short(state);
  clear_keeping_short(depth);
  clear_keeping_short(cell_at);
  clear_keeping_short(kept_cells);
  if (has_needs.capacity() > kRoomNodes)
    std::vector<bool>().swap(has_needs);
  else
    has_needs.clear();
}

std::uint32_t CellTable::position_in_table(std::uint64_t id) const {
  if (slots_.empty()) return 0;
  for (std::size_t k = first_slot(id);; k = (k + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[k];
    if (slot.id_plus_one == id + 1) return slot.at;
    if (slot.id_plus_one == 0) return 0;
  }
}

void CellTable::place_in_table(std::uint64_t id, std::uint32_t at) {
  // A slot takes 16 bytes and the table stays at most half full: past an eighth of the nodes
  // kept, a position for every node takes less.
  if (kept_.size() > nodes_ / 8) {
    at_.assign(nodes_, 0);
    for (const Slot& slot : slots_)
      if (slot.id_plus_one != 0) at_[slot.id_plus_one - 1] = slot.at;
    std::vector<Slot>().swap(slots_);
    by_node_ = true;
    at_[id] = at;
    return;
  }
  if (2 * kept_.size() > slots_.size()) {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.id_plus_one != 0) insert_slot(slot.id_plus_one - 1, slot.at);
  }
  insert_slot(id, at);
}

void CellTable::insert_slot(std::uint64_t id, std::uint32_t at) {
  std::size_t k = first_slot(id);
  while (slots_[k].id_plus_one != 0) k = (k + 1) & (slots_.size() - 1);
  slots_[k] = Slot{id + 1, at};
}

ExprDecoder::HeldRoom::HeldRoom(std::size_t nodes) {
  thread_local Room kept;
  room_ = nodes >= kRoomNodes || kept.in_use ? &own_.emplace() : &kept;
  room_->in_use = true;
}

ExprDecoder::HeldRoom::~HeldRoom() {
  if (own_) return;
  // Empty for the next walk: the cells a stopped walk left are freed here.
  room_->clear();
  room_->in_use = false;
}

Decoded<LRef> ExprDecoder::run(std::uint64_t root) {
  if (root >= nodes_.size())
    return fail(DecodeError{DecodeError::InvalidExpressionReference{root}});
  // A frame keeps its node's id in 48 bits: far more nodes than any message holds.
  if (nodes_.size() >> 48 != 0)
    return fail(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  if (!open(root)) return std::unexpected(std::move(*error_));
  while (!frames_.empty()) {
    countdown_.tick();
    const std::uint64_t base = std::exchange(spine_base_, kNoBase);
    if (!(base == kNoBase ? step() : open(base))) return std::unexpected(std::move(*error_));
  }
  if (ill_scoped_ || !needs_of(root).empty()) {
    return std::unexpected(DecodeError{DecodeError::IllScopedExpression{}});
  }
  return LRef::adopt(cells_.get(root));
}

bool ExprDecoder::stop(DecodeError error) {
  error_ = std::move(error);
  return false;
}

// For each node, how many times the nodes of the list refer to it as a child (as
// plan_children reads them): once its parents have all taken its cell, the decoder lets it go,
// so that a chain of millions of additions is not held node by node until the end.
std::vector<ChildUses> ExprDecoder::child_use_counts(const ExprMsg& expr, NodeSource& nodes) {
  if (expr.child_uses.size() == nodes.size() && expr.child_uses_complete)
    return std::move(expr.child_uses);  // counted as the list was read
  std::vector<ChildUses> uses(nodes.size(), 0);
  support::InterruptCountdown countdown;
  for (std::size_t id = 0; id < nodes.size(); ++id) {
    countdown.tick();
    count_child_uses(nodes[id], uses);
  }
  return uses;
}

const ScopeNeeds& ExprDecoder::needs_of(std::uint64_t id) const {
  static const ScopeNeeds kNone;
  return has_needs_[id] ? needs_held_.find(id)->second : kNone;
}

void ExprDecoder::set_needs(std::uint64_t id, ScopeNeeds needs) {
  if (needs.empty()) return;  // each node's are set once, when it is finished
  needs_held_.insert_or_assign(id, std::move(needs));
  has_needs_[id] = true;
}

// A parent takes the cell of a finished child: the last use moves it out of the table.
Cell ExprDecoder::take_cell(std::uint64_t id) {
  ChildUses& left = uses_left_[id];
  if (left > 1 && left != kManyUses) {
    --left;
    return cells_.get(id);
  }
  if (left == 1) {
    left = 0;
    return cells_.take(id);
  }
  return cells_.get(id);  // more uses than counted cannot happen; kept all the same
}

// A parent takes the cell of a node just finished: kept only when others are to take it too.
Cell ExprDecoder::hand_over(std::uint64_t id, Cell cell) {
  if (uses_left_[id] == 1) {
    uses_left_[id] = 0;
    return cell;
  }
  cells_.put(id, std::move(cell));
  return take_cell(id);
}

// The children of a node that is not a leaf, in the order they are read, with the checks
// between them (a tensor fold's axes come before its operand).
template <class Slots>
void ExprDecoder::plan_children(const ExprNodeMsg& node, Slots& out) {
  visit_child_slots(node, [&](SlotKind kind, std::optional<std::uint64_t> id, std::int8_t ref) {
    out.push_back(Slot{id.value_or(0), kind, id.has_value(), ref});
  });
  if (node.kind == NodeKind::BinaryNumeric && additive_op(node.op) && node.latex.has_value() &&
      node.latex->empty())
    out.back().chain_op = static_cast<std::uint8_t>(node.op);
}

bool ExprDecoder::additive_op(std::int32_t op) {
  return op - 1 == static_cast<std::int32_t>(ast::BinaryNumericOp::Add) ||
         op - 1 == static_cast<std::int32_t>(ast::BinaryNumericOp::Sub);
}

// The node's checks before its children, and the plan of its children. A leaf is finished
// at once.
bool ExprDecoder::open(std::uint64_t id) {
  const ExprNodeMsg& node = nodes_[id];
  auto ext = decode_latex(node);
  if (!ext) return stop(std::move(ext.error()));
  if (node.kind == NodeKind::None) return stop(missing_field("kind", "ExprNode"));
  const std::size_t first_slot = slots_.size();
  switch (node.kind) {
    case NodeKind::Literal: {
      auto literal = decode_literal(node, std::move(*ext));
      if (!literal) return stop(std::move(literal.error()));
      return finish_leaf(id, std::move(*literal));
    }
    case NodeKind::FVar:
    case NodeKind::IterCategoryLabels:
    case NodeKind::CategoryLabelCount:
      return open_named_leaf(id, node, std::move(*ext));
    case NodeKind::BVar: {
      ast::BoundVar index{node.ref(0).value_or(0), node.ref(1).value_or(0)};
      set_needs(id, ScopeNeeds{{index.binder_index, index.var_offset}});
      return finish_leaf(id, LatexExpr::BVar{index, std::move(*ext)});
    }
    case NodeKind::TensorFold:
      if (!node.list(0).empty() && !node.list(1).empty()) {
        return stop(DecodeError{DecodeError::ConflictingAxesFields{}});
      }
      break;  // its kind is checked after its axes
    default:
      if (op_range(node.kind).last != 0 && !op_in_range(node)) {
        return stop(unspecified_variant("kind", op_range(node.kind).message));
      }
      break;
  }
  // Read before the roads below read other nodes (`node` lasts until then).
  const bool fold = node.kind == NodeKind::NumericFold;
  if (const std::optional<bool> tree = open_tree(id, node)) return *tree;
  if (const std::optional<bool> spine = open_spine(id)) return *spine;
  if (const std::optional<bool> zigzag = open_zigzag(id)) return *zigzag;
  if (fold) {
    if (const std::optional<bool> list = open_list_sum(id)) return *list;
  }
  return push_frame(id, first_slot, values_.size(), 0);
}

// The frame of an open node whose children's values start at `first_value`, `next` of its slots
// taken.
bool ExprDecoder::push_frame(std::uint64_t id, std::size_t first_slot, std::size_t first_value,
                             std::uint32_t next) {
  planned_.clear();
  const ExprNodeMsg& node = nodes_[id];
  const bool product = node.kind == NodeKind::BinaryNumeric &&
                       node.op - 1 == static_cast<std::int32_t>(ast::BinaryNumericOp::Mul);
  plan_children(node, planned_);
  const FactorLast factor_last =
      next == 0 && product ? factor_taken_last(planned_) : FactorLast::No;
  const bool fresh_factor = factor_last == FactorLast::Fresh;
  const bool right_first =
      next == 0 && (factor_last != FactorLast::No || takes_right_operand_first(planned_));
  if (right_first) std::swap(planned_[0], planned_[1]);
  // The factor's cell is counted where the general walk makes it, before the sum on the right:
  // a list past the limit fails at the same node, and with the same error, either way.
  if (fresh_factor && ++made_ > limits_.max_nodes) {
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  }
  for (const Slot& slot : planned_) slots_.push_back(OpenSlot::of(slot));
  if (slots_.size() > UINT32_MAX || values_.size() > UINT32_MAX) {  // a frame counts in 32 bits
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  }
  state_[id] = State::Open;
  frames_.push_back(Frame::of(id, static_cast<std::uint32_t>(first_slot),
                              static_cast<std::uint32_t>(slots_.size() - first_slot), next,
                              static_cast<std::uint32_t>(first_value), right_first, fresh_factor));
  return true;
}

// Whether an addition's operands (`slots`, as planned) are decoded right first: a term added
// on the left of a sum that nests further (`t + e`, as a loop adding on either side in turn
// writes it). Left first, each level's term would wait as cells for the whole sum below it to be
// decoded: a sum of n such levels holds n terms' cells at once. Right first, the term is decoded
// as its addition closes and taken at once (read in place when it is a term, as the term on the
// right of an addition is). Each cell is still made when its node is first met and shared while
// other parents are to take it, so the nodes built are the same either way.
// A sum scaled by a number literal (`(t - e) * c`, `c * (e + t)`, `(e + t) / c`) nests as the sum
// does: a loop that scales each level's sum so holds every level's term otherwise.
bool ExprDecoder::nests(std::uint64_t id) {
  const auto additive = [&](std::uint64_t node) {
    const auto [kind, op] = nodes_.kind_and_op(node);
    return (kind == NodeKind::BinaryNumeric && additive_op(op)) || kind == NodeKind::UnaryNumeric;
  };
  if (additive(id)) return true;
  const auto [kind, op] = nodes_.kind_and_op(id);
  const bool product = op - 1 == static_cast<std::int32_t>(ast::BinaryNumericOp::Mul);
  if (kind != NodeKind::BinaryNumeric ||
      (!product && op - 1 != static_cast<std::int32_t>(ast::BinaryNumericOp::Div)))
    return false;
  const ExprNodeMsg& node = nodes_[id];
  if (!node.ref(0) || !node.ref(1)) return false;
  const std::uint64_t lhs = *node.ref(0);  // copied: reading another node replaces `node`
  const std::uint64_t rhs = *node.ref(1);
  std::uint64_t operand = lhs;
  if (!number_literal(rhs)) {
    if (!product || !number_literal(lhs)) return false;
    operand = rhs;
  }
  return operand < nodes_.size() && additive(operand);
}

// A spine's addition whose left operand is a term and whose right nests further is left to its
// frame, which decodes the right operand first: the spine, climbing from its base, would hold
// the term's cells while the sum on the right is decoded.
bool ExprDecoder::turns_right(const SpineStep& step) {
  return step.kind == SpineKind::Addition && step.other < nodes_.size() &&
         step.spine < nodes_.size() && nests(step.other) && !nests(step.spine);
}

bool ExprDecoder::takes_right_operand_first(std::span<Slot> slots) {
  if (!compact_sums_ || slots.size() != 2 || slots[1].chain_op == 0 || !slots[0].present ||
      !slots[1].present || slots[0].value >= OpenSlot::kWide || slots[1].value >= OpenSlot::kWide)
    return false;
  const std::uint64_t left = slots[0].value;
  const std::uint64_t right = slots[1].value;
  if (left >= nodes_.size() || right >= nodes_.size() || left == right ||
      state_[left] != State::Unvisited || state_[right] != State::Unvisited)
    return false;
  if (nests(left) || !nests(right)) return false;
  slots[0].chain_op = slots[1].chain_op;  // taken last: a term there is read in place
  slots[1].chain_op = 0;
  return true;
}

// Whether a product's operands (`slots`, as planned) are taken right first: a factor on its left
// and a sum on its right that nests, as a loop scaling each level's sum before it writes it
// (`e = c * (t + e)`). Taken first, each level's factor waits on the value stacks for the whole
// sum below it (24 bytes a level and its cell, a third of the bytes read). Taken last, the
// factor fails in no way, so the walk fails where it always has and makes the same cells: one
// whose cell is kept (Kept: a literal met at a level above), or a number literal not met before
// that only this product refers to and whose reading cannot fail (Fresh: no LaTeX settings, an
// integer or a float other than NaN, `e = (1 + i * 1e-9) * (t + e)`), counted where the general
// walk makes it. Any other factor (one read in place without a cell, Skipped) is taken first,
// as the general walk takes every factor.
ExprDecoder::FactorLast ExprDecoder::factor_taken_last(std::span<const Slot> slots) {
  if (!compact_sums_ || support::general_road_only() || slots.size() != 2 || !slots[0].present ||
      !slots[1].present || slots[0].value >= OpenSlot::kWide || slots[1].value >= OpenSlot::kWide)
    return FactorLast::No;
  const std::uint64_t left = slots[0].value;
  const std::uint64_t right = slots[1].value;
  if (left >= nodes_.size() || right >= nodes_.size() || left == right ||
      state_[right] != State::Unvisited)
    return FactorLast::No;
  FactorLast taken = FactorLast::No;
  if (state_[left] == State::Done)
    taken = FactorLast::Kept;
  else if (state_[left] == State::Unvisited && uses_left_[left] == 1 && reads_without_failing(left))
    taken = FactorLast::Fresh;
  return taken != FactorLast::No && nests(right) ? taken : FactorLast::No;
}

bool ExprDecoder::reads_without_failing(std::uint64_t literal) {
  if (!number_literal(literal)) return false;
  const ExprNodeMsg& node = nodes_[literal];
  if (!node.latex.has_value() || !node.latex->empty()) return false;
  if (node.number_type == 1) return true;
  return node.number_type == 2 && !std::isnan(std::bit_cast<double>(node.number_value));
}

bool ExprDecoder::open_named_leaf(std::uint64_t id, const ExprNodeMsg& node,
                                  ast::LaTeXMetadata ext) {
  if (!node.text()) {
    const char* path = node.kind == NodeKind::FVar                 ? "Fvar.name"
                       : node.kind == NodeKind::IterCategoryLabels ? "IterCategoryLabels.name"
                                                                   : "CategoryLabelCount.name";
    return stop(missing_field(path, "ExprNode"));
  }
  const support::Symbol name = support::Symbol::intern(*node.text());
  if (node.kind == NodeKind::FVar) return finish_leaf(id, LatexExpr::FVar{name, std::move(ext)});
  if (node.kind == NodeKind::IterCategoryLabels) {
    return finish_leaf(id, LatexExpr::IterCategoryLabels{name, std::move(ext)});
  }
  return finish_leaf(id, LatexExpr::CategoryLabelCount{name, std::move(ext)});
}

bool ExprDecoder::finish_leaf(std::uint64_t id, LatexExpr expr) {
  depth_[id] = 1;
  return settle(id, std::move(expr));
}

// Stores a finished node and hands it to the frame that asked for it.
bool ExprDecoder::settle(std::uint64_t id, LatexExpr expr) {
  if (depth_[id] > ast::kDeepLevels) return stop(too_deep(id));
  if (++made_ > limits_.max_nodes) {
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  }
  Cell cell =
      std::make_shared<const ast::Located<LatexExpr>>(ast::Located<LatexExpr>{std::move(expr), {}});
  state_[id] = State::Done;
  // The root has no parent to take it: it stays for the result, whatever refers to it.
  values_.push_back(frames_.empty() ? cells_.put(id, std::move(cell))
                                    : hand_over(id, std::move(cell)));
  value_ids_.push_back(id);
  return true;
}

// One step of the innermost open node: its next child or check, or its completion.
bool ExprDecoder::step() {
  Frame& frame = frames_.back();
  if (frame.slot_count == kSpineFrame) return climb();
  if (frame.next == frame.slot_count) return close();
  const OpenSlot slot = slots_[frame.first_slot + frame.next++];
  if (slot.kind == SlotKind::AxisCheck) return check_tensor_fold(frame);
  if (!slot.present) {
    if (slot.kind == SlotKind::Required) {
      return stop(missing_field(required_path(nodes_[frame.id()].kind, slot.ref), "ExprNode"));
    }
    values_.push_back(nullptr);  // an absent optional child
    value_ids_.push_back(0);
    return true;
  }
  const std::uint64_t child =
      slot.value == OpenSlot::kWide ? wide_child(frame.id(), frame.next - 1) : slot.value;
  if (frame.factor_counted && frame.next == 2) --made_;  // counted as the frame opened
  return visit_child(child, slot.chain_op);
}

ExprDecoder::Taken ExprDecoder::take_child(std::uint64_t child, std::uint8_t chain_op) {
  if (child >= nodes_.size() || state_[child] == State::Open) {
    stop(DecodeError{DecodeError::InvalidExpressionReference{child}});
    return Taken::Failed;
  }
  if (chain_op != 0 && compact_sums_ && state_[child] == State::Unvisited &&
      read_term_in_place(child, chain_op))
    return Taken::Value;
  if (state_[child] == State::Skipped) {
    Cell cell = materialize(child);
    values_.push_back(state_[child] == State::Done ? take_cell(child) : std::move(cell));
    value_ids_.push_back(child);
    return Taken::Value;
  }
  if (state_[child] == State::Done) {
    values_.push_back(take_cell(child));
    value_ids_.push_back(child);
    return Taken::Value;
  }
  return Taken::Open;
}

// A child taken, or opened (a leaf is finished as it opens). A spine's base is not opened here
// (`spine_base`): the loop of run() opens it next, as nothing comes between, the spine's frame
// being open.
bool ExprDecoder::visit_child(std::uint64_t child, std::uint8_t chain_op, bool spine_base) {
  switch (take_child(child, chain_op)) {
    case Taken::Value:
      return true;
    case Taken::Failed:
      return false;
    case Taken::Open:
      break;
  }
  if (!spine_base) return open(child);
  support::check_invariant(spine_base_ == kNoBase, "two spine bases wait to be opened");
  spine_base_ = child;
  return true;
}

// The id of the child in slot `k` of the node `id`, read again from the node.
std::uint64_t ExprDecoder::wide_child(std::uint64_t id, std::size_t k) {
  planned_.clear();
  plan_children(nodes_[id], planned_);
  return planned_[k].value;
}

// An addition's right operand read as a term, when its nodes are one: each of its nodes not
// met before is finished and counted as when decoded, and its parents' uses of it are taken,
// but no cell is made; the addition takes the term's values (its close). False, with nothing
// changed, when the nodes are not such a term or would pass the limit on cells made (the
// node walk then meets them, and any failure, as always).
bool ExprDecoder::read_term_in_place(std::uint64_t root, std::uint8_t op) {
  if (!take_term_parts(root)) return false;
  read_terms_.push_back(ReadTerm{term_nodes_.term, root, depth_[root], op});
  values_.push_back(nullptr);
  value_ids_.push_back(kReadTerm);
  return true;
}

// The nodes at `root` read as a term into term_nodes_, nothing else changed; false when they
// are not one.
bool ExprDecoder::read_term_at(std::uint64_t root) {
  const auto node = [&](std::uint64_t id) -> const TermNodeFields* {
    if (id >= nodes_.size() || state_[id] == State::Open) return nullptr;
    return &nodes_.term_fields(id);
  };
  const auto name = [&](std::uint64_t id) -> std::optional<support::Symbol> {
    if (id >= nodes_.size()) return std::nullopt;
    if (id == plain_name_id_) return plain_name_;
    if (cells_.get(id) == nullptr) return plain_name_of(id);
    const auto* fvar = cells_.get(id)->inner.get_if<LatexExpr::FVar>();
    if (fvar == nullptr || !fvar->ext.is_empty()) return std::nullopt;
    return fvar->name;
  };
  return read_term_nodes(root, node, name, term_nodes_);
}

// The name of the node `id` when it is a free name without LaTeX settings, remembered for the
// next term that names it (the terms of a chain name one or two, over and over).
std::optional<support::Symbol> ExprDecoder::plain_name_of(std::uint64_t id) {
  const ExprNodeMsg& node = nodes_[id];
  if (node.kind != NodeKind::FVar || !node.latex.has_value() || !node.latex->empty() ||
      node.text() == nullptr)
    return std::nullopt;
  plain_name_ = support::Symbol::intern(*node.text());
  plain_name_id_ = id;
  return plain_name_;
}

// The term at `root` read (read_term_at) and its nodes finished and counted, its parents' uses
// of them taken, no cell made (its depth in depth_[root]); false, with nothing changed, when
// its nodes are no term or would pass the limit on cells made.
bool ExprDecoder::take_term_parts(std::uint64_t root) {
  if (!read_term_at(root)) return false;
  const auto& parts = term_nodes_.parts;
  std::uint64_t fresh = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (state_[parts[k].id] != State::Unvisited) continue;
    bool seen = false;
    for (std::size_t j = 0; j < k && !seen; ++j) seen = parts[j].id == parts[k].id;
    if (!seen) ++fresh;
  }
  if (made_ + fresh > limits_.max_nodes) return false;
  finish_term_part(0);
  return true;
}

// A part of a term read in place, as its parent takes it: finished first when met for the
// first time. Its depth.
std::uint32_t ExprDecoder::finish_term_part(std::size_t part) {
  const TermNodePart& p = term_nodes_.parts[part];
  const std::uint64_t id = p.id;
  if (state_[id] == State::Unvisited) {
    std::uint32_t depth = 0;
    for (std::size_t k = 0; k < p.child_count; ++k)
      depth = std::max(depth, finish_term_part(p.children[k]));
    depth_[id] = depth + 1;
    ++made_;
    state_[id] = State::Skipped;
  }
  ChildUses& left = uses_left_[id];
  if (left > 1 && left != kManyUses) {
    --left;
  } else if (left == 1) {
    left = 0;
    // A part skipped keeps no cell: one is kept only for a node finished (Done).
    if (state_[id] != State::Skipped) cells_.reset(id);
  }
  return depth_[id];
}

// The cell of a finished node, made from its node when it has none (a term's part read in
// place: a literal, a free name, an element or a product); kept when parents are still to
// take it.
Cell ExprDecoder::materialize(std::uint64_t id) {
  if (cells_.get(id) != nullptr) return cells_.get(id);
  const ExprNodeMsg& node = nodes_[id];
  std::optional<LatexExpr> expr;
  switch (node.kind) {
    case NodeKind::Literal:
      expr.emplace(std::move(*decode_literal(node, {})));
      break;
    case NodeKind::FVar:
      expr.emplace(LatexExpr::FVar{support::Symbol::intern(*node.text()), {}});
      break;
    case NodeKind::Subscript: {
      const std::uint64_t body = *node.ref(0);
      const std::vector<std::uint64_t> positions(node.list(0).begin(), node.list(0).end());
      LRef name = LRef::adopt(materialize(body));
      ast::SubscriptItems<ast::LatexPhase> indices;
      indices.reserve(positions.size());
      for (const std::uint64_t position : positions)
        indices.push_back(LRef::adopt(materialize(position)));
      expr.emplace(LatexExpr::Subscript{std::move(name), ast::located(std::move(indices)), {}});
      break;
    }
    case NodeKind::BinaryNumeric: {
      const std::uint64_t lhs = *node.ref(0);
      const std::uint64_t rhs = *node.ref(1);
      LRef left = LRef::adopt(materialize(lhs));
      LRef right = LRef::adopt(materialize(rhs));
      expr.emplace(LatexExpr::OverloadedBinaryNumeric{
          ast::located(ast::BinaryNumericOp::Mul), std::move(left), std::move(right), {}});
      break;
    }
    default:
      support::throw_internal_error("a node read as a term's part is not one");
  }
  auto cell = std::make_shared<const ast::Located<LatexExpr>>(
      ast::Located<LatexExpr>{std::move(*expr), {}});
  if (state_[id] == State::Skipped && uses_left_[id] != 0) {
    cells_.put(id, cell);
    state_[id] = State::Done;
  }
  return cell;
}

// Between a tensor fold's `axis_ids` and its operand: the axes must be literal naturals,
// then the fold's kind must be valid.
bool ExprDecoder::check_tensor_fold(Frame& frame) {
  const ExprNodeMsg& node = nodes_[frame.id()];
  for (std::size_t i = frame.first_value; i < values_.size(); ++i) {
    const LatexExpr& axis = values_[i]->inner;
    const auto* literal = axis.get_if<LatexExpr::Literal>();
    const auto* integer =
        literal ? literal->literal.inner.get_if<ast::LiteralValue<LatexPhase>::Integer>() : nullptr;
    if (integer == nullptr || integer->value.inner < 0) {
      return stop(DecodeError{DecodeError::InvalidAxisExpression{
          ast::display_expr_prefix(axis, std::size_t{1} << 20)}});
    }
  }
  if (!op_in_range(node)) return stop(unspecified_variant("kind", "FoldKind"));
  return true;
}

// All children are decoded: the node itself, with the checks that follow its children.
bool ExprDecoder::close() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  return finish(frame);
}

// The node of `frame` (no longer open) built from the children on the value stacks.
bool ExprDecoder::finish(const Frame& frame) {
  const std::size_t count = values_.size() - frame.first_value;
  if (frame.right_first) {  // the operands back in their order
    std::swap(values_[frame.first_value], values_[frame.first_value + 1]);
    std::swap(value_ids_[frame.first_value], value_ids_[frame.first_value + 1]);
  }
  // An addition whose term was read in place: its node is not read again.
  const bool read_term = count == 2 && value_ids_.back() == kReadTerm;
  const bool read_left_term = count == 2 && value_ids_[frame.first_value] == kReadTerm;
  const ExprNodeMsg* node = read_term || read_left_term ? nullptr : &nodes_[frame.id()];
  // The children stay on the value stacks until the node is built (no copy per node).
  const std::span<const Cell> children = std::span<const Cell>(values_).last(count);
  const std::span<const std::uint64_t> child_ids =
      std::span<const std::uint64_t>(value_ids_).last(count);
  const auto drop_children = [&] {
    values_.resize(frame.first_value);
    value_ids_.resize(frame.first_value);
    slots_.resize(frame.first_slot);
  };

  // Depth and scope, from the children (a lambda's pattern takes no part in scope).
  std::uint32_t depth = 0;
  std::uint32_t last_depth = 0;   // the last child's
  std::uint32_t first_depth = 0;  // the first child's
  ScopeNeeds needs;
  for (std::size_t i = 0; i < count; ++i) {
    if (child_ids[i] == kReadTerm) {
      last_depth = read_terms_.back().depth;
      depth = std::max(depth, last_depth);
      if (i == 0) first_depth = last_depth;
      continue;
    }
    if (children[i] == nullptr) continue;
    const std::uint64_t child = child_ids[i];
    last_depth = depth_[child];
    if (i == 0) first_depth = last_depth;
    depth = std::max(depth, depth_[child]);
    if (!(node != nullptr && node->kind == NodeKind::Lambda && i == 1))
      merge_needs(needs, needs_of(child));
  }
  depth_[frame.id()] = depth == UINT32_MAX ? depth : depth + 1;

  // Read when the node opened: it reads again as it did. An addition whose term was read in
  // place has empty settings.
  Decoded<ast::LaTeXMetadata> ext =
      node == nullptr ? Decoded<ast::LaTeXMetadata>(ast::LaTeXMetadata{}) : decode_latex(*node);
  if (!ext) {
    drop_children();
    return stop(std::move(ext.error()));
  }
  auto built = read_term        ? Decoded<LatexExpr>(add_read_term(children[0], std::move(*ext)))
               : read_left_term ? Decoded<LatexExpr>(read_term_added_to(children[1]))
                                : build(*node, std::move(*ext), children, needs);
  if (built && count == 2) {
    compact_chain_depth(frame.id(), *built, children[0], child_ids[0], last_depth);
    grown_sum_depth(frame.id(), *built, {children[0], first_depth}, {children[1], last_depth});
  }
  drop_children();
  if (!built) return stop(std::move(built.error()));
  set_needs(frame.id(), std::move(needs));
  return settle(frame.id(), std::move(*built));
}

// A chain on the left that grew by a term (`expr`, the node `id`, its left operand `left` of
// id `lhs_id`, its term `term_depth` deep) counts the depth of its base and terms, not of its
// records: its records are read, walked and written in loops, however many there are, as the loop
// that wrote it built them. The left operand is the chain before the term, or a wrap around it (a
// node above it).
void ExprDecoder::compact_chain_depth(std::uint64_t id, const LatexExpr& expr, const Cell& left,
                                      std::uint64_t lhs_id, std::uint32_t term_depth) {
  const auto* sum = expr.get_if<LatexExpr::TermSum>();
  if (sum == nullptr || left == nullptr ||
      (sum->sum->form != ast::TermSumForm::Chain &&
       sum->sum->form != ast::TermSumForm::WrappedChain))
    return;
  const LRef lhs = child_ref(left);
  std::vector<ast::TermWrap> wraps;
  const LRef& chain = ast::peeled_wraps(lhs, wraps);
  if (!chain->inner.is<LatexExpr::TermSum>()) return;
  // Each wrap is a node above the one it wraps, whose literal is a leaf.
  const std::uint32_t below = depth_[lhs_id] - static_cast<std::uint32_t>(wraps.size());
  depth_[id] = std::max(below, term_depth + 1);
}

// A compact tree, or a chain on the right, that an addition grew (`expr`, the node `id`) counts
// the depth of its terms and of what it grew from below its wraps, not of its levels, as a chain
// on the left does (compact_chain_depth): a loop of a million steps builds it in memory, and
// every pass reads it in loops. An operand it grew from, a compact sum of its form under wraps
// the tree keeps as steps, adds no level; any other adds one, as a node above it does.
void ExprDecoder::grown_sum_depth(std::uint64_t id, const LatexExpr& expr, SumOperand lhs,
                                  SumOperand rhs) {
  const auto* sum = expr.get_if<LatexExpr::TermSum>();
  if (sum == nullptr || !sum->ext.is_empty() ||
      (sum->sum->form != ast::TermSumForm::Tree && sum->sum->form != ast::TermSumForm::RightChain))
    return;
  const ast::TermSumForm form = sum->sum->form;
  // Right chains keep no wraps.
  const bool wraps_kept = form == ast::TermSumForm::Tree && ast::tree_wraps_enabled();
  const auto counted = [&](const SumOperand& operand) -> std::uint32_t {
    if (operand.cell == nullptr) return operand.depth + 1;  // a term read in place
    const LRef operand_ref = child_ref(operand.cell);
    const LRef* inside = &operand_ref;
    std::uint32_t wraps = 0;
    while (wraps_kept) {
      const auto wrap = ast::wrap_of(*inside);
      if (!wrap) break;
      inside = wrap->second;
      ++wraps;
    }
    const auto* below = (*inside)->inner.get_if<LatexExpr::TermSum>();
    if (below == nullptr || !below->ext.is_empty() || below->sum->form != form ||
        operand.depth < wraps)
      return operand.depth + 1;
    return operand.depth - wraps;
  };
  depth_[id] = std::max(counted(lhs), counted(rhs));
}

// The level `id` is when a spine may go through it: a node without LaTeX settings that adds
// to its left operand, negates it, or multiplies or divides it by a number literal.
std::optional<ExprDecoder::SpineStep> ExprDecoder::spine_step(std::uint64_t id) {
  const ExprNodeMsg& node = nodes_[id];
  if (!node.latex.has_value() || !node.latex->empty()) return std::nullopt;
  const std::int32_t op = node.op - 1;
  if (node.kind == NodeKind::UnaryNumeric) {
    if (op != static_cast<std::int32_t>(ast::UnaryNumericOp::Neg) || !node.ref(0))
      return std::nullopt;
    return SpineStep{SpineKind::Negation, 0, *node.ref(0), 0};
  }
  if (node.kind != NodeKind::BinaryNumeric || !node.ref(0) || !node.ref(1)) return std::nullopt;
  const std::uint64_t lhs = *node.ref(0);
  const std::uint64_t rhs = *node.ref(1);
  if (additive_op(node.op)) {
    // The term is kept in the bits below the level's operator (keep_spine_term): one past the
    // list is left to a frame, which refuses it where the general walk does.
    if (rhs >= nodes_.size()) return std::nullopt;
    return SpineStep{SpineKind::Addition, static_cast<std::uint8_t>(node.op), lhs, rhs};
  }
  const bool product = op == static_cast<std::int32_t>(ast::BinaryNumericOp::Mul);
  if (!product && op != static_cast<std::int32_t>(ast::BinaryNumericOp::Div)) return std::nullopt;
  // As the wraps are told apart: a literal on the right first (`node` is not read again).
  if (number_literal(rhs))
    return SpineStep{product ? SpineKind::TimesConstant : SpineKind::OverConstant, 0, lhs, rhs};
  if (product && number_literal(lhs)) return SpineStep{SpineKind::ConstantTimes, 0, rhs, lhs};
  return std::nullopt;
}

bool ExprDecoder::number_literal(std::uint64_t id) {
  if (id == number_literal_id_) return true;
  if (id >= nodes_.size()) return false;
  const ExprNodeMsg& node = nodes_[id];
  if (node.kind != NodeKind::Literal || node.literal != LiteralCase::Number) return false;
  number_literal_id_ = id;
  return true;
}

// The step of the node `id` when it may be a level below the top of a spine: not met yet, and
// only the level above refers to it.
std::optional<ExprDecoder::SpineStep> ExprDecoder::spine_level(std::uint64_t id) {
  if (id >= nodes_.size() || state_[id] != State::Unvisited || uses_left_[id] != 1)
    return std::nullopt;
  return spine_step(id);
}

std::uint32_t ExprDecoder::spine_entry(std::uint64_t id, SpineKind kind) {
  return static_cast<std::uint32_t>(id) | static_cast<std::uint32_t>(kind) << kKindShift;
}

std::uint64_t ExprDecoder::entry_id(std::uint32_t entry) {
  return entry & ((std::uint32_t{1} << kKindShift) - 1);
}

ExprDecoder::SpineKind ExprDecoder::entry_kind(std::uint32_t entry) {
  return static_cast<SpineKind>(entry >> kKindShift);
}

bool ExprDecoder::takes_other(SpineKind kind) {
  return kind == SpineKind::Addition || kind == SpineKind::TimesConstant ||
         kind == SpineKind::OverConstant;
}

void ExprDecoder::keep_spine_term(const SpineStep& step) {
  // Ids below 2^29, an addition's BinaryNumericKind (1 or 2) above.
  if (takes_other(step.kind))
    spine_terms_.push_back(static_cast<std::uint32_t>(step.other) |
                           static_cast<std::uint32_t>(step.op) << kKindShift);
}

void ExprDecoder::release_climbed(const Spine& spine, std::size_t level) {
  // A chunk at a time; the level below this one is read again when the climb gives the levels
  // back.
  if (level % kReleasedLevels == 0 && spine_ids_.size() > spine.first_id + level + 2)
    spine_ids_.truncate(spine.first_id + level + 2);
}

ExprDecoder::SpineStep ExprDecoder::climbed_step(std::uint32_t entry) {
  const SpineKind kind = entry_kind(entry);
  if (!takes_other(kind)) return SpineStep{kind, 0, 0, 0};
  // The levels are climbed from the lowest up, the reverse of the order they were kept in.
  const std::uint32_t kept = spine_terms_.back();
  spine_terms_.pop_back();
  return SpineStep{kind, static_cast<std::uint8_t>(kept >> kKindShift), 0, entry_id(kept)};
}

// Opens the node `id` as the top of a spine when it is one of two levels or more; nothing (and
// nothing done) otherwise.
std::optional<bool> ExprDecoder::open_spine(std::uint64_t top) {
  if (!compact_sums_ || nodes_.size() >= (std::size_t{1} << kKindShift)) return std::nullopt;
  std::optional<SpineStep> step = spine_step(top);
  if (!step) return std::nullopt;
  if (step->kind == SpineKind::Addition) {
    if (const std::optional<bool> right = open_right_spine(top, step->op, step->spine, step->other))
      return *right;
  }
  if (turns_right(*step)) return std::nullopt;
  const auto level_below = [&](std::uint64_t id) {
    std::optional<SpineStep> below = spine_level(id);
    return below && turns_right(*below) ? std::nullopt : below;
  };
  std::optional<SpineStep> next = level_below(step->spine);
  if (!next || !support::fast_road(support::FastRoad::kChainsRead)) return std::nullopt;
  const Spine spine{spine_ids_.size(), values_.size(), spine_terms_.size()};
  std::uint64_t id = top;
  while (true) {
    countdown_.tick();
    state_[id] = State::Open;
    spine_ids_.push_back(spine_entry(id, step->kind));
    keep_spine_term(*step);
    if (step->kind == SpineKind::ConstantTimes && !visit_child(step->other, 0)) return false;
    if (!next) break;
    id = step->spine;
    step = next;
    next = level_below(step->spine);
  }
  if (values_.size() >= UINT32_MAX)
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  spines_.push_back(spine);
  frames_.push_back(Frame::of(top, 0, kSpineFrame, 0, static_cast<std::uint32_t>(values_.size())));
  // The base: decoded as any child, its value met by climb().
  return visit_child(step->spine, 0, /*spine_base=*/true);
}

// The levels of the innermost spine from its base up, the base's value on the value stacks.
bool ExprDecoder::climb() {
  const Spine spine = spines_.back();
  if (spine.right) return climb_right(spine);
  if (spine.zigzag) return climb_zigzag(spine);
  Cell value = std::move(values_.back());
  std::uint64_t value_id = value_ids_.back();
  values_.pop_back();
  value_ids_.pop_back();
  const ScopeNeeds base_needs = needs_of(value_id);  // the levels add none
  std::uint32_t depth = depth_[value_id];
  // The compact chain grown in place (null until the levels make one), the wraps around it.
  std::shared_ptr<ast::TermSumNode<LatexPhase>> sum;
  std::vector<ast::TermWrap> wraps;
  for (std::size_t level = spine_ids_.size() - spine.first_id; level-- > 0;) {
    countdown_.tick();
    release_climbed(spine, level);
    const std::uint32_t entry = spine_ids_[spine.first_id + level];
    const std::uint64_t id = entry_id(entry);
    const SpineStep step = climbed_step(entry);
    const bool top = level == 0;
    if (sum == nullptr) {
      // Built as its frame would build it.
      const std::size_t first_value =
          values_.size() - (step.kind == SpineKind::ConstantTimes ? 1 : 0);
      values_.push_back(std::move(value));
      value_ids_.push_back(value_id);
      if (step.kind == SpineKind::Addition) {
        switch (take_child(step.other, step.op)) {
          case Taken::Value:
            break;
          case Taken::Failed:
            return false;
          case Taken::Open:
            return give_back(level, nullptr, 0);
        }
      } else if (step.kind != SpineKind::Negation && step.kind != SpineKind::ConstantTimes &&
                 !visit_child(step.other, 0)) {
        return false;
      }
      if (const bool built = finish_level(spine, id, first_value, top); top || !built) return built;
      value = std::move(values_.back());
      value_id = value_ids_.back();
      values_.pop_back();
      value_ids_.pop_back();
      depth = depth_[id];
      const auto* chain = value->inner.get_if<LatexExpr::TermSum>();
      if (chain != nullptr && chain->ext.is_empty() &&
          (chain->sum->form == ast::TermSumForm::Chain ||
           chain->sum->form == ast::TermSumForm::WrappedChain)) {
        sum = std::make_shared<ast::TermSumNode<LatexPhase>>(*chain->sum);
        value.reset();
      }
      continue;
    }
    if (step.kind == SpineKind::Addition) {
      const auto op = ast::located(static_cast<ast::BinaryNumericOp>(step.op - 1));
      if (!ast::grows_with_plain_term(op, *sum, {}) || step.other >= nodes_.size() ||
          state_[step.other] == State::Open || !read_term_in_place(step.other, step.op)) {
        const std::uint64_t below = entry_id(spine_ids_[spine.first_id + level + 1]);
        depth_[below] = depth;
        set_needs(below, base_needs);
        return give_back(level, cell_of(sum_expr(std::move(sum), wraps)), below);
      }
      const ReadTerm read = std::move(read_terms_.back());
      read_terms_.pop_back();
      values_.pop_back();
      value_ids_.pop_back();
      ast::grow_with_plain_term(*sum, wraps, op, read.term,
                                [&] { return LRef::adopt(materialize(read.id)); });
      // As compact_chain_depth counts it.
      depth = std::max(depth - static_cast<std::uint32_t>(wraps.size()), read.depth + 1);
      wraps.clear();
    } else {
      ast::TermWrap wrap;
      wrap.form = wrap_form(step.kind);
      if (step.kind != SpineKind::Negation) {
        if (step.kind != SpineKind::ConstantTimes && !visit_child(step.other, 0)) return false;
        depth = std::max(depth, depth_[value_ids_.back()]);
        wrap.constant_node = LRef::adopt(values_.back());
        ast::keep_number(wrap);
        values_.pop_back();
        value_ids_.pop_back();
      }
      wraps.push_back(std::move(wrap));
      depth = depth == UINT32_MAX ? depth : depth + 1;
    }
    if (top) {
      end_spine(spine);
      depth_[id] = depth;
      set_needs(id, base_needs);
      return settle(id, sum_expr(std::move(sum), wraps));
    }
    // As settle counts the level.
    if (depth > ast::kDeepLevels) return stop(too_deep(id));
    if (++made_ > limits_.max_nodes) {
      return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
    }
    state_[id] = State::Done;
  }
  support::throw_internal_error("a spine ended below its top");
}

// The addition `id` when it may be a level below the top of a spine on the right: not met yet,
// only the level above refers to it, no LaTeX settings, both operands given. Its step.
std::optional<ExprDecoder::SpineStep> ExprDecoder::right_level(std::uint64_t id) {
  if (id >= nodes_.size() || state_[id] != State::Unvisited || uses_left_[id] != 1)
    return std::nullopt;
  const ExprNodeMsg& node = nodes_[id];
  if (node.kind != NodeKind::BinaryNumeric || !additive_op(node.op) || !node.latex.has_value() ||
      !node.latex->empty() || !node.ref(0) || !node.ref(1))
    return std::nullopt;
  return SpineStep{SpineKind::RightAddition, static_cast<std::uint8_t>(node.op), *node.ref(1),
                   *node.ref(0)};
}

// A chain on the right (`e = t + e` in a loop: tn + (... + (t1 + base))) is a spine of
// additions whose left operands are terms. Its terms come first on the way down, as the frames
// would read them: each is read in place (no cell), and a level whose term is not, or whose
// operand on the right is no level, is the base, decoded as any node. Opens the addition `top`
// (of operator `op`, term `term`, operand `below` on the right) as such a spine when the level
// below it is one too; nothing (and nothing done) otherwise.
std::optional<bool> ExprDecoder::open_right_spine(std::uint64_t top, std::uint8_t op,
                                                  std::uint64_t term, std::uint64_t below) {
  const std::optional<SpineStep> next = right_level(below);
  if (!next || !read_term_at(next->other) || !read_term_at(term) ||
      !support::fast_road(support::FastRoad::kChainsRead) || !take_term_parts(term))
    return std::nullopt;
  push_right_term(term_nodes_.term, term, op);
  const Spine spine{spine_ids_.size(), values_.size(), spine_terms_.size(), true};
  std::uint64_t id = top;
  std::uint64_t base = below;
  std::uint8_t base_op = op;
  while (true) {
    countdown_.tick();
    state_[id] = State::Open;
    spine_ids_.push_back(spine_entry(id, SpineKind::RightAddition));
    const std::optional<SpineStep> level = right_level(base);
    // A term that is not read in place (or not at once) leaves its level to a frame.
    if (!level || !take_term_parts(level->other)) break;
    push_right_term(term_nodes_.term, level->other, level->op);
    id = base;
    base = level->spine;
    base_op = level->op;
  }
  if (values_.size() >= UINT32_MAX)
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  spines_.push_back(spine);
  frames_.push_back(Frame::of(top, 0, kSpineFrame, 0, static_cast<std::uint32_t>(values_.size())));
  // The base is the right operand of an addition without LaTeX settings: a term there is read
  // in place, as the frame of the level above would read it.
  return visit_child(base, base_op, /*spine_base=*/true);
}

// Kept until the way up in 3 words and one per position: its positions, its coefficient, its
// second name and root (below 2^29, as a spine's nodes are), then its shape, the operator and
// its first name.
void ExprDecoder::push_right_term(const ast::PlainTerm& term, std::uint64_t id, std::uint8_t op) {
  const ast::TermShape& shape = term.shape;
  for (std::size_t k = 0; k < shape.index_count; ++k)
    right_terms_.push_back(static_cast<std::uint64_t>(term.values.indices[k]));
  right_terms_.push_back(term.values.coefficient);
  right_terms_.push_back(std::uint64_t{term.names[1].index()} | id << 32);
  right_terms_.push_back(
      static_cast<std::uint64_t>(shape.form) | std::uint64_t{shape.float_coefficient} << 7 |
      std::uint64_t{op} << 8 | std::uint64_t{shape.index_count} << 16 |
      std::uint64_t{shape.first_axes} << 24 | std::uint64_t{term.names[0].index()} << 32);
}

ExprDecoder::RightTerm ExprDecoder::pop_right_term() {
  RightTerm read;
  ast::PlainTerm& term = read.term;
  const std::uint64_t head = right_terms_.back();
  term.shape.form = static_cast<ast::TermForm>(head & 0x7f);
  term.shape.float_coefficient = ((head >> 7) & 1) != 0;
  read.op = static_cast<std::uint8_t>(head >> 8);
  term.shape.index_count = static_cast<std::uint8_t>(head >> 16);
  term.shape.first_axes = static_cast<std::uint8_t>(head >> 24);
  term.names[0] = support::Symbol::from_index(static_cast<std::uint32_t>(head >> 32));
  const std::size_t count = term.shape.index_count;
  const std::size_t at = right_terms_.size() - 3 - count;
  const std::uint64_t second = right_terms_[at + count + 1];
  term.names[1] = support::Symbol::from_index(static_cast<std::uint32_t>(second));
  read.id = second >> 32;
  term.values.coefficient = right_terms_[at + count];
  for (std::size_t k = 0; k < count; ++k)
    term.values.indices[k] = static_cast<std::int64_t>(right_terms_[at + k]);
  right_terms_.resize(at);
  return read;
}

// The levels of the innermost spine on the right from its base up, the base's value on the
// value stacks (a term read in place, or a cell): the first levels are built as their frames
// would build them, until they make a compact chain on the right; from there each level appends
// its term's record to one sum node, its term read again from its nodes.
bool ExprDecoder::climb_right(const Spine& spine) {
  std::shared_ptr<ast::TermSumNode<LatexPhase>> sum;
  ScopeNeeds base_needs;  // the levels add none
  std::uint32_t depth = 0;
  for (std::size_t level = spine_ids_.size() - spine.first_id; level-- > 0;) {
    countdown_.tick();
    release_climbed(spine, level);
    const std::uint64_t id = entry_id(spine_ids_[spine.first_id + level]);
    // The level's node is not read again: its term and operator were kept with the term.
    const RightTerm term = pop_right_term();
    const bool top = level == 0;
    const auto op = ast::located(static_cast<ast::BinaryNumericOp>(term.op - 1));
    if (sum != nullptr && !ast::grows_right_with_plain_term(op, *sum, {})) {
      // Given back to a frame's build, the value below made from the sum.
      push_grown_sum(spine, level, depth, std::move(sum), base_needs);
    }
    if (sum == nullptr) {
      // Built as its frame would build it: the term's cell, then the value below.
      Cell below = std::move(values_.back());
      const std::uint64_t below_id = value_ids_.back();
      values_.pop_back();
      value_ids_.pop_back();
      const std::size_t first_value = values_.size();
      values_.push_back(materialize(term.id));
      value_ids_.push_back(term.id);
      values_.push_back(std::move(below));
      value_ids_.push_back(below_id);
      if (const bool built = finish_level(spine, id, first_value, top); top || !built) return built;
      const auto* chain = values_.back()->inner.get_if<LatexExpr::TermSum>();
      if (chain != nullptr && chain->ext.is_empty() &&
          chain->sum->form == ast::TermSumForm::RightChain) {
        sum = std::make_shared<ast::TermSumNode<LatexPhase>>(*chain->sum);
        base_needs = needs_of(id);
        depth = depth_[id];
        values_.pop_back();
        value_ids_.pop_back();
      }
      continue;
    }
    ast::grow_with_plain_term(*sum, {}, op, term.term,
                              [&] { return LRef::adopt(materialize(term.id)); });
    // As grown_sum_depth counts it: the chain below adds no level, the term one.
    depth = std::max(depth, depth_[term.id] + 1);
    if (const std::optional<bool> ended = grown_level(spine, id, top, depth, sum, base_needs))
      return *ended;
  }
  support::throw_internal_error("a spine ended below its top");
}

// The sum the levels of the innermost spine below `level` grew (its depth `depth`), pushed as
// the value of the level below `level`, as that level's frame would have left it.
void ExprDecoder::push_grown_sum(const Spine& spine, std::size_t level, std::uint32_t depth,
                                 std::shared_ptr<ast::TermSumNode<LatexPhase>> sum,
                                 const ScopeNeeds& base_needs) {
  const std::uint64_t below = entry_id(spine_ids_[spine.first_id + level + 1]);
  depth_[below] = depth;
  set_needs(below, base_needs);
  values_.push_back(cell_of(LatexExpr::TermSum{std::move(sum), {}}));
  value_ids_.push_back(below);
}

// After a level of the innermost spine grew `sum` (its depth now `depth`): at the top, the
// spine ended and the sum settled, which is returned; below it, the level counted as settle
// counts it, nothing returned unless that fails.
std::optional<bool> ExprDecoder::grown_level(const Spine& spine, std::uint64_t id, bool top,
                                             std::uint32_t depth,
                                             std::shared_ptr<ast::TermSumNode<LatexPhase>>& sum,
                                             const ScopeNeeds& base_needs) {
  if (top) {
    end_spine(spine);
    depth_[id] = depth;
    set_needs(id, base_needs);
    return settle(id, LatexExpr::TermSum{std::move(sum), {}});
  }
  if (depth > ast::kDeepLevels) return stop(too_deep(id));
  if (++made_ > limits_.max_nodes) {
    return stop(DecodeError{DecodeError::ExpressionTooLarge{limits_.max_nodes}});
  }
  state_[id] = State::Done;
  return std::nullopt;
}

// The level `id` of the innermost spine built as its frame builds it, from its children on the
// value stacks from `first_value` on; the spine ends first at its top.
bool ExprDecoder::finish_level(const Spine& spine, std::uint64_t id, std::size_t first_value,
                               bool top) {
  const Frame frame = Frame::of(id, static_cast<std::uint32_t>(slots_.size()), 0, 0,
                                static_cast<std::uint32_t>(first_value));
  if (top) end_spine(spine);
  return finish(frame);
}

void ExprDecoder::end_spine(const Spine& spine) {
  frames_.pop_back();
  spines_.pop_back();
  spine_ids_.truncate(spine.first_id);
  spine_terms_.resize(spine.first_term);
}

// Gives the levels of the innermost spine from its top down to `level` back to frames, as the
// general walk has them when `level` has its operand below on the value stacks: `below` (of
// node `below_id`) pushed there, or already there when null.
bool ExprDecoder::give_back(std::size_t level, Cell below, std::uint64_t below_id) {
  const Spine spine = spines_.back();
  frames_.pop_back();
  spines_.pop_back();
  std::size_t literal = spine.first_literal;
  for (std::size_t k = 0; k <= level; ++k) {
    const std::uint32_t entry = spine_ids_[spine.first_id + k];
    const std::uint64_t id = entry_id(entry);
    // A `c * (...)` level has taken its literal and gone into its operand.
    const bool literal_first = entry_kind(entry) == SpineKind::ConstantTimes;
    if (!push_frame(id, slots_.size(), literal, literal_first ? 2 : 1)) return false;
    if (literal_first) ++literal;
  }
  spine_ids_.truncate(spine.first_id);
  spine_terms_.resize(spine.first_term);
  if (below != nullptr) {
    values_.push_back(std::move(below));
    value_ids_.push_back(below_id);
  }
  return true;
}

ast::WrapForm ExprDecoder::wrap_form(SpineKind kind) {
  switch (kind) {
    case SpineKind::Negation:
      return ast::WrapForm::Negated;
    case SpineKind::TimesConstant:
      return ast::WrapForm::TimesConstant;
    case SpineKind::ConstantTimes:
      return ast::WrapForm::ConstantTimes;
    case SpineKind::OverConstant:
      return ast::WrapForm::OverConstant;
    case SpineKind::Addition:
    case SpineKind::RightAddition:
      break;
  }
  return ast::WrapForm::None;
}

Cell ExprDecoder::cell_of(LatexExpr expr) {
  return std::make_shared<const ast::Located<LatexExpr>>(
      ast::Located<LatexExpr>{std::move(expr), {}});
}

// The node a grown chain stands for with `wraps` around it, innermost first: what the frames
// would have built.
LatexExpr ExprDecoder::sum_expr(std::shared_ptr<ast::TermSumNode<LatexPhase>> sum,
                                const std::vector<ast::TermWrap>& wraps) {
  LatexExpr expr = LatexExpr::TermSum{std::move(sum), {}};
  for (const ast::TermWrap& wrap : wraps) {
    const LRef inner = LRef::adopt(cell_of(std::move(expr)));
    const auto product = ast::located(ast::BinaryNumericOp::Mul);
    switch (wrap.form) {
      case ast::WrapForm::Negated:
        expr = LatexExpr::OverloadedUnaryNumeric{ast::located(ast::UnaryNumericOp::Neg), inner, {}};
        break;
      case ast::WrapForm::TimesConstant:
        expr = LatexExpr::OverloadedBinaryNumeric{product, inner, wrap.constant(), {}};
        break;
      case ast::WrapForm::ConstantTimes:
        expr = LatexExpr::OverloadedBinaryNumeric{product, wrap.constant(), inner, {}};
        break;
      case ast::WrapForm::OverConstant:
        expr = LatexExpr::OverloadedBinaryNumeric{
            ast::located(ast::BinaryNumericOp::Div), inner, wrap.constant(), {}};
        break;
      case ast::WrapForm::None:
        support::throw_internal_error("a spine's wrap of no form");
    }
  }
  return expr;
}

std::optional<LRef> ExprDecoder::optional_ref(const Cell& cell) {
  if (cell == nullptr) return std::nullopt;
  return LRef::adopt(cell);
}

std::vector<LRef> ExprDecoder::refs_of(std::span<const Cell> cells, std::size_t begin,
                                       std::size_t end) {
  std::vector<LRef> refs;
  refs.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) refs.push_back(LRef::adopt(cells[i]));
  return refs;
}

Decoded<LatexExpr> ExprDecoder::build(const ExprNodeMsg& node, ast::LaTeXMetadata ext,
                                      std::span<const Cell> c, ScopeNeeds& needs) {
  const std::int32_t op = node.op - 1;
  switch (node.kind) {
    case NodeKind::Tuple:
      return LatexExpr::Tuple{refs_of(c, 0, c.size()), std::move(ext)};
    case NodeKind::List:
      return LatexExpr::List{refs_of(c, 0, c.size()), std::move(ext)};
    case NodeKind::Dict: {
      const std::size_t keys = node.list(0).size();
      const std::size_t pairs = std::min(keys, node.list(1).size());
      std::vector<ast::DictEntries<LatexPhase>::Entry> entries;
      entries.reserve(pairs);
      for (std::size_t i = 0; i < pairs; ++i) {
        entries.emplace_back(child_ref(c[i]), child_ref(c[keys + i]));
      }
      return LatexExpr::Dict{ast::DictEntries<LatexPhase>(std::move(entries)), std::move(ext)};
    }
    case NodeKind::Slice:
      return LatexExpr::Slice{ast::located(ast::SliceSpec<LatexPhase>{
                                  optional_ref(c[0]), optional_ref(c[1]), optional_ref(c[2])}),
                              std::move(ext)};
    case NodeKind::Range: {
      using Spec = ast::RangeSpec<LatexPhase>;
      if (c[0] == nullptr) {
        if (c[2] != nullptr) return std::unexpected(invalid_protobuf_message());
        return LatexExpr::Range{Spec{Spec::To{child_ref(c[1])}}, std::move(ext)};
      }
      if (c[2] == nullptr) {
        return LatexExpr::Range{Spec{Spec::FromTo{child_ref(c[0]), child_ref(c[1])}},
                                std::move(ext)};
      }
      return LatexExpr::Range{
          Spec{Spec::FromToStep{child_ref(c[0]), child_ref(c[1]), child_ref(c[2])}},
          std::move(ext)};
    }
    case NodeKind::Lambda: {
      auto pattern = lambda_pattern(c[1]);
      if (!pattern) return std::unexpected(std::move(pattern.error()));
      if (!close_binder(needs, pattern->second)) ill_scoped_ = true;
      return LatexExpr::Lam{std::move(pattern->first), std::nullopt, child_ref(c[0]),
                            std::move(ext)};
    }
    case NodeKind::App:
      return LatexExpr::App{child_ref(c[0]), child_ref(c[1]), std::move(ext)};
    case NodeKind::UnaryNumeric:
      return LatexExpr::OverloadedUnaryNumeric{ast::located(static_cast<ast::UnaryNumericOp>(op)),
                                               child_ref(c[0]), std::move(ext)};
    case NodeKind::UnaryLogical:
      return LatexExpr::OverloadedUnaryLogical{ast::located(ast::UnaryLogicalOp{}), child_ref(c[0]),
                                               std::move(ext)};
    case NodeKind::BinaryNumeric: {
      const auto located_op = ast::located(static_cast<ast::BinaryNumericOp>(op));
      // A chain of terms reads back compact, as the loop that wrote it built it.
      if (compact_sums_ && ext.is_empty()) {
        if (auto chain = ast::chain_with_term(located_op, child_ref(c[0]), child_ref(c[1]), {}))
          return (*chain)->inner;
      }
      return LatexExpr::OverloadedBinaryNumeric{located_op, child_ref(c[0]), child_ref(c[1]),
                                                std::move(ext)};
    }
    case NodeKind::BinaryLogical:
      return LatexExpr::OverloadedBinaryLogical{ast::located(static_cast<ast::BinaryLogicalOp>(op)),
                                                child_ref(c[0]), child_ref(c[1]), std::move(ext)};
    case NodeKind::Comparison:
      return LatexExpr::OverloadedComparison{
          ast::build_comparison_node_payload(static_cast<std::uint8_t>(kComparisonOps[op]),
                                             std::move(ext), child_ref(c[0]), child_ref(c[1]))};
    case NodeKind::NumericFold: {
      const auto located_op = ast::located(static_cast<ast::OverloadedFoldOp>(op));
      if (compact_sums_ && ext.is_empty()) {
        if (auto sum = ast::list_term_sum(located_op, child_ref(c[0]), {})) return (*sum)->inner;
      }
      return LatexExpr::OverloadedNumericFold{located_op, child_ref(c[0]), std::move(ext)};
    }
    case NodeKind::TensorFold: {
      std::optional<std::vector<ast::Located<std::uint64_t>>> axes;
      if (!node.list(0).empty()) {
        axes.emplace();
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
          const auto& literal = std::get<LatexExpr::Literal>(c[i]->inner.node);
          const auto& integer =
              std::get<ast::LiteralValue<LatexPhase>::Integer>(literal.literal.inner.node);
          axes->push_back(ast::located(static_cast<std::uint64_t>(integer.value.inner)));
        }
      } else if (!node.list(1).empty()) {
        axes.emplace();
        for (const std::uint64_t axis : node.list(1)) axes->push_back(ast::located(axis));
      }
      return LatexExpr::FoldTensorLike{ast::located(static_cast<ast::OverloadedFoldOp>(op)),
                                       child_ref(c.back()), std::move(axes), std::move(ext)};
    }
    case NodeKind::ArrayApplication:
      if (op == 0) return LatexExpr::Map{child_ref(c[0]), child_ref(c[1]), std::move(ext)};
      if (op == 1) return LatexExpr::FlatMap{child_ref(c[0]), child_ref(c[1]), std::move(ext)};
      return LatexExpr::Filter{child_ref(c[0]), child_ref(c[1]), std::move(ext)};
    case NodeKind::ArrayOp:
      switch (op) {
        case 0:
          return LatexExpr::OverloadedShapeOp{ast::located(ast::ShapeOp::shape()), child_ref(c[0]),
                                              std::move(ext)};
        case 1:
          return LatexExpr::Rows{child_ref(c[0]), std::move(ext)};
        case 2:
          return LatexExpr::Indices{child_ref(c[0]), std::move(ext)};
        default:
          return LatexExpr::ToStream{child_ref(c[0]), std::move(ext)};
      }
    case NodeKind::Roll:
      return LatexExpr::Roll{child_ref(c[0]), child_ref(c[1]), node.ref(2), std::move(ext)};
    case NodeKind::LenAt:
      if (!node.ref(1)) return std::unexpected(missing_field("LenAt.axis", "ExprNode"));
      return LatexExpr::OverloadedShapeOp{
          ast::located(ast::ShapeOp::len_at(ast::located(*node.ref(1)))), child_ref(c[0]),
          std::move(ext)};
    case NodeKind::Subscript:
      return LatexExpr::Subscript{
          child_ref(c[0]),
          ast::located(ast::SubscriptItems<ast::LatexPhase>(refs_of(c, 1, c.size()))),
          std::move(ext)};
    case NodeKind::DictOp:
      return LatexExpr::DictOp{ast::located(static_cast<ast::DictOpKind>(op)), child_ref(c[0]),
                               std::move(ext)};
    case NodeKind::Enumerate:
      return LatexExpr::Enumerate{child_ref(c[0]), std::move(ext)};
    case NodeKind::NdEnumerate:
      return LatexExpr::NDEnumerate{child_ref(c[0]), std::move(ext)};
    case NodeKind::Unique:
      return LatexExpr::Unique{child_ref(c[0]), std::move(ext)};
    case NodeKind::GenArray:
      return LatexExpr::GenArray{child_ref(c[0]), refs_of(c, 1, c.size()), std::move(ext)};
    case NodeKind::GenDict:
      return LatexExpr::GenDict{child_ref(c[0]), child_ref(c[1]), std::move(ext)};
    default:  // the leaves never open a frame
      support::throw_internal_error("a leaf node of an expression message reached its close");
  }
}

// `lhs op term`, the term read in place (read_term_in_place): a compact chain grows by its
// values; anything else is built from its cells as when decoded.
LatexExpr ExprDecoder::add_read_term(const Cell& left, ast::LaTeXMetadata ext) {
  const ReadTerm read = std::move(read_terms_.back());
  read_terms_.pop_back();
  const auto op = ast::located(static_cast<ast::BinaryNumericOp>(read.op - 1));
  const LRef lhs = child_ref(left);
  const auto make_term = [&] { return LRef::adopt(materialize(read.id)); };
  if (auto grown = ast::chain_with_plain_term(op, lhs, read.term, make_term))
    return std::move(*grown);
  if (auto tree = tree_with_read_term(op.inner, read, lhs, /*term_first=*/false))
    return std::move(*tree);
  const LRef rhs = make_term();
  if (auto chain = ast::chain_with_term(op, lhs, rhs, {})) return (*chain)->inner;
  return LatexExpr::OverloadedBinaryNumeric{op, lhs, rhs, std::move(ext)};
}

// `term op rhs`, the term read in place (an addition whose right operand was decoded first).
LatexExpr ExprDecoder::read_term_added_to(const Cell& right) {
  const ReadTerm read = std::move(read_terms_.back());
  read_terms_.pop_back();
  const auto op = ast::located(static_cast<ast::BinaryNumericOp>(read.op - 1));
  const LRef rhs = child_ref(right);
  if (auto tree = tree_with_read_term(op.inner, read, rhs, /*term_first=*/true))
    return std::move(*tree);
  const LRef lhs = LRef::adopt(materialize(read.id));
  if (auto chain = ast::chain_with_term(op, lhs, rhs, {})) return (*chain)->inner;
  return LatexExpr::OverloadedBinaryNumeric{op, lhs, rhs, {}};
}

// A term read in place added to a compact tree (before it when `term_first`), as
// tree_with_operands adds the term's cells to it (ast::plain_tree_with_operands): no cell is made
// for the term unless its template is new. Nothing when the other operand is no compact tree, or
// the addition stays a node of its own.
std::optional<LatexExpr> ExprDecoder::tree_with_read_term(ast::BinaryNumericOp op,
                                                          const ReadTerm& read, const LRef& other,
                                                          bool term_first) {
  const auto* sum = other->inner.get_if<LatexExpr::TermSum>();
  std::shared_ptr<ast::TermSumNode<LatexPhase>> wrapped;
  const ast::TermSumNode<LatexPhase>* grown = nullptr;
  if (sum != nullptr && sum->ext.is_empty() && sum->sum->form == ast::TermSumForm::Tree) {
    grown = sum->sum.get();
  } else {
    wrapped = wrapped_tree(other, /*at_back=*/!term_first);
    if (wrapped == nullptr) return std::nullopt;
    grown = wrapped.get();
  }
  const ast::PlainTreeStep step{true, read.term, ast::BinaryNumericOp::Add, read.id};
  ast::PlainTreeSide term_side{ast::PlainTreeKind::Written, 1, nullptr, {&step, 1}};
  ast::PlainTreeSide tree_side{ast::PlainTreeKind::Tree, grown->count, grown, {}};
  const auto make_term = [&](std::uint64_t id) { return LRef::adopt(materialize(id)); };
  auto tree = term_first ? ast::plain_tree_with_operands(op, term_side, tree_side, make_term)
                         : ast::plain_tree_with_operands(op, tree_side, term_side, make_term);
  if (tree == nullptr) {
    // The wraps were appended where the addition grows the tree, which it always does.
    if (wrapped != nullptr) support::throw_internal_error("a wrapped tree did not grow by a term");
    return std::nullopt;
  }
  return LatexExpr::TermSum{std::move(tree), {}};
}

// The compact tree under the wraps `other` is (`-(t + e)` read level by level: the sum below is
// negated), as tree_with_operands grows it by a term: over the tree's stores, its windows its own
// when the term goes before them, the wraps appended as steps, which the addition then follows.
// Null when `other` is no wrapped tree, or its tree does not own the end the addition grows it at
// (on its right when `at_back`): tree_with_operands would copy it, which the general walk does.
std::shared_ptr<ast::TermSumNode<LatexPhase>> ExprDecoder::wrapped_tree(const LRef& other,
                                                                        bool at_back) {
  if (!ast::tree_wraps_enabled()) return nullptr;
  std::vector<ast::TermWrap> wraps;
  const LRef& below = ast::peeled_wraps(other, wraps);
  const auto* sum = below->inner.get_if<LatexExpr::TermSum>();
  if (wraps.empty() || sum == nullptr || sum->sum->form != ast::TermSumForm::Tree) return nullptr;
  const ast::TermSumNode<LatexPhase>& tree = *sum->sum;
  const ast::TermSteps& steps = *tree.steps;
  // A compact tree keeps its root's metadata at its last step, the root's addition.
  const ast::TermSteps::Decoded last = steps.step(tree.step_count - 1);
  if (last.kind != ast::TermSteps::Kind::Addition ||
      !(sum->ext == steps.addition(last.id).node_ext))
    return nullptr;
  const bool owned = steps.at_back(tree.step_count) &&
                     (at_back ? tree.records->at_back(tree.count, tree.index_count)
                              : tree.records->at_front() && steps.at_front());
  if (!owned || !support::fast_road(support::FastRoad::kChainsRead)) return nullptr;
  auto grown = std::make_shared<ast::TermSumNode<LatexPhase>>(tree);
  if (!at_back) {
    grown->records = std::make_shared<ast::TermRecords>(*tree.records);
    grown->steps = std::make_shared<ast::TermSteps>(*tree.steps);
  }
  for (const ast::TermWrap& wrap : wraps) {
    grown->steps->push_wrap(grown->steps->wrap_for(wrap));
    grown->step_count += 1;
  }
  return grown;
}

// A lambda's decoded pattern expression as a pattern with its width: free variables,
// bound positions and tuples of those; anything else is no pattern. Every position must
// name one of the pattern's own variables (below the count of its bound leaves): the
// width is what typing and evaluation make a slot for. Shared parts are converted once.
Decoded<std::pair<ast::PatternRef<LatexPhase>, std::uint64_t>> ExprDecoder::lambda_pattern(
    const Cell& root) {
  struct Converted {
    ast::PatternRef<LatexPhase> pattern;
    std::uint64_t width;
    std::uint64_t leaves;  // bound leaves, shared parts counted per use (saturating)
  };
  std::unordered_map<const void*, Converted> done;
  std::vector<std::pair<const ast::Located<LatexExpr>*, std::size_t>> stack{{root.get(), 0}};
  while (!stack.empty()) {
    auto& [cell, next] = stack.back();
    const LatexExpr& expr = cell->inner;
    if (const auto* tuple = expr.get_if<LatexExpr::Tuple>()) {
      if (next < tuple->components.size()) {
        const auto* part = tuple->components[next++].get();
        if (!done.contains(part)) stack.emplace_back(part, 0);
        continue;
      }
      LatexPattern::Tuple pattern;
      std::uint64_t width = 0;
      std::uint64_t leaves = 0;
      for (const auto& component : tuple->components) {
        const Converted& part = done.at(component.get());
        pattern.patterns.push_back(part.pattern);
        width = std::max(width, part.width);
        leaves = leaves + part.leaves < leaves ? UINT64_MAX : leaves + part.leaves;
      }
      done.emplace(
          cell,
          Converted{ast::PatternRef<LatexPhase>(ast::located(LatexPattern(std::move(pattern)))),
                    width, leaves});
    } else if (const auto* bvar = expr.get_if<LatexExpr::BVar>()) {
      const std::uint64_t offset = bvar->index.var_offset;
      done.emplace(cell, Converted{ast::PatternRef<LatexPhase>(ast::located(
                                       LatexPattern(LatexPattern::BVar{offset, std::nullopt, {}}))),
                                   offset == UINT64_MAX ? offset : offset + 1, 1});
    } else if (const auto* fvar = expr.get_if<LatexExpr::FVar>()) {
      done.emplace(cell, Converted{ast::PatternRef<LatexPhase>(ast::located(
                                       LatexPattern(LatexPattern::FVar{fvar->name, {}}))),
                                   0, 0});
    } else {
      return std::unexpected(invalid_protobuf_message());
    }
    stack.pop_back();
  }
  Converted& result = done.at(root.get());
  if (result.width > result.leaves) return std::unexpected(invalid_protobuf_message());
  return std::pair{std::move(result.pattern), result.width};
}

}  // namespace decoding

namespace {

// The lists whose walk is made on the heap, where a stop leaves it to another thread to free:
// an allocation per list costs nothing beside a walk this long.
constexpr std::size_t kDecoderOnHeapNodes = std::size_t{1} << 16;

}  // namespace

Decoded<ast::ExprRef<ast::LatexPhase>> decode_expr(const ExprMsg& expr,
                                                   const DecodeLimits& limits) {
  const std::size_t nodes =
      expr.node_bytes.empty() ? expr.expr_nodes.size() : expr.node_bytes.size();
  if (nodes < kDecoderOnHeapNodes) return decoding::ExprDecoder(expr, limits).run(expr.root_id);
  // Stopped by Ctrl-C, the walk of a list of millions of nodes leaves its tables and the cells
  // they hold to another thread to free, as the caller waits for the stop meanwhile.
  auto decoder = std::make_unique<decoding::ExprDecoder>(expr, limits);
  const support::ReleaseInBackgroundOnUnwind abandoned(decoder);
  return decoder->run(expr.root_id);
}

}  // namespace bq::protobuf
