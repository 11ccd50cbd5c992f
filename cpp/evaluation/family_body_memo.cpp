#include "evaluation/family_body_memo.h"

#include <algorithm>
#include <bit>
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
using Float = ast::LiteralValue<TypedPhase>::Float;

bool same_cell(const ast::SrcSpan& a, const ast::SrcSpan& b) { return a.get_if() == b.get_if(); }

// Whether two typing cells (types, dictionaries) hold equal records: the same cell, the pair
// found equal at this place of the walk before, or found equal now by `equal`, the pair then
// kept for this place. The rows after the first few are typed from one kept typing and share
// its cells, which are not the kept body's: their records are compared once, not row after row.
// The pairs are held, so that an address kept is never another cell's.
template <class T, class Equal>
bool equal_cells(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b,
                 FamilyBodyMemo::Scratch& scratch, Equal equal) {
  const std::size_t at = scratch.cell_pair++;
  if (a == b) return true;
  auto& pairs = scratch.equal_cells;
  if (at < pairs.size() && pairs[at].first.get() == a.get() && pairs[at].second.get() == b.get())
    return true;
  if (!equal(*a, *b)) return false;
  // The first places of a walk: a longer body is one typed afresh, whose cells no row repeats.
  constexpr std::size_t kMostPairs = 64;
  if (at < kMostPairs) {
    if (at >= pairs.size()) pairs.resize(at + 1);
    pairs[at] = {a, b};
  }
  return true;
}

// The same typing: equal types and dictionaries (equal_cells) and equal LaTeX settings.
bool same_ext(const ast::TypedExt& a, const ast::TypedExt& b, FamilyBodyMemo::Scratch& scratch) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        const auto& y = std::get<std::decay_t<decltype(x)>>(b);
        if (!equal_cells(x.type_.shared(), y.type_.shared(), scratch,
                         [](const ast::TypedType& s, const ast::TypedType& t) { return s == t; }))
          return false;
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, ast::WithTypeAndDictionary>) {
          if ((x.dictionary == nullptr) != (y.dictionary == nullptr)) return false;
          if (x.dictionary != nullptr &&
              !equal_cells(x.dictionary, y.dictionary, scratch,
                           [](const ast::TypingDictionary& s, const ast::TypingDictionary& t) {
                             return s.equals(t);
                           }))
            return false;
        }
        return x.inner == y.inner;
      },
      a);
}

const Integer* integer_literal(const TypedExpr& node) {
  const auto* literal = node.get_if<TypedExpr::Literal>();
  return literal == nullptr ? nullptr : literal->literal.inner.get_if<Integer>();
}

