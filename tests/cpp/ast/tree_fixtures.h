// Small builders for LaTeX-phase trees used across the tree tests (compiled once, in
// tree_fixtures.cpp).
#pragma once

#include <string>
#include <vector>

#include "ast/build.h"
#include "ast/expr.h"
#include "ast/printing/trees.h"
#include "ast/type.h"
#include "support/interner.h"

namespace bq::ast::testing {

using L = LatexPhase;
using E = LatexExpr;
using Ref = ExprRef<L>;
using Ty = Type<L>;
using Pat = Pattern<L>;

using trees::sym;

SrcSpan span_at(std::uint64_t line, std::uint64_t col = 0, const char* file = "model.py");

Ref fvar(const char* name, SrcSpan span = {});
Ref bvar(std::uint64_t binder, std::uint64_t offset, SrcSpan span = {});
Ref int_lit(std::int64_t v, SrcSpan span = {});
Ref float_lit(double v, SrcSpan span = {});
Ref text_lit(std::string v, SrcSpan span = {});
Ref add(Ref a, Ref b, SrcSpan span = {});
Ref tuple(std::vector<Ref> items, SrcSpan span = {});
Ref dict(std::vector<std::pair<Ref, Ref>> entries, SrcSpan span = {});

PatternRef<L> pbvar(std::uint64_t offset, const char* hint = nullptr, SrcSpan span = {});
PatternRef<L> pfvar(const char* name, SrcSpan span = {});
PatternRef<L> ptuple(std::vector<PatternRef<L>> members, SrcSpan span = {});

Ref lam(PatternRef<L> pattern, Ref body, SrcSpan span = {});
Ref lam1(Ref body);

TypeRef<L> scalar(ScalarKind kind, Stage stage = Stage::Static, SrcSpan span = {});

// `base` plus the terms 2 * w[0], ..., 2 * w[kMinTermSumLength - 1], each written at the same
// places: a compact chain (term_sum_builder.h).
Ref term_chain(Ref base);

}  // namespace bq::ast::testing
