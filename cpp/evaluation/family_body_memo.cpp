#include "evaluation/family_body_memo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "ast/deep_recursion.h"
#include "compiler_ir/ir_operands.h"
#include "support/background_release.h"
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
using String = ast::LiteralValue<TypedPhase>::String;

bool same_cell(const ast::SrcSpan& a, const ast::SrcSpan& b) { return a.get_if() == b.get_if(); }

// A typing cell held by the pairs found equal, so that its address is no other's meanwhile.
template <class T>
std::shared_ptr<const void> held_cell(const std::shared_ptr<const T>& cell) {
  return cell;
}
std::shared_ptr<const void> held_cell(const ast::DictionaryRef& cell) {
  return std::shared_ptr<const void>(cell.get(), [kept = cell](const void*) {});
}

// Whether two typing cells hold records found equal now by `equal`, the pair then kept. The
// records are of any depth: compared as a guarded traversal, which the match's walk is not.
template <class Cell, class Equal>
[[gnu::noinline]] bool equal_cells_compared(const Cell& a, const Cell& b,
                                            FamilyBodyMemo::Scratch& scratch, Equal equal) {
  if (!ast::run_guarded([&] { return equal(*a, *b); })) return false;
  scratch.equal_pairs.add(held_cell(a), held_cell(b));
  return true;
}

// Whether two typing cells (types, dictionaries) hold equal records: the same cell, a pair found
// equal before (EqualCellPairs), or found equal now by `equal`. The rows after the first few are
// typed from a few kept typings and share their cells, which are not the kept body's: their
// records are compared once, not row after row.
template <class Cell, class Equal>
[[gnu::always_inline]] inline bool equal_cells(const Cell& a, const Cell& b,
                                               FamilyBodyMemo::Scratch& scratch, Equal equal) {
  if (a == b || scratch.equal_pairs.contains(a.get(), b.get())) return true;
  return equal_cells_compared(a, b, scratch, equal);
}

bool equal_types(const ast::TypedType& s, const ast::TypedType& t) { return s == t; }
bool equal_dictionaries(const ast::TypingDictionary& s, const ast::TypingDictionary& t) {
  return s.equals(t);
}

// Equal LaTeX settings: nearly every node's are the one empty cell; others are compared
// guarded.
[[gnu::always_inline]] inline bool same_latex(const ast::LaTeXMetadata& a,
                                              const ast::LaTeXMetadata& b) {
  return (a.is_empty() && b.is_empty()) || ast::run_guarded([&] { return a == b; });
}

// The same typing: equal types and dictionaries (equal_cells) and equal LaTeX settings. A call
// of its own, in which its reads of the variant are inlined, as they are not in a match's walk.
[[gnu::noinline]] bool same_ext(const ast::TypedExt& a, const ast::TypedExt& b,
                                FamilyBodyMemo::Scratch& scratch) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<ast::WithTypeAndDictionary>(&a)) {
    const auto& y = *std::get_if<ast::WithTypeAndDictionary>(&b);
    if (!equal_cells(x->type_.shared(), y.type_.shared(), scratch, equal_types)) return false;
    if ((x->dictionary == nullptr) != (y.dictionary == nullptr)) return false;
    if (x->dictionary != nullptr &&
        !equal_cells(x->dictionary, y.dictionary, scratch, equal_dictionaries))
      return false;
    return same_latex(x->inner, y.inner);
  }
  const auto& x = *std::get_if<ast::WithType>(&a);
  const auto& y = *std::get_if<ast::WithType>(&b);
  return equal_cells(x.type_.shared(), y.type_.shared(), scratch, equal_types) &&
         same_latex(x.inner, y.inner);
}

// The place of `Node` among the alternatives of a typed node.
template <class Node, class Variant>
struct AlternativeIndex;
template <class Node, class... Alternatives>
struct AlternativeIndex<Node, std::variant<Alternatives...>> {
  static constexpr std::size_t value = [] {
    constexpr bool is[] = {std::is_same_v<Node, Alternatives>...};
    std::size_t k = 0;
    while (!is[k]) ++k;
    return k;
  }();
};
template <class Node>
constexpr std::size_t kTagOf = AlternativeIndex<Node, TypedExpr::Variant>::value;

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A literal node of `kind` in the module.
bool literal_node_of(const compiler_ir::IrNode& n, compiler_ir::LiteralKind kind) {
  return n.kind == IrKind::Literal && operands::Literal::literal_kind(n) == kind;
}

