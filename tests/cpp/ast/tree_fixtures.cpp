/*
 * Builds located cells for expressions, patterns and types from plain values, so that a test
 * spells out just the parts it cares about. Leaves such as literals and variables feed the
 * compound builders, and patterns enter expressions through the lambda builders. Arguments are
 * taken by value and mostly moved into the new node, and no state is kept between calls. The chain
 * builder at the end combines several of the others and goes through the term-sum code to get a
 * compact form.
 */
#include "tree_fixtures.h"

#include <utility>

#include "ast/term_sum_builder.h"

namespace bq::ast::testing {

SrcSpan span_at(std::uint64_t line, std::uint64_t col, const char* file) {
  return SrcSpan::real(file, SrcLoc{line, col}, SrcLoc{line, col + 3});
}

Ref fvar(const char* name, SrcSpan span) {
  return located_expr<L>(E::FVar{sym(name), {}}, std::move(span));
}

Ref bvar(std::uint64_t binder, std::uint64_t offset, SrcSpan span) {
  return located_expr<L>(E::BVar{BoundVar{binder, offset}, {}}, std::move(span));
}

// The value, the literal and the expression around it all carry the same span. It is copied rather
// than moved because it is read again for the outer cells.
Ref int_lit(std::int64_t v, SrcSpan span) {
  LiteralValue<L> lit = LiteralValue<L>::Integer{Located<std::int64_t>{v, span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}

Ref float_lit(double v, SrcSpan span) {
  LiteralValue<L> lit = LiteralValue<L>::Float{Located<double>{v, span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}

Ref text_lit(std::string v, SrcSpan span) {
  LiteralValue<L> lit = LiteralValue<L>::String{Located<std::string>{std::move(v), span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}

// The operator is located without a span of its own; `span` goes to the whole sum.
Ref add(Ref a, Ref b, SrcSpan span) {
  return located_expr<L>(
      build::overloaded_binary_numeric(located(BinaryNumericOp::Add), std::move(a), std::move(b)),
      std::move(span));
}

Ref tuple(std::vector<Ref> items, SrcSpan span) {
  return located_expr<L>(E::Tuple{std::move(items), {}}, std::move(span));
}

Ref dict(std::vector<std::pair<Ref, Ref>> entries, SrcSpan span) {
  return located_expr<L>(E::Dict{DictEntries<L>(std::move(entries)), {}}, std::move(span));
}

PatternRef<L> pbvar(std::uint64_t offset, const char* hint, SrcSpan span) {
  typename Pat::BVar b{offset, std::nullopt, {}};
  // A null `hint` leaves the name absent, which differs from a hint with an empty name. The hint's
  // own span is always the default one, whatever `span` is.
  if (hint) b.name_hint = Located<IrrelevantName>{IrrelevantName{sym(hint)}, SrcSpan{}};
  return PatternRef<L>(Located<Pat>{Pat(std::move(b)), std::move(span)});
}

PatternRef<L> pfvar(const char* name, SrcSpan span) {
  return PatternRef<L>(Located<Pat>{Pat(typename Pat::FVar{sym(name), {}}), std::move(span)});
}

PatternRef<L> ptuple(std::vector<PatternRef<L>> members, SrcSpan span) {
  return PatternRef<L>(
      Located<Pat>{Pat(typename Pat::Tuple{std::move(members), {}}), std::move(span)});
}

Ref lam(PatternRef<L> pattern, Ref body, SrcSpan span) {
  return located_expr<L>(build::lam(std::move(pattern), std::nullopt, std::move(body)),
                         std::move(span));
}

Ref lam1(Ref body) { return lam(pbvar(0, "i"), std::move(body)); }

// The kind comes first here, unlike in scalar_type, so that callers can leave out the stage.
TypeRef<L> scalar(ScalarKind kind, Stage stage, SrcSpan span) {
  return located_type<L>(scalar_type<L>(stage, kind), std::move(span));
}

Ref term_chain(Ref base) {
  // The places and `w` are made once, before the loop, so that the terms share them and differ
  // only in their index.
  const SrcSpan add_at = span_at(50), mul_at = span_at(51), sub_at = span_at(52);
  const SrcSpan index_at = span_at(53), name_at = span_at(54);
  const Ref w = fvar("w", name_at);
  Ref chain = std::move(base);
  for (std::size_t k = 0; k < kMinTermSumLength; ++k) {
    const Ref element = located_expr<L>(
        build::subscript(
            w, located(SubscriptItems<L>{int_lit(static_cast<std::int64_t>(k), index_at)})),
        sub_at);
    const Ref term =
        located_expr<L>(build::overloaded_binary_numeric(located(BinaryNumericOp::Mul, mul_at),
                                                         int_lit(2, mul_at), element),
                        mul_at);
    const Located<BinaryNumericOp> op = located(BinaryNumericOp::Add, add_at);
    // The chain grows to the left: after two rounds it is (base + 2 * w[0]) + 2 * w[1]. `chain` is
    // passed without a move because, when no compact form comes back, the branch below still needs
    // it to build an ordinary sum.
    if (auto compact = chain_with_term(op, chain, term, add_at)) {
      chain = std::move(*compact);
    } else {
      chain = located_expr<L>(build::overloaded_binary_numeric(op, std::move(chain), term), add_at);
    }
  }
  return chain;
}

}  // namespace bq::ast::testing
