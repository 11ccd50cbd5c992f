#include "evaluation/family_body_memo.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "ast/deep_recursion.h"
#include "compiler_ir/ir_operands.h"
#include "support/fast_roads.h"

namespace bq::evaluation {

namespace {

using ast::TypedExpr;
using ast::TypedPhase;
using compiler_ir::IrKind;
using compiler_ir::IrModule;
using compiler_ir::NodeId;
namespace operands = compiler_ir::operands;
using Integer = ast::LiteralValue<TypedPhase>::Integer;

bool same_cell(const ast::SrcSpan& a, const ast::SrcSpan& b) { return a.get_if() == b.get_if(); }

// The same typing: the cells the typing memo copies, else equal records.
bool same_ext(const ast::TypedExt& a, const ast::TypedExt& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        const auto& y = std::get<std::decay_t<decltype(x)>>(b);
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, ast::WithTypeAndDictionary>) {
          if (x.type_.same_cell(y.type_) && x.dictionary == y.dictionary) return x.inner == y.inner;
        } else {
          if (x.type_.same_cell(y.type_)) return x.inner == y.inner;
        }
        return x == y;
      },
      a);
}

const Integer* integer_literal(const TypedExpr& node) {
  const auto* literal = node.get_if<TypedExpr::Literal>();
  return literal == nullptr ? nullptr : literal->literal.inner.get_if<Integer>();
}

// The kept body and the next one walked together beside the kept module, over the nodes a
// row's comparison is written with: each pair equal (spans' cells included) but for the values
// of integer literals, which are gathered with their nodes; a cell both hold is passed over
// whole (its node noted). Each cell of the next body met apart from the root must have its
// parent as its only holder, so that none is met twice there.
class BodyMatch {
 public:
  // `scratch`'s lists are emptied and gather the literals and cells met.
  BodyMatch(const IrModule& module, FamilyBodyMemo::Scratch& scratch)
      : literals(scratch.literals), passed(scratch.passed), m_(module) {
    literals.clear();
    passed.clear();
  }

  std::vector<std::pair<NodeId, std::int64_t>>& literals;  // node, the next body's value
  std::vector<NodeId>& passed;                             // the nodes of the cells passed over

  bool same(const CheckedExpr& a, const CheckedExpr& b, NodeId node) {
    const ast::RecursionStep step;
    if (&a == &b) {
      passed.push_back(node);
      return true;
    }
    if (!same_cell(a.src_span, b.src_span) || a.inner.node.index() != b.inner.node.index() ||
        !same_ext(a.inner.ext(), b.inner.ext()))
      return false;
    const TypedExpr& x = a.inner;
    const TypedExpr& y = b.inner;
    const compiler_ir::IrNode& n = m_.node(node);
    if (const auto* i = integer_literal(x)) {
      const auto* j = integer_literal(y);
      const auto& l = x.get_if<TypedExpr::Literal>()->literal;
      const auto& r = y.get_if<TypedExpr::Literal>()->literal;
      if (j == nullptr || !same_cell(l.src_span, r.src_span) ||
          !same_cell(i->value.src_span, j->value.src_span) || !same_ext(i->ext, j->ext) ||
          n.kind != IrKind::Literal ||
          operands::Literal::literal_kind(n) != compiler_ir::LiteralKind::Integer ||
          operands::Literal::integer(n) != i->value.inner)
        return false;
      literals.emplace_back(node, j->value.inner);
      return true;
    }
    if (const auto* var = x.get_if<TypedExpr::FVar>())
      return n.kind == IrKind::FVar && var->name == y.get_if<TypedExpr::FVar>()->name;
    if (const auto* var = x.get_if<TypedExpr::BVar>())
      return n.kind == IrKind::BVar && *var == *y.get_if<TypedExpr::BVar>();
    if (const auto* lam = x.get_if<TypedExpr::Lam>()) {
      const auto& other = *y.get_if<TypedExpr::Lam>();
      return n.kind == IrKind::Lam && lam->pattern.same_cell(other.pattern) && !lam->type_hint &&
             !other.type_hint && child(lam->body, other.body, operands::Lam::body(n));
    }
    if (const auto* compared = x.get_if<TypedExpr::OverloadedComparison>()) {
      const auto& c = compared->comparison;
      const auto& d = y.get_if<TypedExpr::OverloadedComparison>()->comparison;
      return n.kind == IrKind::OverloadedComparison && c.operator_ == d.operator_ &&
             same_cell(c.operator_.src_span, d.operator_.src_span) &&
             child(c.lhs, d.lhs, operands::OverloadedComparison::lhs(n)) &&
             child(c.rhs, d.rhs, operands::OverloadedComparison::rhs(n));
    }
    if (const auto* subscript = x.get_if<TypedExpr::Subscript>()) {
      const auto& other = *y.get_if<TypedExpr::Subscript>();
      const auto& items = subscript->subscripts;
      if (n.kind != IrKind::Subscript || !same_cell(items.src_span, other.subscripts.src_span) ||
          items.inner.size() != other.subscripts.inner.size() ||
          !child(subscript->body, other.body, operands::Subscript::body(n)))
        return false;
      const std::span<const NodeId> nodes = m_.children(operands::Subscript::subscripts(n));
      if (nodes.size() != items.inner.size()) return false;
      for (std::size_t k = 0; k < nodes.size(); ++k)
        if (!child(items.inner[k], other.subscripts.inner[k], nodes[k])) return false;
      return true;
    }
    return false;
  }