// The kept body and the next one walked together beside the kept module, over the nodes a
// row's comparison is written with (a constraint side written in Python: sums, differences,
// negations and products of subscripts and numbers, and folds over lists of them): each pair
// equal (spans' cells included) but for the values of integer and float literals, which are
// gathered with their nodes; a cell both hold is passed over whole (its node noted). No cell of
// the next body may be met twice there, as lowering makes a shared sub-expression of a cell met
// again: a cell met apart from the root has its parent as its only holder, or else is met once
// in the walk and is no cell of the kept body (a variable's cell that the rows of a loop share,
// held by every row's tree), which the cells passed over are made of.
class BodyMatch {
 public:
  // `scratch`'s lists are emptied and gather the literals and cells met; `kept` is the body the
  // module was lowered from, its cells (`scratch.kept_cells`) listed when first needed.
  BodyMatch(const IrModule& module, const CheckedExpr& kept, FamilyBodyMemo::Scratch& scratch)
      : literals(scratch.literals),
        floats(scratch.floats),
        strings(scratch.strings),
        passed(scratch.passed),
        m_(module),
        kept_(kept),
        scratch_(scratch) {
    literals.clear();
    floats.clear();
    strings.clear();
    passed.clear();
    scratch.met_shared.clear();
  }

  std::vector<std::pair<NodeId, std::int64_t>>& literals;       // node, the next body's value
  std::vector<std::pair<NodeId, double>>& floats;               // node, the next body's value
  std::vector<std::pair<NodeId, const std::string*>>& strings;  // node, the next body's text
  std::vector<NodeId>& passed;  // the nodes of the cells passed over

  // Whether the next body `b` is the kept `a` (lowered at `node`) but for its literals' values.
  // The pairs are compared in the order a recursion over the children would take, each node's
  // children left to right (the order the gathered lists and the places of typing cells
  // follow), from a stack of the child pairs still to compare: no frame per level.
  // The walk is one loop, each pair compared in it: no call a node.
  bool same(const CheckedExpr& a, const CheckedExpr& b, NodeId node) {
    top_ = 0;
    push_pair(&a, &b, nullptr, node);
    while (top_ > 0) {
      const FamilyBodyMemo::Scratch::PendingPair next = scratch_.pending[--top_];
      if (next.next_cell != nullptr && next.kept != next.next &&
          next.next_cell->shared().use_count() != 1 && !met_first(next.next))
        return false;
      if (!same_pair(*next.kept, *next.next, next.node)) return false;
    }
    return true;
  }

 private:
  // One pair compared, its child pairs left on the stack (the first child on top).
  [[gnu::always_inline]] bool same_pair(const CheckedExpr& a, const CheckedExpr& b, NodeId node) {
    // A long sum written in a loop, one constraint after another, would be walked whole and
    // its every number set: a body this long is lowered afresh.
    if (++nodes_ > kMostMatchedNodes) return false;
    if (&a == &b) {
      passed.push_back(node);
      return true;
    }
    if (!same_cell(a.src_span, b.src_span) || a.inner.node.index() != b.inner.node.index())
      return false;
    const compiler_ir::IrNode& n = m_.node(node);
    switch (a.inner.node.index()) {
      case kTagOf<TypedExpr::Literal>:
        return same_kind<TypedExpr::Literal>(a, b, node, n);
      case kTagOf<TypedExpr::FVar>:
        return same_kind<TypedExpr::FVar>(a, b, node, n);
      case kTagOf<TypedExpr::BVar>:
        return same_kind<TypedExpr::BVar>(a, b, node, n);
      case kTagOf<TypedExpr::Lam>:
        return same_kind<TypedExpr::Lam>(a, b, node, n);
      case kTagOf<TypedExpr::OverloadedComparison>:
        return same_kind<TypedExpr::OverloadedComparison>(a, b, node, n);
      case kTagOf<TypedExpr::OverloadedBinaryNumeric>:
        return same_kind<TypedExpr::OverloadedBinaryNumeric>(a, b, node, n);
      case kTagOf<TypedExpr::OverloadedUnaryNumeric>:
        return same_kind<TypedExpr::OverloadedUnaryNumeric>(a, b, node, n);
      case kTagOf<TypedExpr::Subscript>:
        return same_kind<TypedExpr::Subscript>(a, b, node, n);
      case kTagOf<TypedExpr::OverloadedNumericFold>:
        return same_kind<TypedExpr::OverloadedNumericFold>(a, b, node, n);
      case kTagOf<TypedExpr::List>:
        return same_kind<TypedExpr::List>(a, b, node, n);
      default:
        return false;  // any other node: lowered afresh
    }
  }

