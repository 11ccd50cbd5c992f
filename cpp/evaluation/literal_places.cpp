#include "evaluation/literal_places.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <bit>
#include <span>
#include <utility>
#include <vector>

#include "compiler_ir/ir_operands.h"

namespace bq::evaluation {

namespace {

using ast::TypedExpr;
using ast::TypedPhase;
using compiler_ir::IrKind;
using compiler_ir::NodeId;
namespace operands = compiler_ir::operands;
using PlacedInteger = ast::LiteralValue<TypedPhase>::Integer;
using PlacedFloat = ast::LiteralValue<TypedPhase>::Float;
using PlacedString = ast::LiteralValue<TypedPhase>::String;

// The child of a typed node at `position` (a subscript's body first, then its items), among the
// nodes a row's side is written with; none for a leaf, another node or a position past its
// children.
const CheckedExpr* typed_child(const CheckedExpr& e, std::uint32_t position) {
  const TypedExpr& node = e.inner;
  if (const auto* v = node.get_if<TypedExpr::OverloadedBinaryNumeric>())
    return position == 0 ? v->lhs.get() : position == 1 ? v->rhs.get() : nullptr;
  if (const auto* subscript = node.get_if<TypedExpr::Subscript>()) {
    if (position == 0) return subscript->body.get();
    const auto& items = subscript->subscripts.inner;
    return position <= items.size() ? items[position - 1].get() : nullptr;
  }
  if (const auto* v = node.get_if<TypedExpr::OverloadedUnaryNumeric>())
    return position == 0 ? v->arg.get() : nullptr;
  if (const auto* fold = node.get_if<TypedExpr::OverloadedNumericFold>())
    return position == 0 ? fold->operand.get() : nullptr;
  if (const auto* list = node.get_if<TypedExpr::List>())
    return position < list->elements.size() ? list->elements[position].get() : nullptr;
  return nullptr;
}

// The lines of a cell asked for: a row's nodes were made long before it is compiled and are
// cold, and the places' walks would meet their misses one after another. A hint, never a read.
[[gnu::always_inline]] inline void prefetch_cell(const CheckedExpr* cell) {
  // A line every 64 bytes and the cell's last byte: each line it spans, with no loop.
  constexpr std::size_t kCacheLine = 64;
  const char* from = reinterpret_cast<const char*>(cell);
  constexpr std::size_t kLines = (sizeof(CheckedExpr) + kCacheLine - 1) / kCacheLine;
  for (std::size_t k = 0; k < kLines; ++k) __builtin_prefetch(from + k * kCacheLine);
  __builtin_prefetch(from + sizeof(CheckedExpr) - 1);
}

// The children of `e` that typed_child gives, asked for at once. Inline, as the prefetches must
// be: a function of prefetches alone reads as one without effects, whose calls are dropped.
[[gnu::always_inline]] inline void prefetch_typed_children(const CheckedExpr& e) {
  const TypedExpr& node = e.inner;
  if (const auto* v = node.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
    prefetch_cell(v->lhs.get());
    prefetch_cell(v->rhs.get());
  } else if (const auto* subscript = node.get_if<TypedExpr::Subscript>()) {
    // Its body, mostly a name every row's tree holds, is warm.
    for (const auto& item : subscript->subscripts.inner) prefetch_cell(item.get());
  } else if (const auto* u = node.get_if<TypedExpr::OverloadedUnaryNumeric>()) {
    prefetch_cell(u->arg.get());
  } else if (const auto* fold = node.get_if<TypedExpr::OverloadedNumericFold>()) {
    prefetch_cell(fold->operand.get());
  } else if (const auto* list = node.get_if<TypedExpr::List>()) {
    for (const auto& element : list->elements) prefetch_cell(element.get());
  }
}

bool placed_literal_node(const compiler_ir::IrNode& n, compiler_ir::LiteralKind kind) {
  return n.kind == IrKind::Literal && operands::Literal::literal_kind(n) == kind;
}

// A node met while the places are listed: its cell and module node, the entry it is a child of
// and its position there.
struct Visit {
  const CheckedExpr* cell;
  NodeId node;
  std::uint32_t parent;
  std::uint32_t position;
};
constexpr std::uint32_t kNoParent = 0xFFFFFFFF;

}  // namespace

std::optional<LiteralPlaces> LiteralPlaces::of(const compiler_ir::IrModule& module,
                                               const CheckedExpr& body, NodeId root) {
  LiteralPlaces out;
  std::vector<Visit> visits;
  std::vector<std::uint32_t> stack;
  visits.push_back({&body, root, kNoParent, 0});
  stack.push_back(0);
  // The children of a visit, pushed so that the first is met first.
  const auto children = [&](std::uint32_t at, std::span<const CheckedExpr* const> cells,
                            std::span<const NodeId> nodes) {
    for (std::size_t k = cells.size(); k-- > 0;) {
      visits.push_back({cells[k], nodes[k], at, static_cast<std::uint32_t>(k)});
      stack.push_back(static_cast<std::uint32_t>(visits.size() - 1));
    }
  };
  while (!stack.empty()) {
    if (visits.size() > kMostMatchedNodes) return std::nullopt;
    const std::uint32_t at = stack.back();
    stack.pop_back();
    const Visit visit = visits[at];
    const TypedExpr& e = visit.cell->inner;
    const compiler_ir::IrNode& n = module.node(visit.node);
    if (const auto* literal = e.get_if<TypedExpr::Literal>()) {
      Place place;
      place.node = visit.node;
      place.cell_span = visit.cell->src_span.get_if();
      place.span = literal->literal.src_span.get_if();
      const auto& value = literal->literal.inner;
      if (const auto* i = value.get_if<PlacedInteger>()) {
        if (!placed_literal_node(n, compiler_ir::LiteralKind::Integer) ||
            operands::Literal::integer(n) != i->value.inner)
          return std::nullopt;
        place.kind = Kind::kInteger;
        place.value_span = i->value.src_span.get_if();
      } else if (const auto* f = value.get_if<PlacedFloat>()) {
        if (!placed_literal_node(n, compiler_ir::LiteralKind::Float) ||
            std::bit_cast<std::uint64_t>(operands::Literal::floating(n)) !=
                std::bit_cast<std::uint64_t>(f->value.inner))
          return std::nullopt;
        place.kind = Kind::kFloat;
        place.value_span = f->value.src_span.get_if();
      } else if (const auto* t = value.get_if<PlacedString>()) {
        if (!placed_literal_node(n, compiler_ir::LiteralKind::String) ||
            module.string_literal(operands::Literal::string(n)) != t->value.inner)
          return std::nullopt;
        place.kind = Kind::kString;
        place.value_span = t->value.src_span.get_if();
      } else {
        return std::nullopt;  // a truth value
      }
      // The positions from the root down, read up from the literal.
      place.first_step = static_cast<std::uint32_t>(out.steps_.size());
      for (std::uint32_t v = at; visits[v].parent != kNoParent; v = visits[v].parent)
        out.steps_.push_back(visits[v].position);
      place.steps = static_cast<std::uint32_t>(out.steps_.size()) - place.first_step;
      std::reverse(out.steps_.begin() + place.first_step, out.steps_.end());
      out.places_.push_back(place);
    } else if (e.get_if<TypedExpr::FVar>() != nullptr) {
      if (n.kind != IrKind::FVar) return std::nullopt;
    } else if (const auto* v = e.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
      if (n.kind != IrKind::OverloadedBinaryNumeric &&
          n.kind != IrKind::OverloadedBinaryNumericScalar)
        return std::nullopt;
      const CheckedExpr* cells[] = {v->lhs.get(), v->rhs.get()};
      const NodeId nodes[] = {operands::OverloadedBinaryNumeric::lhs(n),
                              operands::OverloadedBinaryNumeric::rhs(n)};
      children(at, cells, nodes);
    } else if (const auto* v = e.get_if<TypedExpr::OverloadedUnaryNumeric>()) {
      if (n.kind != IrKind::OverloadedUnaryNumeric &&
          n.kind != IrKind::OverloadedUnaryNumericScalar)
        return std::nullopt;
      const CheckedExpr* cells[] = {v->arg.get()};
      const NodeId nodes[] = {operands::OverloadedUnaryNumeric::arg(n)};
      children(at, cells, nodes);
    } else if (const auto* subscript = e.get_if<TypedExpr::Subscript>()) {
      if (n.kind != IrKind::Subscript) return std::nullopt;
      const auto& items = subscript->subscripts.inner;
      const std::span<const NodeId> item_nodes =
          module.children(operands::Subscript::subscripts(n));
      if (item_nodes.size() != items.size()) return std::nullopt;
      std::vector<const CheckedExpr*> cells{subscript->body.get()};
      std::vector<NodeId> nodes{operands::Subscript::body(n)};
      for (std::size_t k = 0; k < items.size(); ++k) {
        cells.push_back(items[k].get());
        nodes.push_back(item_nodes[k]);
      }
      children(at, cells, nodes);
    } else if (const auto* fold = e.get_if<TypedExpr::OverloadedNumericFold>()) {
      if (n.kind != IrKind::OverloadedNumericFold) return std::nullopt;
      const CheckedExpr* cells[] = {fold->operand.get()};
      const NodeId nodes[] = {operands::OverloadedNumericFold::operand(n)};
      children(at, cells, nodes);
    } else if (const auto* list = e.get_if<TypedExpr::List>()) {
      // A long run of literals is kept whole, another node kind: lowered afresh.
      if (n.kind != IrKind::List) return std::nullopt;
      const std::span<const NodeId> nodes = module.children(operands::List::elements(n));
      if (nodes.size() != list->elements.size()) return std::nullopt;
      std::vector<const CheckedExpr*> cells;
      for (const auto& element : list->elements) cells.push_back(element.get());
      children(at, cells, nodes);
    } else {
      return std::nullopt;
    }
  }
  // Read in the order of their nodes: the values each node takes are then found side by side,
  // with no sort a row (family_body_memo.cpp's one_value_each). Listed so far in the walk's
  // order, each is numbered by it first.
  for (std::uint32_t k = 0; k < out.places_.size(); ++k) out.places_[k].slot = k;
  std::stable_sort(out.places_.begin(), out.places_.end(),
                   [](const Place& a, const Place& b) { return a.node < b.node; });
  out.walk_.resize(out.places_.size());
  std::size_t deepest = 0;
  for (std::uint32_t k = 0; k < out.places_.size(); ++k) {
    Place& place = out.places_[k];
    out.walk_[place.slot].place = k;
    place.slot = out.counts_[static_cast<std::size_t>(place.kind)]++;
    deepest = std::max<std::size_t>(deepest, place.steps);
  }
  // A node's places are side by side (sorted by node): its first is the one kept.
  out.slots_by_node_.assign(module.node_count(), 0);
  for (const Place& place : out.places_) {
    std::uint32_t& slot = out.slots_by_node_[place.node];
    if (slot != 0 || place.kind == Kind::kString) continue;
    slot = (place.slot + 1) | (place.kind == Kind::kFloat ? kFloatSlot : 0);
  }
  for (std::size_t w = 1; w < out.walk_.size(); ++w) {
    const Place& before = out.places_[out.walk_[w - 1].place];
    const Place& place = out.places_[out.walk_[w].place];
    std::uint32_t shared = 0;
    // A literal is a leaf: the path before it ends at it, never inside this one's.
    while (shared < before.steps && shared < place.steps &&
           out.steps_[before.first_step + shared] == out.steps_[place.first_step + shared])
      ++shared;
    out.walk_[w].shared = shared;
  }
  out.path_.resize(deepest + 1);
  out.list_item_places(module, body, root);
  return out;
}

void LiteralPlaces::list_item_places(const compiler_ir::IrModule& module, const CheckedExpr& body,
                                     NodeId root) {
  const auto* subscript = body.inner.get_if<TypedExpr::Subscript>();
  const compiler_ir::IrNode& n = module.node(root);
  if (subscript == nullptr || n.kind != IrKind::Subscript) return;
  const std::span<const NodeId> item_nodes = module.children(operands::Subscript::subscripts(n));
  const std::size_t axes = item_nodes.size();
  if (axes == 0 || axes > kMostItemAxes || places_.size() != axes ||
      subscript->subscripts.inner.size() != axes)
    return;
  // Items merged into one node hold two values at it, which the module's road sorts out.
  for (std::size_t a = 0; a < axes; ++a)
    for (std::size_t b = a + 1; b < axes; ++b)
      if (item_nodes[a] == item_nodes[b]) return;
  constexpr std::uint32_t kUnplaced = 0xFFFFFFFF;
  std::vector<std::uint32_t> item_places(axes, kUnplaced);
  for (std::uint32_t k = 0; k < places_.size(); ++k) {
    const Place& place = places_[k];
    if (place.kind != Kind::kInteger || place.steps != 1) return;
    const std::uint32_t position = steps_[place.first_step];
    if (position == 0 || position > axes) return;  // the subscript's body, not an item
    const std::size_t axis = position - 1;
    if (item_nodes[axis] != place.node || item_places[axis] != kUnplaced) return;
    item_places[axis] = k;
  }
  item_places_ = std::move(item_places);
}

bool LiteralPlaces::read_items(const CheckedExpr& next, std::span<std::int64_t> values) const {
  const auto* subscript = next.inner.get_if<TypedExpr::Subscript>();
  if (subscript == nullptr) return false;
  const auto& items = subscript->subscripts.inner;
  if (items.size() != item_places_.size() || values.size() != items.size()) return false;
  for (std::size_t axis = 0; axis < items.size(); ++axis) {
    const CheckedExpr* cell = items[axis].get();
    const Place& place = places_[item_places_[axis]];
    const auto* literal = cell == nullptr ? nullptr : cell->inner.get_if<TypedExpr::Literal>();
    if (literal == nullptr || cell->src_span.get_if() != place.cell_span ||
        literal->literal.src_span.get_if() != place.span)
      return false;
    const auto* i = literal->literal.inner.get_if<PlacedInteger>();
    if (i == nullptr || i->value.src_span.get_if() != place.value_span) return false;
    values[axis] = i->value.inner;
  }
  return true;
}

bool LiteralPlaces::read(const CheckedExpr& next,
                         std::vector<std::pair<NodeId, std::int64_t>>& integers,
                         std::vector<std::pair<NodeId, double>>& floats,
                         std::vector<std::pair<NodeId, const std::string*>>& strings) const {
  integers.resize(counts_[static_cast<std::size_t>(Kind::kInteger)]);
  floats.resize(counts_[static_cast<std::size_t>(Kind::kFloat)]);
  strings.resize(counts_[static_cast<std::size_t>(Kind::kString)]);
  // Each cell above a place is walked to once, from the cell the paths of this place and the
  // one before it share, and its children asked for as it is reached.
  const CheckedExpr** path = path_.data();
  path[0] = &next;
  prefetch_typed_children(next);
  for (const WalkStep& step : walk_) {
    const Place& place = places_[step.place];
    for (std::uint32_t k = step.shared; k < place.steps; ++k) {
      const CheckedExpr* cell = typed_child(*path[k], steps_[place.first_step + k]);
      if (cell == nullptr) return false;
      path[k + 1] = cell;
      if (k + 1 < place.steps) prefetch_typed_children(*cell);
    }
    const CheckedExpr* cell = path[place.steps];
    const auto* literal = cell->inner.get_if<TypedExpr::Literal>();
    if (literal == nullptr || cell->src_span.get_if() != place.cell_span ||
        literal->literal.src_span.get_if() != place.span)
      return false;
    const auto& value = literal->literal.inner;
    switch (place.kind) {
      case Kind::kInteger: {
        const auto* i = value.get_if<PlacedInteger>();
        if (i == nullptr || i->value.src_span.get_if() != place.value_span) return false;
        integers[place.slot] = {place.node, i->value.inner};
        break;
      }
      case Kind::kFloat: {
        const auto* f = value.get_if<PlacedFloat>();
        if (f == nullptr || f->value.src_span.get_if() != place.value_span) return false;
        floats[place.slot] = {place.node, f->value.inner};
        break;
      }
      case Kind::kString: {
        const auto* t = value.get_if<PlacedString>();
        if (t == nullptr || t->value.src_span.get_if() != place.value_span) return false;
        strings[place.slot] = {place.node, &t->value.inner.str()};
        break;
      }
    }
  }
  return true;
}

}  // namespace bq::evaluation