const Float* float_literal(const TypedExpr& node) {
  const auto* literal = node.get_if<TypedExpr::Literal>();
  return literal == nullptr ? nullptr : literal->literal.inner.get_if<Float>();
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A literal node of `kind` in the module.
bool literal_node_of(const compiler_ir::IrNode& n, compiler_ir::LiteralKind kind) {
  return n.kind == IrKind::Literal && operands::Literal::literal_kind(n) == kind;
}

// The kept body and the next one walked together beside the kept module, over the nodes a
// row's comparison is written with (a constraint side written in Python: sums, differences,
// negations and products of subscripts and numbers): each pair equal (spans' cells included)
// but for the values of integer and float literals, which are gathered with their nodes; a cell
// both hold is passed over whole (its node noted). No cell of the next body may be met twice
// there, as lowering makes a shared sub-expression of a cell met again: a cell met apart from
// the root has its parent as its only holder, or else is met once in the walk and is no cell of
// the kept body (a variable's cell that the rows of a loop share, held by every row's tree),
// which the cells passed over are made of.
class BodyMatch {
 public:
  // `scratch`'s lists are emptied and gather the literals and cells met; `kept` is the body the
  // module was lowered from, its cells (`scratch.kept_cells`) listed when first needed.
  BodyMatch(const IrModule& module, const CheckedExpr& kept, FamilyBodyMemo::Scratch& scratch)
      : literals(scratch.literals),
        floats(scratch.floats),
        passed(scratch.passed),
        m_(module),
        kept_(kept),
        scratch_(scratch) {
    literals.clear();
    floats.clear();
    passed.clear();
    scratch.met_shared.clear();
    scratch.cell_pair = 0;
  }

  std::vector<std::pair<NodeId, std::int64_t>>& literals;  // node, the next body's value
  std::vector<std::pair<NodeId, double>>& floats;          // node, the next body's value
  std::vector<NodeId>& passed;                             // the nodes of the cells passed over

  bool same(const CheckedExpr& a, const CheckedExpr& b, NodeId node) {
    // A step every few levels: the walk is at most kMostNodes deep, and the frames of a few
    // levels fit well inside the room the stack keeps below its floor.
    std::optional<ast::RecursionStep> step;
    if (depth_ % kLevelsAStep == 0) step.emplace();
    // A long sum written in a loop, one constraint after another, would be walked whole and
    // its every number set: a body this long is lowered afresh.
    if (++nodes_ > kMostNodes) return false;
    if (&a == &b) {
      passed.push_back(node);
      return true;
    }
    if (!same_cell(a.src_span, b.src_span) || a.inner.node.index() != b.inner.node.index())
      return false;
    const TypedExpr& x = a.inner;
    const TypedExpr& y = b.inner;
    const compiler_ir::IrNode& n = m_.node(node);
    // A literal's node is its value alone: its typing (an integer's type follows its sign and
    // whether it passes 1, `x[i, 0]` beside `x[i, 2]`) is not compared, its holder's is.
    if (const auto* i = integer_literal(x)) {
      const auto* j = integer_literal(y);
      const auto& l = x.get_if<TypedExpr::Literal>()->literal;
      const auto& r = y.get_if<TypedExpr::Literal>()->literal;
      if (j == nullptr || !same_cell(l.src_span, r.src_span) ||
          !same_cell(i->value.src_span, j->value.src_span) || n.kind != IrKind::Literal ||
          operands::Literal::literal_kind(n) != compiler_ir::LiteralKind::Integer ||
          operands::Literal::integer(n) != i->value.inner)
        return false;
      literals.emplace_back(node, j->value.inner);
      return true;
    }
    if (const auto* f = float_literal(x)) {
      const auto* g = float_literal(y);
      const auto& l = x.get_if<TypedExpr::Literal>()->literal;
      const auto& r = y.get_if<TypedExpr::Literal>()->literal;
      if (g == nullptr || !same_cell(l.src_span, r.src_span) ||
          !same_cell(f->value.src_span, g->value.src_span) ||
          !literal_node_of(n, compiler_ir::LiteralKind::Float) ||
          !same_bits(operands::Literal::floating(n), f->value.inner))
        return false;
      floats.emplace_back(node, g->value.inner);
      return true;
    }
    if (!same_ext(x.ext(), y.ext(), scratch_)) return false;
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
    if (const auto* v = x.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
      const auto& w = *y.get_if<TypedExpr::OverloadedBinaryNumeric>();
      return (n.kind == IrKind::OverloadedBinaryNumeric ||
              n.kind == IrKind::OverloadedBinaryNumericScalar) &&
             v->operator_ == w.operator_ &&
             same_cell(v->operator_.src_span, w.operator_.src_span) &&
             child(v->lhs, w.lhs, operands::OverloadedBinaryNumeric::lhs(n)) &&
             child(v->rhs, w.rhs, operands::OverloadedBinaryNumeric::rhs(n));
    }
    if (const auto* v = x.get_if<TypedExpr::OverloadedUnaryNumeric>()) {
      const auto& w = *y.get_if<TypedExpr::OverloadedUnaryNumeric>();
      return (n.kind == IrKind::OverloadedUnaryNumeric ||
              n.kind == IrKind::OverloadedUnaryNumericScalar) &&
             v->operator_ == w.operator_ &&
             same_cell(v->operator_.src_span, w.operator_.src_span) &&
             child(v->arg, w.arg, operands::OverloadedUnaryNumeric::arg(n));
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
    if (!a.same_cell(b) && b.shared().use_count() != 1 && !met_first(b.get())) return false;
    ++depth_;
    const bool equal = same(*a, *b, node);
    --depth_;
    return equal;
  }

  // Whether a cell with other holders than its parent is met for the first time in the walk
  // and is no cell of the kept body; it is then noted as met.
  bool met_first(const CheckedExpr* cell) {
    if (scratch_.kept_cells_of != &kept_) list_kept_cells();
    if (!scratch_.kept_cells_listed ||
        std::binary_search(scratch_.kept_cells.begin(), scratch_.kept_cells.end(), cell))
      return false;
    std::vector<const CheckedExpr*>& met = scratch_.met_shared;
    if (std::find(met.begin(), met.end(), cell) != met.end()) return false;
    met.push_back(cell);
    return true;
  }

  // Every cell of the kept body, sorted; none listed (and none met first) when the body holds a
  // kind of node the match does not walk or is longer than a match walks.
  void list_kept_cells() {
    std::vector<const CheckedExpr*>& cells = scratch_.kept_cells;
    cells.clear();
    scratch_.kept_cells_of = &kept_;
    scratch_.kept_cells_listed = false;
    std::vector<const CheckedExpr*>& stack = scratch_.walk;
    stack.assign(1, &kept_);
    const auto push = [&](const ast::ExprRef<TypedPhase>& c) { stack.push_back(c.get()); };
    while (!stack.empty()) {
      const CheckedExpr* cell = stack.back();
      stack.pop_back();
      if (cells.size() == kMostNodes) return;
      cells.push_back(cell);
      const TypedExpr& e = cell->inner;
      if (e.get_if<TypedExpr::Literal>() != nullptr || e.get_if<TypedExpr::FVar>() != nullptr ||
          e.get_if<TypedExpr::BVar>() != nullptr) {
        continue;
      } else if (const auto* lam = e.get_if<TypedExpr::Lam>()) {
        push(lam->body);
      } else if (const auto* compared = e.get_if<TypedExpr::OverloadedComparison>()) {
        push(compared->comparison.lhs);
        push(compared->comparison.rhs);
      } else if (const auto* v = e.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
        push(v->lhs);
        push(v->rhs);
      } else if (const auto* v = e.get_if<TypedExpr::OverloadedUnaryNumeric>()) {
        push(v->arg);
      } else if (const auto* subscript = e.get_if<TypedExpr::Subscript>()) {
        push(subscript->body);
        for (const auto& item : subscript->subscripts.inner) push(item);
      } else {
        return;
      }
    }
    std::sort(cells.begin(), cells.end());
    scratch_.kept_cells_listed = true;
  }

  static constexpr std::size_t kMostNodes = 512;
  static constexpr std::size_t kLevelsAStep = 8;

  const IrModule& m_;
  const CheckedExpr& kept_;
  FamilyBodyMemo::Scratch& scratch_;
  std::size_t nodes_ = 0;
  std::size_t depth_ = 0;  // of the pair `same` is given
};

// The values gathered for each literal node, each node once; false when a node takes two.
template <class T, class Same>
bool one_value_each(std::vector<std::pair<NodeId, T>>& values, Same same) {
  const auto by_node = [](const auto& a, const auto& b) { return a.first < b.first; };
  // A row's literals are mostly met in the order of their nodes.
  if (!std::is_sorted(values.begin(), values.end(), by_node))
    std::sort(values.begin(), values.end(), by_node);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (kept > 0 && values[kept - 1].first == values[k].first) {
      if (!same(values[kept - 1].second, values[k].second)) return false;
      continue;
    }
    values[kept++] = values[k];
  }
  values.resize(kept);
  return true;
}

// Whether the new values leave every literal node apart: none equal to another's new value nor
// to a literal node of the same kind that keeps its value (`others`).
template <class T, class Same>
bool stay_apart(const std::vector<std::pair<NodeId, T>>& values, const std::vector<T>& others,
                Same same) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    for (const T& other : others)
      if (same(values[k].second, other)) return false;
    for (std::size_t j = 0; j < k; ++j)
      if (same(values[k].second, values[j].second)) return false;
  }
  return true;
}