  template <class Node>
  [[gnu::always_inline]] bool same_kind(const CheckedExpr& a, const CheckedExpr& b, NodeId node,
                                        const compiler_ir::IrNode& n) {
    return same_node(*std::get_if<Node>(&a.inner.node), *std::get_if<Node>(&b.inner.node), node, n);
  }

  // A literal's node is its value alone: its typing (an integer's type follows its sign and
  // whether it passes 1, `x[i, 0]` beside `x[i, 2]`) is not compared, its holder's is.
  [[gnu::always_inline]] bool same_node(const TypedExpr::Literal& x, const TypedExpr::Literal& y,
                                        NodeId node, const compiler_ir::IrNode& n) {
    const auto& l = x.literal;
    const auto& r = y.literal;
    if (const auto* i = l.inner.get_if<Integer>()) {
      const auto* j = r.inner.get_if<Integer>();
      if (j == nullptr || !same_cell(l.src_span, r.src_span) ||
          !same_cell(i->value.src_span, j->value.src_span) || n.kind != IrKind::Literal ||
          operands::Literal::literal_kind(n) != compiler_ir::LiteralKind::Integer ||
          operands::Literal::integer(n) != i->value.inner)
        return false;
      literals.emplace_back(node, j->value.inner);
      return true;
    }
    if (const auto* f = l.inner.get_if<Float>()) {
      const auto* g = r.inner.get_if<Float>();
      if (g == nullptr || !same_cell(l.src_span, r.src_span) ||
          !same_cell(f->value.src_span, g->value.src_span) ||
          !literal_node_of(n, compiler_ir::LiteralKind::Float) ||
          !same_bits(operands::Literal::floating(n), f->value.inner))
        return false;
      floats.emplace_back(node, g->value.inner);
      return true;
    }
    if (const auto* t = l.inner.get_if<String>()) {
      const auto* u = r.inner.get_if<String>();
      if (u == nullptr || !same_cell(l.src_span, r.src_span) ||
          !same_cell(t->value.src_span, u->value.src_span) ||
          !literal_node_of(n, compiler_ir::LiteralKind::String) ||
          m_.string_literal(operands::Literal::string(n)) != t->value.inner)
        return false;
      strings.emplace_back(node, &u->value.inner.str());
      return true;
    }
    return false;  // a truth value: lowered afresh
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::FVar& x, const TypedExpr::FVar& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    return same_ext(x.ext, y.ext, scratch_) && n.kind == IrKind::FVar && x.name == y.name;
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::BVar& x, const TypedExpr::BVar& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    return same_ext(x.ext, y.ext, scratch_) && n.kind == IrKind::BVar &&
           ast::run_guarded([&] { return x == y; });
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::Lam& x, const TypedExpr::Lam& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    if (!same_ext(x.ext, y.ext, scratch_) || n.kind != IrKind::Lam ||
        !x.pattern.same_cell(y.pattern) || x.type_hint || y.type_hint)
      return false;
    push(x.body, y.body, operands::Lam::body(n));
    return true;
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::OverloadedComparison& x,
                                        const TypedExpr::OverloadedComparison& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    const auto& c = x.comparison;
    const auto& d = y.comparison;
    if (!same_ext(c.ext, d.ext, scratch_) || n.kind != IrKind::OverloadedComparison ||
        !(c.operator_ == d.operator_) || !same_cell(c.operator_.src_span, d.operator_.src_span))
      return false;
    push(c.rhs, d.rhs, operands::OverloadedComparison::rhs(n));
    push(c.lhs, d.lhs, operands::OverloadedComparison::lhs(n));
    return true;
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::OverloadedBinaryNumeric& x,
                                        const TypedExpr::OverloadedBinaryNumeric& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    if (!same_ext(x.ext, y.ext, scratch_) ||
        (n.kind != IrKind::OverloadedBinaryNumeric &&
         n.kind != IrKind::OverloadedBinaryNumericScalar) ||
        !(x.operator_ == y.operator_) || !same_cell(x.operator_.src_span, y.operator_.src_span))
      return false;
    push(x.rhs, y.rhs, operands::OverloadedBinaryNumeric::rhs(n));
    push(x.lhs, y.lhs, operands::OverloadedBinaryNumeric::lhs(n));
    return true;
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::OverloadedUnaryNumeric& x,
                                        const TypedExpr::OverloadedUnaryNumeric& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    if (!same_ext(x.ext, y.ext, scratch_) ||
        (n.kind != IrKind::OverloadedUnaryNumeric &&
         n.kind != IrKind::OverloadedUnaryNumericScalar) ||
        !(x.operator_ == y.operator_) || !same_cell(x.operator_.src_span, y.operator_.src_span))
      return false;
    push(x.arg, y.arg, operands::OverloadedUnaryNumeric::arg(n));
    return true;
  }
  [[gnu::always_inline]] bool same_node(const TypedExpr::Subscript& x,
                                        const TypedExpr::Subscript& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    const auto& items = x.subscripts;
    const auto& other = y.subscripts;
    if (!same_ext(x.ext, y.ext, scratch_) || n.kind != IrKind::Subscript ||
        !same_cell(items.src_span, other.src_span) || items.inner.size() != other.inner.size())
      return false;
    const std::span<const NodeId> nodes = m_.children(operands::Subscript::subscripts(n));
    if (nodes.size() != items.inner.size()) return false;
    // The indices, inline or not, found once.
    const std::span<const ast::ExprRef<TypedPhase>> kept(items.inner), next(other.inner);
    for (std::size_t k = nodes.size(); k-- > 0;) push(kept[k], next[k], nodes[k]);
    push(x.body, y.body, operands::Subscript::body(n));
    return true;
  }
  // A fold over a list written in Python (`bq.sum([c[i] * x[i], x[i + 1]])`).
  [[gnu::always_inline]] bool same_node(const TypedExpr::OverloadedNumericFold& x,
                                        const TypedExpr::OverloadedNumericFold& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    if (!same_ext(x.ext, y.ext, scratch_) || n.kind != IrKind::OverloadedNumericFold ||
        !(x.operator_ == y.operator_) || !same_cell(x.operator_.src_span, y.operator_.src_span))
      return false;
    push(x.operand, y.operand, operands::OverloadedNumericFold::operand(n));
    return true;
  }
  // A list of as many elements, lowered to a node per element (a long run of literals is kept
  // whole, another node kind, and lowered afresh).
  [[gnu::always_inline]] bool same_node(const TypedExpr::List& x, const TypedExpr::List& y, NodeId,
                                        const compiler_ir::IrNode& n) {
    if (!same_ext(x.ext, y.ext, scratch_) || n.kind != IrKind::List ||
        x.elements.size() != y.elements.size())
      return false;
    const std::span<const NodeId> nodes = m_.children(operands::List::elements(n));
    if (nodes.size() != x.elements.size()) return false;
    for (std::size_t k = nodes.size(); k-- > 0;) push(x.elements[k], y.elements[k], nodes[k]);
    return true;
  }
  // A child pair: compared once the pairs above it are.
  [[gnu::always_inline]] void push(const ast::ExprRef<TypedPhase>& a,
                                   const ast::ExprRef<TypedPhase>& b, NodeId node) {
    push_pair(a.get(), b.get(), &b, node);
  }
  [[gnu::always_inline]] void push_pair(const CheckedExpr* a, const CheckedExpr* b,
                                        const ast::ExprRef<TypedPhase>* b_cell, NodeId node) {
    std::vector<FamilyBodyMemo::Scratch::PendingPair>& pending = scratch_.pending;
    if (top_ == pending.size()) [[unlikely]]
      pending.resize(2 * top_ + 16);
    pending[top_++] = {a, b, b_cell, node};
  }
  // Whether a cell with other holders than its parent is met for the first time in the walk
  // and is no cell of the kept body; it is then noted as met.
  bool met_first(const CheckedExpr* cell) {
    if (scratch_.kept_cells_of != &kept_) list_kept_cells();
    if (!scratch_.kept_cells_listed ||
        (scratch_.kept_cells_filter.may_hold(cell) &&
         std::binary_search(scratch_.kept_cells.begin(), scratch_.kept_cells.end(), cell)))
      return false;
    // A row meets a few such cells: a plain loop, not a search unrolled for long lists.
    std::vector<const CheckedExpr*>& met = scratch_.met_shared;
    for (const CheckedExpr* seen : met)
      if (seen == cell) return false;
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
      if (cells.size() == kMostMatchedNodes) return;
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
      } else if (const auto* fold = e.get_if<TypedExpr::OverloadedNumericFold>()) {
        push(fold->operand);
      } else if (const auto* list = e.get_if<TypedExpr::List>()) {
        for (const auto& element : list->elements) push(element);
      } else {
        return;
      }
    }
    std::sort(cells.begin(), cells.end());
    scratch_.kept_cells_filter.clear();
    for (const CheckedExpr* cell : cells) scratch_.kept_cells_filter.add(cell);
    scratch_.kept_cells_listed = true;
  }

  const IrModule& m_;
  const CheckedExpr& kept_;
  FamilyBodyMemo::Scratch& scratch_;
  std::size_t nodes_ = 0;
  std::size_t top_ = 0;  // the pairs of `scratch_.pending` still to compare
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

