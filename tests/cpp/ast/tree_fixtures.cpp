#include "tree_fixtures.h"

#include <utility>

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

Ref int_lit(std::int64_t v, SrcSpan span) {
  LiteralValue<L> lit = LiteralValue<L>::Integer{Located<std::int64_t>{v, span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}

Ref float_lit(double v, SrcSpan span) {
  LiteralValue<L> lit = LiteralValue<L>::Float{Located<double>{v, span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}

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

TypeRef<L> scalar(ScalarKind kind, Stage stage, SrcSpan span) {
  return located_type<L>(scalar_type<L>(stage, kind), std::move(span));
}

}  // namespace bq::ast::testing
