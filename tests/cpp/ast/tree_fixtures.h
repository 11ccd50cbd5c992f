// Small builders for LaTeX-phase trees used across the tree tests.
#pragma once

#include <string>
#include <vector>

#include "ast/build.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "support/interner.h"

namespace bq::ast::testing {

using L = LatexPhase;
using E = LatexExpr;
using Ref = ExprRef<L>;
using Ty = Type<L>;
using Pat = Pattern<L>;

inline support::Symbol sym(const char* text) { return support::Symbol::intern(text); }

inline SrcSpan span_at(std::uint64_t line, std::uint64_t col = 0, const char* file = "model.py") {
  return SrcSpan::real(file, SrcLoc{line, col}, SrcLoc{line, col + 3});
}

inline Ref fvar(const char* name, SrcSpan span = {}) {
  return located_expr<L>(E::FVar{sym(name), {}}, std::move(span));
}
inline Ref bvar(std::uint64_t binder, std::uint64_t offset, SrcSpan span = {}) {
  return located_expr<L>(E::BVar{BoundVar{binder, offset}, {}}, std::move(span));
}
inline Ref int_lit(std::int64_t v, SrcSpan span = {}) {
  LiteralValue<L> lit = LiteralValue<L>::Integer{Located<std::int64_t>{v, span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}
inline Ref float_lit(double v, SrcSpan span = {}) {
  LiteralValue<L> lit = LiteralValue<L>::Float{Located<double>{v, span}, {}};
  return located_expr<L>(E::Literal{Located<LiteralValue<L>>{std::move(lit), span}, {}}, span);
}
inline Ref add(Ref a, Ref b, SrcSpan span = {}) {
  return located_expr<L>(
      build::overloaded_binary_numeric(located(BinaryNumericOp::Add), std::move(a), std::move(b)),
      std::move(span));
}
inline Ref tuple(std::vector<Ref> items, SrcSpan span = {}) {
  return located_expr<L>(E::Tuple{std::move(items), {}}, std::move(span));
}
inline Ref dict(std::vector<std::pair<Ref, Ref>> entries, SrcSpan span = {}) {
  return located_expr<L>(E::Dict{DictEntries<L>(std::move(entries)), {}}, std::move(span));
}

inline PatternRef<L> pbvar(std::uint64_t offset, const char* hint = nullptr, SrcSpan span = {}) {
  typename Pat::BVar b{offset, std::nullopt, {}};
  if (hint) b.name_hint = Located<IrrelevantName>{IrrelevantName{sym(hint)}, SrcSpan{}};
  return PatternRef<L>(Located<Pat>{Pat(std::move(b)), std::move(span)});
}
inline PatternRef<L> pfvar(const char* name, SrcSpan span = {}) {
  return PatternRef<L>(Located<Pat>{Pat(typename Pat::FVar{sym(name), {}}), std::move(span)});
}
inline PatternRef<L> ptuple(std::vector<PatternRef<L>> members, SrcSpan span = {}) {
  return PatternRef<L>(Located<Pat>{Pat(typename Pat::Tuple{std::move(members), {}}), std::move(span)});
}

inline Ref lam(PatternRef<L> pattern, Ref body, SrcSpan span = {}) {
  return located_expr<L>(build::lam(std::move(pattern), std::nullopt, std::move(body)),
                         std::move(span));
}
inline Ref lam1(Ref body) { return lam(pbvar(0, "i"), std::move(body)); }

inline TypeRef<L> scalar(ScalarKind kind, Stage stage = Stage::Static, SrcSpan span = {}) {
  return located_type<L>(scalar_type<L>(stage, kind), std::move(span));
}

}  // namespace bq::ast::testing