// As stay_apart, for texts: none equal to another's new text nor to the text of a string literal
// that keeps its own.
bool texts_stay_apart(const std::vector<std::pair<NodeId, const std::string*>>& texts,
                      const std::vector<std::string>& others) {
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (std::find(others.begin(), others.end(), *texts[k].second) != others.end()) return false;
    for (std::size_t j = 0; j < k; ++j)
      if (*texts[k].second == *texts[j].second) return false;
  }
  return true;
}

// The literals and passed cells a match gathers (BodyMatch), or a row's literals read at their
// places (with no cell passed): `scratch`'s lists.
using Gathered = FamilyBodyMemo::Scratch;

// Whether the gathered nodes are those `scratch` was last found for in `module` (the literal
// nodes set, integers first, and the cells passed over).
bool nodes_as_before(const IrModule& module, const Gathered& match,
                     const FamilyBodyMemo::Scratch& scratch) {
  if (scratch.apart_of != &module || scratch.apart_integers != match.literals.size() ||
      scratch.apart_nodes.size() !=
          match.literals.size() + match.floats.size() + match.strings.size() ||
      scratch.apart_passed != match.passed)
    return false;
  std::size_t k = 0;
  for (const auto& [node, value] : match.literals)
    if (scratch.apart_nodes[k++] != node) return false;
  for (const auto& [node, value] : match.floats)
    if (scratch.apart_nodes[k++] != node) return false;
  for (const auto& [node, text] : match.strings)
    if (scratch.apart_nodes[k++] != node) return false;
  return true;
}

