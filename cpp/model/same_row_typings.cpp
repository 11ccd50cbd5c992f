/*
 * Hands back the typed sides of a comparison typed before when the same untyped one comes again.
 * `keep` writes each typed row into the ring `kept_`, and `find` returns the first entry that
 * `serves` the new comparison and whose typed sides are still alive. An entry holds its typed
 * sides and untyped cells weakly, except for number literals, so it does not keep a discarded
 * row's typed sides in memory.
 */
#include "model/same_row_typings.h"

#include <bit>
#include <utility>

#include "support/fast_roads.h"

namespace bq::model {
namespace {

using LatexExpr = ast::LatexExpr;
using LiteralValue = ast::LiteralValue<ast::LatexPhase>;

// The number a side is when it is an integer or float literal alone, or null.
const LatexExpr::Literal* number_literal(const ast::Located<LatexExpr>& side) {
  const auto* literal = side.inner.get_if<LatexExpr::Literal>();
  if (literal == nullptr) return nullptr;
  const auto& value = literal->literal.inner;
  return value.get_if<LiteralValue::Integer>() || value.get_if<LiteralValue::Float>() ? literal
                                                                                      : nullptr;
}

// Equal values (floats bit for bit: 0.0 and -0.0 type and compile apart) at equal spans, under
// equal annotations: what typing reads of a literal.
bool same_number(const ast::Located<LatexExpr>& a, const ast::Located<LatexExpr>& b) {
  const LatexExpr::Literal* x = number_literal(a);
  const LatexExpr::Literal* y = number_literal(b);
  if (x == nullptr || y == nullptr || !(a.src_span == b.src_span) ||
      !(x->literal.src_span == y->literal.src_span) || !(x->ext == y->ext))
    return false;
  // An integer matches only an integer: 1 and 1.0 differ here even at the same span.
  if (const auto* i = x->literal.inner.get_if<LiteralValue::Integer>()) {
    const auto* j = y->literal.inner.get_if<LiteralValue::Integer>();
    return j != nullptr && i->value.inner == j->value.inner &&
           i->value.src_span == j->value.src_span && i->ext == j->ext;
  }
  // `number_literal` let through only integers and floats, and integers have returned above, so
  // this `get` cannot throw.
  const auto& f = std::get<LiteralValue::Float>(x->literal.inner.node);
  const auto* g = y->literal.inner.get_if<LiteralValue::Float>();
  return g != nullptr &&
         std::bit_cast<std::uint64_t>(f.value.inner) ==
             std::bit_cast<std::uint64_t>(g->value.inner) &&
         f.value.src_span == g->value.src_span && f.ext == g->ext;
}

// A side matches by being the very cell kept, or, for a number, by equal content in another cell.
template <class Side>
bool same_untyped_side(const Side& kept, const SameRowTypings::UntypedRef& side) {
  if (kept.at == side.get()) {
    // The address alone could be a new cell's where the kept one died: only a live cell is it.
    if (const auto alive = kept.cell.lock()) return alive.get() == side.get();
  }
  return kept.literal && same_number(**kept.literal, *side);
}

}  // namespace

// Sides are compared in place, so a kept `x <= 1` does not serve `1 >= x`.
bool SameRowTypings::serves(const Kept& kept, const ast::Comparison<ast::LatexPhase>& comparison,
                            const ast::SrcSpan& span, std::size_t names) {
  return kept.names == names && kept.op.inner == comparison.operator_.inner &&
         same_untyped_side(kept.lhs, comparison.lhs) &&
         same_untyped_side(kept.rhs, comparison.rhs) &&
         kept.op.src_span == comparison.operator_.src_span && kept.span == span &&
         kept.ext == comparison.ext;
}

// The result shares the kept row's typed cells, which is what lets `SharedSides` recognise a
// repeat by address alone.
std::optional<SimpleComparison> SameRowTypings::find(const UntypedRef& comparison,
                                                     std::size_t names) const {
  const auto* node = comparison->inner.get_if<LatexExpr::OverloadedComparison>();
  if (node == nullptr) return std::nullopt;
  for (const std::optional<Kept>& kept : kept_) {
    if (!kept || !serves(*kept, node->comparison, comparison->src_span, names)) continue;
    // Locking takes ownership, so neither side can die between the test below and its adoption.
    std::shared_ptr<const typing::LocatedExpr> lhs = kept->typed_lhs.lock();
    std::shared_ptr<const typing::LocatedExpr> rhs = kept->typed_rhs.lock();
    if (!lhs || !rhs) continue;  // the row it was typed for is gone, and its typed sides
    // Asked only once an entry can serve; a refusal looks to the caller like a miss.
    if (!support::fast_road(support::FastRoad::kRepeatedRows)) return std::nullopt;
    return SimpleComparison(kept->sense, typing::ExprRef::adopt(std::move(lhs)),
                            typing::ExprRef::adopt(std::move(rhs)), kept->shape, kept->typed_like);
  }
  return std::nullopt;
}

void SameRowTypings::keep(const UntypedRef& comparison, std::size_t names,
                          const SimpleComparison& typed) {
  const auto* node = comparison->inner.get_if<LatexExpr::OverloadedComparison>();
  if (node == nullptr) return;
  auto side = [](const UntypedRef& untyped) {
    // A number's cell is held strongly, since its value must be readable after its row is gone;
    // other sides need only the weak cell and its address.
    return Side{untyped.shared(), untyped.get(),
                number_literal(*untyped) ? std::optional<UntypedRef>(untyped) : std::nullopt};
  };
  kept_[next_].emplace(Kept{.names = names,
                            .span = comparison->src_span,
                            .op = node->comparison.operator_,
                            .ext = node->comparison.ext,
                            .lhs = side(node->comparison.lhs),
                            .rhs = side(node->comparison.rhs),
                            .typed_lhs = typed.left().shared(),
                            .typed_rhs = typed.right().shared(),
                            .sense = typed.sense,
                            .shape = typed.shape,
                            .typed_like = typed.typed_like});
  // The oldest entry is overwritten next: after slot `kKeptRows - 1` comes slot 0.
  next_ = (next_ + 1) % kKeptRows;
}

}  // namespace bq::model
