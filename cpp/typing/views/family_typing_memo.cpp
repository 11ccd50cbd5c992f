/*
 * Types a new row's family by editing the tree typed for a kept one instead of running the
 * checker. Keeping lists the array indices of the untyped function, lists them again from the
 * typed tree, and stores the typing only if both lists agree. Finding walks the kept and new
 * untyped trees together, collects the new indices and writes them into the kept typed tree. The
 * lists carry bare values without positions, so all three walks must meet the indices in one
 * order: a subscript's body before its items, a comparison's left side before its right.
 */
#include "typing/views/family_typing_memo.h"

#include <utility>

#include "ast/deep_recursion.h"
#include "ast/dictionary.h"
#include "support/fast_roads.h"
#include "typing/evidence/subscript_dict.h"
#include "typing/views/integer_classes.h"
#include "typing/views/view_key.h"

namespace bq::typing {

namespace {

using Latex = ast::AstExpr<ast::LatexPhase>;
template <class P>
using Integer = typename ast::LiteralValue<P>::Integer;

// Spans compare by their cells: a traced lambda's nodes take the cells of their call sites,
// the same for every row of a loop.
bool same_cell(const ast::SrcSpan& a, const ast::SrcSpan& b) { return a.get_if() == b.get_if(); }

// Null both for a node that is no literal and for a literal of another kind, so callers need one
// test.
template <class P>
const Integer<P>* integer_literal(const ast::AstExpr<P>& node) {
  const auto* literal = node.template get_if<typename ast::AstExpr<P>::Literal>();
  return literal == nullptr ? nullptr : literal->literal.inner.template get_if<Integer<P>>();
}

// Two untyped trees walked together over the nodes a row's comparison is written with: equal,
// spans' cells included, but for integer literals indexing a named array, each pair of one
// class when `indices` takes them (their values in `b`, in the walk's order).
class UntypedMatch {
 public:
  explicit UntypedMatch(std::vector<std::int64_t>* indices) : indices_(indices) {}

  // `index` is true only for an item standing directly in the subscript of a named variable. In
  // `x[3] <= 3` the first 3 may differ between the trees, the second may not.
  bool same(const LatexExprRef& a, const LatexExprRef& b, bool index) {
    // The walk recurses as deep as the expression nests, so each level holds a step and the
    // outermost call runs inside run_guarded.
    const ast::RecursionStep step;
    // Equal node kinds are what let the branches below dereference `y.get_if` without a null test.
    if (!same_cell(a->src_span, b->src_span) || a->inner.node.index() != b->inner.node.index())
      return false;
    const Latex& x = a->inner;
    const Latex& y = b->inner;
    if (const auto* literal = x.get_if<Latex::Literal>()) return same_literal(*literal, y, index);
    if (const auto* var = x.get_if<Latex::FVar>()) return *var == *y.get_if<Latex::FVar>();
    if (const auto* var = x.get_if<Latex::BVar>()) return *var == *y.get_if<Latex::BVar>();
    if (const auto* lam = x.get_if<Latex::Lam>()) {
      const auto& other = *y.get_if<Latex::Lam>();
      // A lambda with a written type hint is refused even when both sides carry the same one.
      return lam->ext == other.ext && !lam->type_hint && !other.type_hint &&
             same_pattern(*lam->pattern, *other.pattern) && same(lam->body, other.body, false);
    }
    if (const auto* compared = x.get_if<Latex::OverloadedComparison>()) {
      const auto& c = compared->comparison;
      const auto& d = y.get_if<Latex::OverloadedComparison>()->comparison;
      return c.operator_ == d.operator_ && same_cell(c.operator_.src_span, d.operator_.src_span) &&
             c.ext == d.ext && same(c.lhs, d.lhs, false) && same(c.rhs, d.rhs, false);
    }
    if (const auto* subscript = x.get_if<Latex::Subscript>()) {
      const auto& other = *y.get_if<Latex::Subscript>();
      const auto& items = subscript->subscripts;
      if (!(subscript->ext == other.ext) || !same_cell(items.src_span, other.subscripts.src_span) ||
          items.inner.size() != other.subscripts.inner.size() ||
          !same(subscript->body, other.body, false))
        return false;
      // Only a free variable counts as named. In `x[1][2]` the outer body is itself a subscript,
      // so the 2 must match exactly while the 1 may vary.
      const bool named = subscript->body->inner.get_if<Latex::FVar>() != nullptr;
      for (std::size_t k = 0; k < items.inner.size(); ++k)
        if (!same(items.inner[k], other.subscripts.inner[k], named)) return false;
      return true;
    }
    // A node of any other kind fails even against itself, which is how keep finds out that a tree
    // is beyond this walk.
    return false;
  }