// Whether no cell passed over reaches a gathered node, with the values of the other literal
// nodes of the module by kind (`scratch.others`, `scratch.other_floats`); kept in `scratch` for
// the nodes it was found for.
void find_unreached(const IrModule& module, const Gathered& match,
                    FamilyBodyMemo::Scratch& scratch) {
  scratch.apart_for_places = false;
  std::vector<bool>& changed = scratch.changed;
  changed.assign(module.node_count(), false);
  for (const auto& [node, value] : match.literals) changed[node] = true;
  for (const auto& [node, value] : match.floats) changed[node] = true;
  for (const auto& [node, text] : match.strings) changed[node] = true;
  std::vector<std::int64_t>& others = scratch.others;
  others.clear();
  std::vector<double>& other_floats = scratch.other_floats;
  other_floats.clear();
  std::vector<std::string>& other_strings = scratch.other_strings;
  other_strings.clear();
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
    if (literal_node_of(n, compiler_ir::LiteralKind::String))
      other_strings.push_back(module.string_literal(operands::Literal::string(n)));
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
  for (const auto& [node, text] : match.strings) scratch.apart_nodes.push_back(node);
  scratch.apart_passed = match.passed;
}

// Whether the kept module with the gathered literal nodes set to their next values is the
// module lowering the next body gives: each node takes one value (the lists left with each node
// once, in node order), met nowhere but where it was gathered (no cell passed over reaches it),
// and no two nodes take equal values (nor a value of another literal of their kind in the
// module; floats by their bits, as nodes merge), so that no node merges with another.
// The match's lists and the rest of `scratch` are worked in: a loop of families does this for
// each, and making the lists anew took eight allocations a family. What depends on the nodes
// alone is found once for the rows that set the same nodes.
bool literals_apart(const IrModule& module, FamilyBodyMemo::Scratch& scratch) {
  Gathered& match = scratch;
  const auto equal = [](std::int64_t a, std::int64_t b) { return a == b; };
  const auto same_text = [](const std::string* a, const std::string* b) { return *a == *b; };
  if (!one_value_each(match.literals, equal) || !one_value_each(match.floats, same_bits) ||
      !one_value_each(match.strings, same_text))
    return false;
  if (!nodes_as_before(module, match, scratch)) find_unreached(module, match, scratch);
  if (!scratch.apart_unreached) return false;
  const std::vector<std::int64_t>& others = scratch.others;
  const std::vector<double>& other_floats = scratch.other_floats;
  if (!stay_apart(match.literals, others, equal) ||
      !stay_apart(match.floats, other_floats, same_bits) ||
      !texts_stay_apart(match.strings, scratch.other_strings))
    return false;
  return true;
}