 private:
  bool child(const ast::ExprRef<TypedPhase>& a, const ast::ExprRef<TypedPhase>& b, NodeId node) {
    if (!a.same_cell(b) && b.shared().use_count() != 1) return false;
    return same(*a, *b, node);
  }

  const IrModule& m_;
};

// The kept module with the gathered literal nodes set to their next values, when that is the
// module lowering the next body gives: each node takes one value, met nowhere but where it was
// gathered (no cell passed over reaches it), and no two nodes take equal values (nor a value
// of another integer literal of the module), so that no node merges with another.
// The match's lists and the rest of `scratch` are worked in: a loop of families does this for
// each, and making the lists anew took eight allocations a family.
std::optional<IrModule> with_literals(const IrModule& module, BodyMatch& match,
                                      FamilyBodyMemo::Scratch& scratch) {
  std::vector<std::pair<NodeId, std::int64_t>>& values = match.literals;
  std::sort(values.begin(), values.end());
  for (std::size_t k = 1; k < values.size(); ++k)
    if (values[k].first == values[k - 1].first && values[k].second != values[k - 1].second)
      return std::nullopt;
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<bool>& changed = scratch.changed;
  changed.assign(module.node_count(), false);
  for (const auto& [node, value] : values) changed[node] = true;
  std::vector<std::int64_t>& others = scratch.others;
  others.clear();
  std::vector<bool>& reaches = scratch.reaches;
  reaches.assign(module.node_count(), false);
  for (NodeId id = 0; id < module.node_count(); ++id) {
    const compiler_ir::IrNode& n = module.node(id);
    if (changed[id]) {
      reaches[id] = true;
      continue;
    }
    if (n.kind == IrKind::Literal &&
        operands::Literal::literal_kind(n) == compiler_ir::LiteralKind::Integer)
      others.push_back(operands::Literal::integer(n));
    const compiler_ir::NodeChildren children = compiler_ir::node_children(n);
    for (std::uint8_t k = 0; k < children.single_count; ++k)
      if (reaches[children.singles[k]]) reaches[id] = true;
    if (children.list)
      for (const NodeId c : module.children(*children.list))
        if (reaches[c]) reaches[id] = true;
  }
  for (const NodeId node : match.passed)
    if (reaches[node]) return std::nullopt;
  std::vector<std::int64_t>& taken = scratch.taken;
  taken.clear();
  for (const auto& [node, value] : values) {
    if (std::find(others.begin(), others.end(), value) != others.end() ||
        std::find(taken.begin(), taken.end(), value) != taken.end())
      return std::nullopt;
    taken.push_back(value);
  }
  std::vector<std::pair<NodeId, compiler_ir::IrNode>>& replaced = scratch.replaced;
  replaced.clear();
  for (const auto& [node, value] : values)
    replaced.emplace_back(node, operands::Literal::make_integer(value));
  return module.with_literals(replaced);
}

}  // namespace

LoweredBody lower_body(const CheckedExpr& body) {
  compiler_ir::IrModuleBuilder builder;
  const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, body);
  return {std::make_shared<const IrModule>(std::move(builder).freeze()), root};
}

LoweredBody FamilyBodyMemo::lower(const CheckedExpr& body) {
  if (body_ != nullptr && !support::general_road_only()) {
    if (body_ == &body) return lowered_;
    std::optional<IrModule> patched = ast::run_guarded([&]() -> std::optional<IrModule> {
      BodyMatch match(*lowered_.module, scratch_);
      if (!match.same(*body_, body, lowered_.root.node)) return std::nullopt;
      return with_literals(*lowered_.module, match, scratch_);
    });
    if (patched && support::fast_road(support::FastRoad::kFamilyBodyMemo))
      return {std::make_shared<const IrModule>(std::move(*patched)), lowered_.root};
  }
  LoweredBody lowered = lower_body(body);
  body_ = nullptr;
  // A module with a shared sub-expression is not kept: the next body's copy of it would be two
  // cells, lowered apart.
  if (!compiler_ir::reaches_recurring(*lowered.module, lowered.root.occurrence)) {
    body_ = &body;
    lowered_ = lowered;
  }
  return lowered;
}

}  // namespace bq::evaluation