 private:
  bool same_literal(const Latex::Literal& a, const Latex& y, bool index) {
    const auto& b = *y.get_if<Latex::Literal>();
    if (!(a.ext == b.ext) || !same_cell(a.literal.src_span, b.literal.src_span)) return false;
    const auto* i = a.literal.inner.get_if<Integer<ast::LatexPhase>>();
    const auto* j = b.literal.inner.get_if<Integer<ast::LatexPhase>>();
    if (i == nullptr || j == nullptr || !(i->ext == j->ext) ||
        !same_cell(i->value.src_span, j->value.src_span))
      return false;  // other literals are left to the checker
    if (!index) return i->value.inner == j->value.inner;
    if (indices_ == nullptr) return i->value.inner == j->value.inner;
    // Going from 2 to 3 stays within one class and passes; going from 1 to 2 changes class and
    // ends the match.
    if (integer_class(i->value.inner) != integer_class(j->value.inner)) return false;
    // The value comes from the second tree: the new row's in find, the function's own in keep,
    // where both trees are the same.
    indices_->push_back(j->value.inner);
    return true;
  }

  // A lone bound variable, its name hint (which equality leaves out) written alike.
  static bool same_pattern(const ast::Located<ast::Pattern<ast::LatexPhase>>& a,
                           const ast::Located<ast::Pattern<ast::LatexPhase>>& b) {
    using Pattern = ast::Pattern<ast::LatexPhase>;
    // Tuple patterns give null here and so end the match.
    const auto* x = a.inner.get_if<Pattern::BVar>();
    const auto* y = b.inner.get_if<Pattern::BVar>();
    if (x == nullptr || y == nullptr || !same_cell(a.src_span, b.src_span) || !(*x == *y))
      return false;
    // with_indices reuses the kept pattern, so a differing hint would leave the old parameter name
    // in the new row's tree.
    if (x->name_hint.has_value() != y->name_hint.has_value()) return false;
    return !x->name_hint || (x->name_hint->inner.name == y->name_hint->inner.name &&
                             same_cell(x->name_hint->src_span, y->name_hint->src_span));
  }

