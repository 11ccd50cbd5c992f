// The conversions of typed trees: instances 1 and 2 (plain, recording facts), 3 (LaTeX,
// recording facts) and 4 (LaTeX).

#include "egraph/tree/to_bq_expr_impl.h"

namespace bq::egraph {

namespace {

using PlainTyped = to_bq::TreeToBQ<ast::TypedPhase, PlainExtension>;
using LatexTyped = to_bq::TreeToBQ<ast::TypedPhase, LatexExtension>;

}  // namespace

PlainBQExpr expression_to_bq_expr(const ast::TypedExpr& e, PlainConversionEnv env,
                                  PlainTypingFacts& facts) {
  return run_walk_once([&] { return PlainTyped(&facts).expr(e, std::move(env)); });
}
PlainBQExpr expression_to_bq_expr_2(const ast::TypedExpr& e, PlainConversionEnv env,
                                    PlainTypingFacts& facts) {
  return expression_to_bq_expr(e, std::move(env), facts);
}
LatexBQExpr expression_to_bq_expr_3(const ast::TypedExpr& e, LatexConversionEnv env,
                                    LatexTypingFacts& facts) {
  return run_walk_once([&] { return LatexTyped(&facts).expr(e, std::move(env)); });
}
LatexBQExpr expression_to_bq_expr_4(const ast::TypedExpr& e, LatexConversionEnv env) {
  return run_walk_once([&] { return LatexTyped(nullptr).expr(e, std::move(env)); });
}

std::pair<LatexBQExpr, std::vector<eqsat::Action>> expression_to_bq_expr_for_latex(
    const ast::Located<ast::TypedExpr>& e, LatexConversionEnv env) {
  LatexTypingFacts facts;
  LatexBQExpr converted = expression_to_bq_expr_3(e.inner, std::move(env), facts);
  return {std::move(converted), type_of_seed_actions(facts)};
}

BQType<PlainExtension> convert_type_annotation(const ast::Type<ast::TypedPhase>& t,
                                               PlainConversionEnv env, PlainTypingFacts& facts) {
  return run_walk_once([&] { return PlainTyped(&facts).type(t, std::move(env)); });
}
BQType<LatexExtension> convert_type_annotation_3(const ast::Type<ast::TypedPhase>& t,
                                                 LatexConversionEnv env, LatexTypingFacts& facts) {
  return run_walk_once([&] { return LatexTyped(&facts).type(t, std::move(env)); });
}
BQType<LatexExtension> convert_type_annotation_4(const ast::Type<ast::TypedPhase>& t,
                                                 LatexConversionEnv env) {
  return run_walk_once([&] { return LatexTyped(nullptr).type(t, std::move(env)); });
}

std::optional<Comprehension<PlainExtension>> convert_bound_scope(const ast::TypedExpr& stream,
                                                                 const PlainConversionEnv& env,
                                                                 PlainTypingFacts& facts) {
  return run_walk_once([&] { return PlainTyped(&facts).bound_scope(stream, env); });
}
std::vector<Condition<PlainExtension>> convert_bound_scope_body(const ast::TypedExpr& stream,
                                                                VarPattern pattern,
                                                                const PlainConversionEnv& env,
                                                                PlainTypingFacts& facts) {
  return run_walk_once(
      [&] { return PlainTyped(&facts).body(stream, std::move(pattern), env); });
}
std::optional<Comprehension<LatexExtension>> convert_bound_scope_3(const ast::TypedExpr& stream,
                                                                   const LatexConversionEnv& env,
                                                                   LatexTypingFacts& facts) {
  return run_walk_once([&] { return LatexTyped(&facts).bound_scope(stream, env); });
}
std::vector<Condition<LatexExtension>> convert_bound_scope_body_3(const ast::TypedExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env,
                                                                  LatexTypingFacts& facts) {
  return run_walk_once(
      [&] { return LatexTyped(&facts).body(stream, std::move(pattern), env); });
}
std::optional<Comprehension<LatexExtension>> convert_bound_scope_4(const ast::TypedExpr& stream,
                                                                   const LatexConversionEnv& env) {
  return run_walk_once([&] { return LatexTyped(nullptr).bound_scope(stream, env); });
}
std::vector<Condition<LatexExtension>> convert_bound_scope_body_4(const ast::TypedExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env) {
  return run_walk_once(
      [&] { return LatexTyped(nullptr).body(stream, std::move(pattern), env); });
}

}  // namespace bq::egraph