// literals_apart's checks of one kind of a row's literals read at the kept body's places (in
// the order of their nodes, a node once per place), the other literals' values `others` found
// for those nodes before: the lists are left as they are.
template <class T, class Same>
bool placed_values_apart(const std::vector<std::pair<NodeId, T>>& values,
                         const std::vector<T>& others, Same same) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    const auto& [node, value] = values[k];
    if (k > 0 && values[k - 1].first >= node) {
      if (values[k - 1].first != node || !same(values[k - 1].second, value)) return false;
      continue;
    }
    for (const T& other : others)
      if (same(value, other)) return false;
    for (std::size_t j = 0; j < k; ++j)
      if (same(values[j].second, value)) return false;
  }
  return true;
}

// As literals_apart, for a row's literals read at the kept body's places with no cell passed;
// `as_read` tells whether the lists are still as the places were read into them (literals_apart
// leaves each node once).
bool placed_literals_apart(const IrModule& module, FamilyBodyMemo::Scratch& scratch,
                           bool& as_read) {
  as_read = false;
  if (!scratch.apart_for_places || scratch.apart_of != &module || !scratch.strings.empty()) {
    if (!literals_apart(module, scratch)) return false;
    scratch.apart_for_places = scratch.strings.empty();
    return true;
  }
  as_read = true;
  const auto equal = [](std::int64_t a, std::int64_t b) { return a == b; };
  return scratch.apart_unreached && placed_values_apart(scratch.literals, scratch.others, equal) &&
         placed_values_apart(scratch.floats, scratch.other_floats, same_bits);
}

// As literals_apart, the nodes then put in `scratch.replaced` with their next values.
bool literals_set_apart(const IrModule& module, FamilyBodyMemo::Scratch& scratch) {
  if (!literals_apart(module, scratch)) return false;
  const Gathered& match = scratch;
  std::vector<std::pair<NodeId, compiler_ir::IrNode>>& replaced = scratch.replaced;
  replaced.clear();
  for (const auto& [node, value] : match.literals)
    replaced.emplace_back(node, operands::Literal::make_integer(value));
  for (const auto& [node, value] : match.floats)
    replaced.emplace_back(node, operands::Literal::make_float(value));
  // The texts set are numbered past the shared table's (IrModule::string_literal).
  std::vector<std::string>& texts = scratch.texts;
  texts.clear();
  const std::size_t shared = module.side_tables().string_literals.size();
  for (const auto& [node, text] : match.strings) {
    replaced.emplace_back(node, operands::Literal::make_string(
                                    static_cast<compiler_ir::TableId>(shared + texts.size())));
    texts.push_back(*text);
  }
  return true;
}

// Whether every literal gathered keeps the value the kept module holds: the next body is then
// the kept one but for its cells, and lowers to the kept module.
bool values_unchanged(const IrModule& module, const Gathered& match) {
  for (const auto& [node, value] : match.literals)
    if (operands::Literal::integer(module.node(node)) != value) return false;
  for (const auto& [node, value] : match.floats)
    if (!same_bits(operands::Literal::floating(module.node(node)), value)) return false;
  for (const auto& [node, text] : match.strings)
    if (module.string_literal(operands::Literal::string(module.node(node))) != *text) return false;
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
  // Stopped by Ctrl-C, the tables of the nodes lowered so far (a tenth of a second to free at
  // 10^6 terms) die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(builder);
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
      working_->set_literals(replaced, scratch_.texts);
      return working_;
    }
    std::vector<std::pair<NodeId, compiler_ir::IrNode>>& restored = scratch_.restored;
    restored.clear();
    for (const NodeId id : working_set_) restored.emplace_back(id, lowered_.module->node(id));
    working_->set_literals(restored);
    working_->set_literals(replaced, scratch_.texts);
  } else {
    auto copy =
        std::make_shared<IrModule>(lowered_.module->with_literals(replaced, scratch_.texts));
    if (!row_side) return copy;
    working_ = std::move(copy);
  }
  working_set_.clear();
  for (const auto& [id, node] : replaced) working_set_.push_back(id);
  return working_;
}

