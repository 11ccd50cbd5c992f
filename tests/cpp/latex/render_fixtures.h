// Builders of engine-side LaTeX expressions and types for the renderer tests (compiled once,
// render_fixtures.cpp), and the printed text of what the renderers return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/latex_print.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/types/type_to_latex.h"

namespace bq::latex::render_testing {

using E = LatexBQExpr;
using T = LatexBQType;
using C = LatexCondition;
using ast::OverloadedFoldOp;
using ast::SetKind;
using ast::SubscriptStyle;
using egraph::MathBinOp;
using egraph::MathPrimOp;

E var(std::string_view name, std::uint64_t suffix = 0, std::int64_t nonce = 0);
E fvar(std::string_view name);
E num(double value);
E str(std::string_view text);
E nothing();
E bin(MathBinOp op, E lhs, E rhs);
E call(MathPrimOp op, std::vector<E> args);
E tuple(std::vector<E> items);
E lam(E pattern, E body);
E app(E function, E arg);
E subscript(E base, std::vector<E> indices, std::vector<SubscriptStyle> styles = {});
E fold(OverloadedFoldOp op, std::vector<C> conditions, E body, egraph::FoldRangeHint hint = {});
E tensor_fold(OverloadedFoldOp op, E operand, std::vector<E> axes, egraph::FoldRangeHint hint = {});
E ext(std::string_view raw_latex);
C let(E lhs, E rhs);
C member(E element, E set, SetKind kind = SetKind::General);
C such_that(E condition);

T scalar(ast::ScalarKind kind);
T range_nat(E bound);
T element_of(E set);
T tuple_type(std::vector<T> items);
LatexArrayDim fixed(T type);
egraph::FoldRangeHint hint(std::vector<LatexArrayDim> dims);

// An environment without items, or with these items (name, custom LaTeX or "", set kind).
struct Item {
  std::string name;
  std::string latex;
  SetKind kind = SetKind::General;
};
LatexConversionEnv env_with(std::vector<Item> items = {});

std::string text(const LatexNode& node);
// render_latex_expr's text under the environment (an empty one by default).
std::string rendered(const E& e, unsigned level = 0);
std::string rendered(const E& e, const LatexConversionEnv& env, unsigned level = 0);
std::string rendered_type(const T& t, unsigned level = 0);

}  // namespace bq::latex::render_testing