// Whether the gathered nodes are those `scratch` was last found for in `module` (the literal
// nodes set, integers first, and the cells passed over).
bool nodes_as_before(const IrModule& module, const BodyMatch& match,
                     const FamilyBodyMemo::Scratch& scratch) {
  if (scratch.apart_of != &module || scratch.apart_integers != match.literals.size() ||
      scratch.apart_nodes.size() != match.literals.size() + match.floats.size() ||
      scratch.apart_passed != match.passed)
    return false;
  std::size_t k = 0;
  for (const auto& [node, value] : match.literals)
    if (scratch.apart_nodes[k++] != node) return false;
  for (const auto& [node, value] : match.floats)
    if (scratch.apart_nodes[k++] != node) return false;
  return true;
}

// Whether no cell passed over reaches a gathered node, with the values of the other literal
// nodes of the module by kind (`scratch.others`, `scratch.other_floats`); kept in `scratch` for
// the nodes it was found for.
void find_unreached(const IrModule& module, const BodyMatch& match,
                    FamilyBodyMemo::Scratch& scratch) {
  std::vector<bool>& changed = scratch.changed;
  changed.assign(module.node_count(), false);
  for (const auto& [node, value] : match.literals) changed[node] = true;
  for (const auto& [node, value] : match.floats) changed[node] = true;
  std::vector<std::int64_t>& others = scratch.others;
  others.clear();
  std::vector<double>& other_floats = scratch.other_floats;
  other_floats.clear();
  std::vector<bool>& reaches = scratch.reaches;
  reaches.assign(module.node_count(), false);
  for (NodeId id = 0; id < module.node_count(); ++id) {
    const compiler_ir::IrNode& n = module.node(id);
    if (changed[id]) {
      reaches[id] = true;
      continue;
    }
    if (literal_node_of(n, compiler_ir::LiteralKind::Integer))
      others.push_back(operands::Literal::integer(n));
    if (literal_node_of(n, compiler_ir::LiteralKind::Float))
      other_floats.push_back(operands::Literal::floating(n));
    const compiler_ir::NodeChildren children = compiler_ir::node_children(n);
    for (std::uint8_t k = 0; k < children.single_count; ++k)
      if (reaches[children.singles[k]]) reaches[id] = true;
    if (children.list)
      for (const NodeId c : module.children(*children.list))
        if (reaches[c]) reaches[id] = true;
  }
  scratch.apart_unreached = true;
  for (const NodeId node : match.passed)
    if (reaches[node]) scratch.apart_unreached = false;
  scratch.apart_of = &module;
  scratch.apart_integers = match.literals.size();
  scratch.apart_nodes.clear();
  for (const auto& [node, value] : match.literals) scratch.apart_nodes.push_back(node);
  for (const auto& [node, value] : match.floats) scratch.apart_nodes.push_back(node);
  scratch.apart_passed = match.passed;
}