bool FamilyBodyMemo::kept_context_free(const SharedNameResolver& resolver,
                                       const CheckedExpr& body) const {
  return body_ != nullptr && body_ != &body && plan_ && context_ && context_.use_count() == 1 &&
         !context_->shared_values && context_->resolver == resolver &&
         !support::general_road_only();
}

bool FamilyBodyMemo::lone_read_kept(const SharedNameResolver& resolver,
                                    const CheckedExpr& body) const {
  // The kept context as `context` would give it again, with the read's cells the plan found.
  return kept_context_free(resolver, body) && plan_->reads_lone_tensor_in(context_);
}

bool FamilyBodyMemo::read_planned_side(const SharedNameResolver& resolver, const CheckedExpr& body,
                                       std::uint64_t typed_like, values::Value*& function,
                                       SumRecordsOut& sum) {
  function = nullptr;
  // The plan's reads in the kept context are checked as it reads the row (records_of_row).
  if (!placed_ || !places_ || !kept_context_free(resolver, body)) return false;
  // As from_current reads a row typed like the kept body: its literals at their places, no
  // cell passed over, the module it would take the kept one with them set (or the kept one).
  scratch_.passed.clear();
  if (!read_at_places(body, typed_like) || !scratch_.strings.empty()) return false;
  const IrModule& kept = *lowered_.module;
  bool as_read = false;
  if (!placed_literals_apart(kept, scratch_, as_read) && !values_unchanged(kept, scratch_))
    return false;
  const WrittenSidePlan::RowLiterals row{
      kept, scratch_.literals, scratch_.floats,
      as_read ? places_->slots_by_node() : std::span<const std::uint32_t>()};
  std::optional<values::Value>& out = planned_function_;
  out.reset();
  if (!plan_->records_of_row(context_, row, out, sum) ||
      !support::fast_road(support::FastRoad::kPlannedSideAtPlaces)) {
    sum.reset();
    out.reset();
    return false;
  }
  support::count_fast_road(support::FastRoad::kWrittenSideRecords);
  if (out) {
    // As keep_value keeps no function: a module with reads is no number's.
    valued_module_.reset();
    value_.reset();
    function = &*out;
  }
  return true;
}

bool FamilyBodyMemo::read_lone_side(const SharedNameResolver& resolver, const CheckedExpr& body,
                                    SumRecordsOut& sum) {
  if (!lone_read_kept(resolver, body)) return false;
  // Its literals are the read's items alone: the plan reads them where lowering would put them.
  if (!read_at_places(body, next_typed_like_)) return false;
  if (!scratch_.floats.empty() || !scratch_.strings.empty() ||
      !plan_->lone_record_at(context_, scratch_.literals, sum) ||
      !support::fast_road(support::FastRoad::kLoneReadAtPlaces)) {
    sum.reset();
    return false;
  }
  next_typed_like_ = 0;
  return true;
}

bool FamilyBodyMemo::read_lone_element(const SharedNameResolver& resolver, const CheckedExpr& body,
                                       std::uint64_t typed_like, SumRecordsOut& sum) {
  // The places are listed by the first row read_lone_side reads.
  if (!keeps_a_lone_element() || !typed_like_kept(typed_like) || !lone_read_kept(resolver, body))
    return false;
  std::array<std::int64_t, LiteralPlaces::kMostItemAxes> values;
  const std::span<std::int64_t> items(values.data(), places_->axes());
  if (!places_->read_items(body, items) || !plan_->lone_record_of(context_, items, sum) ||
      !support::fast_road(support::FastRoad::kLoneReadAtPlaces)) {
    sum.reset();
    return false;
  }
  support::count_fast_road(support::FastRoad::kRowLiteralPlaces);
  return true;
}

LoweredBody FamilyBodyMemo::lower_row_side(const CheckedExpr& body) {
  const std::uint64_t typed_like = next_typed_like_;
  next_typed_like_ = 0;
  return lower(body, true, typed_like);
}