  // Borrowed from the caller. A failed match may leave it partly filled, so its content counts
  // only after `same` returns true. When null, indices too must be equal in value.
  std::vector<std::int64_t>* indices_;
};

// The typed tree walked beside the untyped one it was typed from, node for node (so that
// their literals correspond), with the values of its integer literals indexing a named array
// in the walk's order; false when the two part or such a literal indexes anything but an array.
bool typed_indices(const ExprRef& e, const LatexExprRef& from, std::vector<std::int64_t>& out) {
  const ast::RecursionStep step;
  const Expr& node = e->inner;
  const Latex& source = from->inner;
  // The value is compared but not recorded here, since only the enclosing subscript knows whether
  // the literal indexes a named variable.
  if (const auto* integer = integer_literal(node)) {
    const auto* written = integer_literal(source);
    return written != nullptr && written->value.inner == integer->value.inner;
  }
  if (const auto* var = node.get_if<Expr::FVar>()) {
    const auto* written = source.get_if<Latex::FVar>();
    return written != nullptr && written->name == var->name;
  }
  if (node.get_if<Expr::BVar>()) return source.get_if<Latex::BVar>() != nullptr;
  if (const auto* lam = node.get_if<Expr::Lam>()) {
    const auto* written = source.get_if<Latex::Lam>();
    return written != nullptr && typed_indices(lam->body, written->body, out);
  }
  if (const auto* compared = node.get_if<Expr::OverloadedComparison>()) {
    const auto* written = source.get_if<Latex::OverloadedComparison>();
    return written != nullptr &&
           written->comparison.operator_.inner == compared->comparison.operator_.inner &&
           typed_indices(compared->comparison.lhs, written->comparison.lhs, out) &&
           typed_indices(compared->comparison.rhs, written->comparison.rhs, out);
  }
  // Any typed node not handled above must be a subscript written as one with the same number of
  // items; otherwise the trees have parted.
  const auto* subscript = node.get_if<Expr::Subscript>();
  const auto* written = source.get_if<Latex::Subscript>();
  if (subscript == nullptr || written == nullptr ||
      subscript->subscripts.inner.size() != written->subscripts.inner.size() ||
      !typed_indices(subscript->body, written->body, out))
    return false;
  const bool named = subscript->body->inner.get_if<Expr::FVar>() != nullptr;
  for (std::size_t k = 0; k < subscript->subscripts.inner.size(); ++k) {
    const ExprRef& item = subscript->subscripts.inner[k];
    // An item that is itself a subscript records its own indices during this call, matching the
    // order of UntypedMatch.
    if (!typed_indices(item, written->subscripts.inner[k], out)) return false;
    const auto* integer = named ? integer_literal(item->inner) : nullptr;
    if (integer == nullptr) continue;
    // The name does not tell what kind of value is subscripted, so the recorded dictionary
    // decides. Without Tensor evidence the walk fails and keep stores nothing.
    const auto* evidence = std::get_if<ast::WithTypeAndDictionary>(&subscript->ext);
    const auto* record =
        evidence == nullptr ? nullptr : ast::dictionary_record<SubscriptDict>(evidence->dictionary);
    if (record == nullptr || !std::holds_alternative<SubscriptDict::Tensor>(record->node))
      return false;
    out.push_back(integer->value.inner);
  }
  return true;
}

// The typed tree with its array indices (in typed_indices' order) set to `values`; unchanged
// parts shared.
ExprRef with_indices(const ExprRef& e, const std::vector<std::int64_t>& values, std::size_t& at) {
  // `at` is the shared cursor into `values`, which must hold one entry for each index
  // typed_indices listed; it is read without a bounds test. find meets this because its match
  // pairs every index of the kept function with one new value.
  const ast::RecursionStep step;
  const Expr& node = e->inner;
  if (const auto* lam = node.get_if<Expr::Lam>()) {
    ExprRef body = with_indices(lam->body, values, at);
    // An untouched body means the whole lambda can be returned as the same cell, with nothing
    // rebuilt.
    if (body.same_cell(lam->body)) return e;
    return ast::located_expr<Phase>(
        Expr::Lam{lam->pattern, lam->type_hint, std::move(body), lam->ext}, e->src_span);
  }
  if (const auto* compared = node.get_if<Expr::OverloadedComparison>()) {
    const auto& c = compared->comparison;
    // Separate statements fix the order in which the two sides advance `at`; inside one call's
    // arguments the order would be unspecified.
    ExprRef lhs = with_indices(c.lhs, values, at);
    ExprRef rhs = with_indices(c.rhs, values, at);
    if (lhs.same_cell(c.lhs) && rhs.same_cell(c.rhs)) return e;
    return ast::located_expr<Phase>(Expr::OverloadedComparison{ast::Comparison<Phase>{
                                        c.operator_, std::move(lhs), std::move(rhs), c.ext}},
                                    e->src_span);
  }
  const auto* subscript = node.get_if<Expr::Subscript>();
  if (subscript == nullptr) return e;
  ExprRef body = with_indices(subscript->body, values, at);
  bool changed = !body.same_cell(subscript->body);
  const bool named = subscript->body->inner.get_if<Expr::FVar>() != nullptr;
  ast::SubscriptItems<Phase> items;
  items.reserve(subscript->subscripts.inner.size());
  for (const ExprRef& item : subscript->subscripts.inner) {
    const auto* integer = named ? integer_literal(item->inner) : nullptr;
    if (integer == nullptr) {
      items.push_back(with_indices(item, values, at));
    } else if (const std::int64_t value = values[at++]; value == integer->value.inner) {
      // The cursor has already moved past this index, so an unchanged value still uses up its
      // entry and later ones stay aligned.
      items.push_back(item);
    } else {
      // Spans and both ext fields carry over from the old literal. That holds because the match
      // admitted only a value of the same class, hence of the same type.
      const auto& literal = *item->inner.get_if<Expr::Literal>();
      ast::LiteralValue<Phase> replaced =
          Integer<Phase>{ast::Located<std::int64_t>{value, integer->value.src_span}, integer->ext};
      items.push_back(ast::located_expr<Phase>(
          Expr::Literal{
              ast::Located<ast::LiteralValue<Phase>>{std::move(replaced), literal.literal.src_span},
              literal.ext},
          item->src_span));
    }
    changed = changed || !items.back().same_cell(item);
  }
  // Turning `x[2, j] <= y[j]` into row 3 rebuilds the literal, its subscript, the comparison and
  // the lambda, while `j` and `y[j]` stay shared.
  if (!changed) return e;
  return ast::located_expr<Phase>(
      Expr::Subscript{std::move(body),
                      ast::Located<ast::SubscriptItems<Phase>>{std::move(items),
                                                               subscript->subscripts.src_span},
                      subscript->ext},
      e->src_span);
}

}  // namespace

// A hit leaves the kept typing as it is, so with row 2 kept, rows 3 and 4 can both be derived from
// row 2.
std::optional<FamilyTyping> FamilyTypingMemo::find(const LatexExprRef& domain,
                                                   const LatexExprRef& function,
                                                   std::size_t names) const {
  // These cheap tests come before any walk. A different item count means the names in the trees
  // may no longer stand for what they did when typed.
  if (!kept_ || kept_->names != names || support::general_road_only()) return std::nullopt;
  std::optional<FamilyTyping> found = ast::run_guarded([&]() -> std::optional<FamilyTyping> {
    // The domain gets no index list, so even an array index inside it must be equal, and the kept
    // typed domain can be returned unchanged.
    if (!UntypedMatch(nullptr).same(kept_->domain, domain, false)) return std::nullopt;
    std::vector<std::int64_t> indices;
    if (!UntypedMatch(&indices).same(kept_->function, function, false)) return std::nullopt;
    // The same row again: the kept typing is returned without rebuilding anything.
    if (indices == kept_->indices) return kept_->typed;
    std::size_t at = 0;
    ExprRef body = with_indices(kept_->typed.body.expr(), indices, at);
    // The view is built without repeating its checks, since only index literals changed and the
    // lambda, its comparison and the operator are those already accepted.
    return FamilyTyping{kept_->typed.domain,
                        ComparisonFunctionExpression(
                            make_view_key(), FunctionExpression(make_view_key(), std::move(body)))};
  });
  if (found) support::count_fast_road(support::FastRoad::kFamilyTypingMemo);
  return found;
}

void FamilyTypingMemo::keep(const LatexExprRef& domain, const LatexExprRef& function,
                            std::size_t names, const FamilyTyping& typed) {
  // Cleared first, so a function that cannot be kept leaves the memo empty instead of holding an
  // older family.
  kept_.reset();
  ast::run_guarded([&] {
    std::vector<std::int64_t> indices;
    std::vector<std::int64_t> typed_order;
    // Matching each tree with itself tests that the walk knows every node in it, and for the
    // function also fills `indices`. The typed tree must then yield the same list, or values would
    // later be written to the wrong places.
    if (!UntypedMatch(nullptr).same(domain, domain, false) ||
        !UntypedMatch(&indices).same(function, function, false) ||
        !typed_indices(typed.body.expr(), function, typed_order) || typed_order != indices)
      return;
    kept_ = Kept{domain, function, names, typed, std::move(indices)};
  });
}

}  // namespace bq::typing