// Whether the kept module with the gathered literal nodes set to their next values (put in
// `scratch.replaced`) is the module lowering the next body gives: each node takes one value,
// met nowhere but where it was gathered (no cell passed over reaches it), and no two nodes take
// equal values (nor a value of another literal of their kind in the module; floats by their
// bits, as nodes merge), so that no node merges with another.
// The match's lists and the rest of `scratch` are worked in: a loop of families does this for
// each, and making the lists anew took eight allocations a family. What depends on the nodes
// alone is found once for the rows that set the same nodes.
bool literals_set_apart(const IrModule& module, BodyMatch& match,
                        FamilyBodyMemo::Scratch& scratch) {
  const auto equal = [](std::int64_t a, std::int64_t b) { return a == b; };
  if (!one_value_each(match.literals, equal) || !one_value_each(match.floats, same_bits))
    return false;
  if (!nodes_as_before(module, match, scratch)) find_unreached(module, match, scratch);
  if (!scratch.apart_unreached) return false;
  const std::vector<std::int64_t>& others = scratch.others;
  const std::vector<double>& other_floats = scratch.other_floats;
  if (!stay_apart(match.literals, others, equal) ||
      !stay_apart(match.floats, other_floats, same_bits))
    return false;
  std::vector<std::pair<NodeId, compiler_ir::IrNode>>& replaced = scratch.replaced;
  replaced.clear();
  for (const auto& [node, value] : match.literals)
    replaced.emplace_back(node, operands::Literal::make_integer(value));
  for (const auto& [node, value] : match.floats)
    replaced.emplace_back(node, operands::Literal::make_float(value));
  return true;
}