void FamilyBodyMemo::swap_kept(KeptBody& before) {
  using std::swap;
  swap(body_, before.body);
  swap(lowered_, before.lowered);
  swap(context_, before.context);
  swap(working_, before.working);
  swap(working_set_, before.working_set);
  swap(plan_, before.plan);
  swap(planned_, before.planned);
  swap(typed_like_, before.typed_like);
  swap(places_, before.places);
  swap(placed_, before.placed);
  swap(static_cast<KeptCaches&>(scratch_), before.caches);
}

bool FamilyBodyMemo::read_at_places(const CheckedExpr& body, std::uint64_t typed_like) {
  if (!typed_like_kept(typed_like)) return false;
  if (!placed_) {
    placed_ = true;
    places_ = LiteralPlaces::of(*lowered_.module, *body_, lowered_.root.node);
  }
  if (!places_ || !places_->read(body, scratch_.literals, scratch_.floats, scratch_.strings)) {
    scratch_.literals.clear();
    scratch_.floats.clear();
    scratch_.strings.clear();
    return false;
  }
  support::count_fast_road(support::FastRoad::kRowLiteralPlaces);
  return true;
}

std::optional<LoweredBody> FamilyBodyMemo::from_current(const CheckedExpr& body, bool row_side,
                                                        std::uint64_t typed_like) {
  if (body_ == nullptr) return std::nullopt;
  if (body_ == &body) return lowered_;
  bool unchanged = false;  // the kept module itself
  const bool patched = [&]() {
    BodyMatch match(*lowered_.module, *body_, scratch_);
    // Typed like the kept body, every literal is read and no cell is passed over whole: the
    // checks below keep the values set apart as they would the walk's.
    if (!read_at_places(body, typed_like)) {
      if (!match.same(*body_, body, lowered_.root.node)) return false;
      // The rows typed like this one are the kept body's tree too, but for their literals' values
      // (a loop's call site typed afresh once the interpreter has specialised it, its rows
      // served from that typing).
      if (typed_like != 0) {
        std::copy_backward(typed_like_.begin(), typed_like_.end() - 1, typed_like_.end());
        typed_like_[0] = typed_like;
      }
    }
    unchanged = values_unchanged(*lowered_.module, scratch_);
    if (unchanged) return false;
    return literals_set_apart(*lowered_.module, scratch_);
  }();
  if (!(unchanged || patched) || !support::fast_road(support::FastRoad::kFamilyBodyMemo))
    return std::nullopt;
  if (unchanged) return lowered_;
  return LoweredBody{taken_module(row_side), lowered_.root};
}

LoweredBody FamilyBodyMemo::lower(const CheckedExpr& body, bool row_side,
                                  std::uint64_t typed_like) {
  from_kept_ = false;
  if (!support::general_road_only()) {
    std::optional<LoweredBody> kept = from_current(body, row_side, typed_like);
    // A body written where one kept before was, but not matching the current one: a row of
    // another kind of a loop that writes a few in turn. The one matching becomes the current
    // one, the current one taking its place.
    for (std::size_t k = 0; !kept && k < kBodiesBefore; ++k) {
      if (!written_at(before_[k].body, body)) continue;
      swap_kept(before_[k]);
      kept = from_current(body, row_side, typed_like);
      if (!kept) swap_kept(before_[k]);
    }
    if (kept) {
      from_kept_ = true;
      return *std::move(kept);
    }
  }
  // The bodies kept move one place down, the current one first, and the last is let go.
  for (std::size_t k = kBodiesBefore; k-- > 1;) std::swap(before_[k], before_[k - 1]);
  swap_kept(before_[0]);
  LoweredBody lowered = lower_body(body);
  body_ = nullptr;
  scratch_.kept_cells_of = nullptr;
  scratch_.apart_of = nullptr;
  scratch_.apart_for_places = false;
  context_.reset();  // of other nodes
  working_.reset();
  plan_.reset();
  planned_ = false;
  typed_like_.fill(0);
  places_.reset();
  placed_ = false;
  // A module with a shared sub-expression is not kept: the next body's copy of it would be two
  // cells, lowered apart.
  if (!compiler_ir::reaches_recurring(*lowered.module, lowered.root.occurrence)) {
    body_ = &body;
    lowered_ = lowered;
    typed_like_[0] = typed_like;
    from_kept_ = true;
  }
  return lowered;
}

}  // namespace bq::evaluation
