// The conversions of typed trees for LaTeX: instances 3 (recording facts) and 4. What LaTeX
// converts is written out: an expression that stands for more nodes than the text's budget has
// left is refused before it is converted.
#include <chrono>
#include <utility>
#include <vector>

#include "egraph/tree/to_bq_expr_impl.h"
#include "support/background_release.h"

namespace bq::egraph {

namespace {

using LatexTyped = to_bq::TreeToBQ<ast::TypedPhase, LatexExtension>;

}  // namespace

// The refusal comes before the walk starts, so an expression over the budget adds nothing to
// facts.
LatexBQExpr expression_to_bq_expr_3(const ast::TypedExpr& e, LatexConversionEnv env,
                                    LatexTypingFacts& facts) {
  ast::refuse_written_out_past_budget(e);
  return run_walk_once([&] {
    return LatexTyped::entry(&facts,
                             [&](LatexTyped& walk) { return walk.expr(e, std::move(env)); });
  });
}

// Makes the same budget check as instance 3, but its walk has no table to record into.
LatexBQExpr expression_to_bq_expr_4(const ast::TypedExpr& e, LatexConversionEnv env) {
  ast::refuse_written_out_past_budget(e);
  return fresh_expression_to_bq_expr_4(e, std::move(env));
}

// For callers that have made the budget check themselves or do not need it. With a null facts
// pointer the walk converts without recording types.
LatexBQExpr fresh_expression_to_bq_expr_4(const ast::TypedExpr& e, LatexConversionEnv env) {
  return run_walk_once([&] {
    return LatexTyped::entry(nullptr,
                             [&](LatexTyped& walk) { return walk.expr(e, std::move(env)); });
  });
}

// Returns the converted expression together with the actions that set the types found on the way.
// The facts table is local: it lives just long enough for the seeds to be built from it, and the
// caller receives only the two results.
std::pair<LatexBQExpr, std::vector<eqsat::Action>> expression_to_bq_expr_for_latex(
    const ast::Located<ast::TypedExpr>& e, LatexConversionEnv env) {
  // Taken before anything is converted, so that the elapsed time the release guard sees covers the
  // whole making of the facts.
  const auto started = std::chrono::steady_clock::now();
  LatexTypingFacts facts;
  // The facts of a large expression die on another thread, stopped by Ctrl-C or not: their
  // free takes about as long as their making, after the last poll.
  const support::ReleaseInBackgroundWhenLong released(started, facts);
  // Goes through instance 3, so the budget check applies here too and needs no second call.
  LatexBQExpr converted = expression_to_bq_expr_3(e.inner, std::move(env), facts);
  // Building the seeds polls for Ctrl-C and can unwind after the conversion is complete. This
  // guard covers the converted expression in that window; it is declared after converted, so it is
  // destroyed first and still finds it alive.
  const support::ReleaseInBackgroundOnUnwind abandoned(converted);
  // Must run after the conversion, which fills facts, and before the return, which ends their
  // life.
  std::vector<eqsat::Action> seeds = type_of_seed_actions(facts);
  return {std::move(converted), std::move(seeds)};
}

// Types are converted without the budget check, which in this group of functions is made only for
// whole expressions.
BQType<LatexExtension> convert_type_annotation_3(const ast::Type<ast::TypedPhase>& t,
                                                 LatexConversionEnv env, LatexTypingFacts& facts) {
  return run_walk_once([&] {
    return LatexTyped::entry(&facts,
                             [&](LatexTyped& walk) { return walk.type(t, std::move(env)); });
  });
}

BQType<LatexExtension> convert_type_annotation_4(const ast::Type<ast::TypedPhase>& t,
                                                 LatexConversionEnv env) {
  return run_walk_once([&] {
    return LatexTyped::entry(nullptr,
                             [&](LatexTyped& walk) { return walk.type(t, std::move(env)); });
  });
}

// The facts met while converting the scope go into the caller's table, and env is left intact for
// a following call on the body.
std::optional<Comprehension<LatexExtension>> convert_bound_scope_3(const ast::TypedExpr& stream,
                                                                   const LatexConversionEnv& env,
                                                                   LatexTypingFacts& facts) {
  return run_walk_once([&] {
    return LatexTyped::entry(&facts,
                             [&](LatexTyped& walk) { return walk.bound_scope(stream, env); });
  });
}

// Uses the same table as convert_bound_scope_3, so facts from a scope and from its body can be
// gathered together by passing the same object to both.
std::vector<Condition<LatexExtension>> convert_bound_scope_body_3(const ast::TypedExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env,
                                                                  LatexTypingFacts& facts) {
  return run_walk_once([&] {
    return LatexTyped::entry(
        &facts, [&](LatexTyped& walk) { return walk.body(stream, std::move(pattern), env); });
  });
}

// The counterpart of instance 3 for callers that want the scope alone: the null pointer turns
// recording off, and an empty result still passes through.
std::optional<Comprehension<LatexExtension>> convert_bound_scope_4(const ast::TypedExpr& stream,
                                                                   const LatexConversionEnv& env) {
  return run_walk_once([&] {
    return LatexTyped::entry(nullptr,
                             [&](LatexTyped& walk) { return walk.bound_scope(stream, env); });
  });
}

// Only the pattern is consumed. The stream and env are borrowed for the length of the call.
std::vector<Condition<LatexExtension>> convert_bound_scope_body_4(const ast::TypedExpr& stream,
                                                                  VarPattern pattern,
                                                                  const LatexConversionEnv& env) {
  return run_walk_once([&] {
    return LatexTyped::entry(
        nullptr, [&](LatexTyped& walk) { return walk.body(stream, std::move(pattern), env); });
  });
}

}  // namespace bq::egraph