// Whether every literal gathered keeps the value the kept module holds: the next body is then
// the kept one but for its cells, and lowers to the kept module.
bool values_unchanged(const IrModule& module, const BodyMatch& match) {
  for (const auto& [node, value] : match.literals)
    if (operands::Literal::integer(module.node(node)) != value) return false;
  for (const auto& [node, value] : match.floats)
    if (!same_bits(operands::Literal::floating(module.node(node)), value)) return false;
  return true;
}

// Whether `replaced` sets the nodes `set`, in its order.
bool sets_the_same_nodes(std::span<const NodeId> set,
                         std::span<const std::pair<NodeId, compiler_ir::IrNode>> replaced) {
  if (set.size() != replaced.size()) return false;
  for (std::size_t k = 0; k < set.size(); ++k)
    if (set[k] != replaced[k].first) return false;
  return true;
}

// A module of numbers and arithmetic alone: its value reads nothing but its literals.
bool numbers_alone(const IrModule& module) {
  for (NodeId id = 0; id < module.node_count(); ++id) {
    switch (module.node(id).kind) {
      case IrKind::Literal:
      case IrKind::OverloadedUnaryNumericScalar:
      case IrKind::OverloadedUnaryNumeric:
      case IrKind::OverloadedBinaryNumericScalar:
      case IrKind::OverloadedBinaryNumeric:
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

const values::Value* FamilyBodyMemo::known_value(const compiler_ir::IrModuleRef& module) const {
  if (!value_ || module != valued_module_ || support::general_road_only()) return nullptr;
  support::count_fast_road(support::FastRoad::kFamilyBodyMemo);
  return &*value_;
}

void FamilyBodyMemo::keep_value(const compiler_ir::IrModuleRef& module,
                                const values::Value& value) {
  if (module == valued_module_) return;
  valued_module_.reset();
  value_.reset();
  if (value.kind() != values::Value::Kind::Constant || !numbers_alone(*module)) return;
  valued_module_ = module;
  value_ = value;
}

LoweredBody lower_body(const CheckedExpr& body) {
  compiler_ir::IrModuleBuilder builder;
  const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, body);
  return {std::make_shared<const IrModule>(std::move(builder).freeze()), root};
}

EvalContextRef FamilyBodyMemo::context(const SharedNameResolver& resolver,
                                       const compiler_ir::IrModuleRef& module) {
  if (!from_kept_) return make_eval_context(resolver, module);
  // Held by nothing but the memo: no value of the last evaluation reads it.
  const bool free = context_ && context_.use_count() == 1 && !context_->shared_values &&
                    context_->resolver == resolver;
  if (free && support::fast_road(support::FastRoad::kKeptEvalContext)) {
    context_->module = module;
    return context_;
  }
  context_ = make_eval_context(resolver, module);
  return context_;
}

std::optional<values::Value> FamilyBodyMemo::planned_value(const EvalContextRef& ctx,
                                                           SumRecordsOut* sum) {
  if (!from_kept_ || body_ == nullptr || ctx != context_) return std::nullopt;
  if (!planned_) {
    planned_ = true;
    plan_ = WrittenSidePlan::of(*lowered_.module, lowered_.root.node);
  }
  if (!plan_ || !support::fast_road(support::FastRoad::kWrittenSidePlan)) return std::nullopt;
  return plan_->evaluate(ctx, sum);
}

bool FamilyBodyMemo::working_unheld() const {
  // The kept context may hold it, when nothing holds that context and it keeps no value.
  const bool in_context = context_ && context_->module == working_;
  if (in_context && (context_.use_count() != 1 || context_->shared_values)) return false;
  return working_.use_count() == (in_context ? 2 : 1);
}

compiler_ir::IrModuleRef FamilyBodyMemo::taken_module(bool row_side) {
  const std::vector<std::pair<NodeId, compiler_ir::IrNode>>& replaced = scratch_.replaced;
  if (row_side && working_ && working_unheld() &&
      support::fast_road(support::FastRoad::kKeptModule)) {
    // Its literals set for the row before are the kept module's again, then this row's set;
    // a row that sets the same nodes (as the rows of a loop do) writes over them at once.
    if (sets_the_same_nodes(working_set_, replaced)) {
      working_->set_literals(replaced);
      return working_;
    }
    std::vector<std::pair<NodeId, compiler_ir::IrNode>>& restored = scratch_.restored;
    restored.clear();
    for (const NodeId id : working_set_) restored.emplace_back(id, lowered_.module->node(id));
    working_->set_literals(restored);
    working_->set_literals(replaced);
  } else {
    auto copy = std::make_shared<IrModule>(lowered_.module->with_literals(replaced));
    if (!row_side) return copy;
    working_ = std::move(copy);
  }
  working_set_.clear();
  for (const auto& [id, node] : replaced) working_set_.push_back(id);
  return working_;
}

LoweredBody FamilyBodyMemo::lower_row_side(const CheckedExpr& body) { return lower(body, true); }

LoweredBody FamilyBodyMemo::lower(const CheckedExpr& body, bool row_side) {
  from_kept_ = false;
  if (body_ != nullptr && !support::general_road_only()) {
    if (body_ == &body) {
      from_kept_ = true;
      return lowered_;
    }
    bool unchanged = false;  // the kept module itself
    const bool patched = ast::run_guarded([&]() {
      BodyMatch match(*lowered_.module, *body_, scratch_);
      if (!match.same(*body_, body, lowered_.root.node)) return false;
      unchanged = values_unchanged(*lowered_.module, match);
      if (unchanged) return false;
      return literals_set_apart(*lowered_.module, match, scratch_);
    });
    if ((unchanged || patched) && support::fast_road(support::FastRoad::kFamilyBodyMemo)) {
      from_kept_ = true;
      if (unchanged) return lowered_;
      return {taken_module(row_side), lowered_.root};
    }
  }
  LoweredBody lowered = lower_body(body);
  body_ = nullptr;
  scratch_.kept_cells_of = nullptr;
  scratch_.apart_of = nullptr;
  context_.reset();  // of other nodes
  working_.reset();
  plan_.reset();
  planned_ = false;
  // A module with a shared sub-expression is not kept: the next body's copy of it would be two
  // cells, lowered apart.
  if (!compiler_ir::reaches_recurring(*lowered.module, lowered.root.occurrence)) {
    body_ = &body;
    lowered_ = lowered;
    from_kept_ = true;
  }
  return lowered;
}

}  // namespace bq::evaluation
