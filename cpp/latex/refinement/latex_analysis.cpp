/*
 * Types an expression in an equality graph and returns the cheapest form found equal to it. The
 * converted expression and its typing facts enter a copy of an instance that already holds the
 * typing, membership and fold rules; run_engine_pass then adds the facts, runs the schedule and
 * extracts. When the engine reports an error, the caller gets the converted expression instead, so
 * no error value reaches it.
 */
#include <utility>
#include <vector>

#include "egraph/expr_encoding.h"
#include "egraph/prepared_instance.h"
#include "egraph/programs/typing_rules.h"
#include "egraph/schedule.h"
#include "egraph/tree/to_bq_expr.h"
#include "egraph/universe.h"
#include "latex/refinement/engine_pass.h"
#include "latex/refinement/membership_rules.h"
#include "latex/refinement/refinement.h"
#include "support/background_release.h"
#include "support/nesting_too_deep.h"

namespace bq::latex {

namespace {

// The first program that refuses ends the build, and its error takes the place of the instance.
egraph::Converted<eqsat::EGraph> build_analysis_instance() {
  egraph::Converted<eqsat::EGraph> g = egraph::new_expr_universe_egraph();
  if (!g) return g;
  for (egraph::Declared (*program)(eqsat::EGraph&) :
       {&egraph::build_typing_rules, &build_membership_rules, &build_fold_rules})
    if (auto r = program(*g); !r) return std::unexpected(std::move(r.error()));
  return g;
}

// The round of three repeats until nothing changes: membership and fold rules match on type_of,
// which typing supplies, and the forms they add can give typing new work.
eqsat::Schedule analysis_schedule() {
  return egraph::saturate_schedule(
      egraph::sequence_schedule_of_three(egraph::run_ruleset_schedule("typing_rules"),
                                         egraph::run_ruleset_schedule("membership_rules"),
                                         egraph::run_ruleset_schedule("fold_rules")));
}

}  // namespace

LatexBQExpr run_latex_analysis_rules(const egraph::LatexConversionEnv& env,
                                     const ast::Located<ast::TypedExpr>& e) {
  auto [converted, facts] =
      egraph::expression_to_bq_expr_for_latex(e, egraph::clone_conversion_env(env));
  // Stopped by Ctrl-C, the typing facts of a large expression die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned_facts(facts);
  // The pass inserts terms and facts, so each expression works on its own copy.
  egraph::Converted<eqsat::EGraph> g =
      egraph::copy_of_prepared_instance<&build_analysis_instance>();
  if (!g) return converted;
  try {
    eqsat::Expr encoded = egraph::bq_expr_to_engine_expr_latex(converted);
    // Stopped by Ctrl-C, what a large expression made dies on another thread.
    const support::ReleaseInBackgroundOnUnwind abandoned(encoded, converted);
    egraph::Converted<LatexBQExpr> analysed =
        run_engine_pass(*g, encoded, std::move(facts), analysis_schedule());
    if (analysed) return std::move(*analysed);
  } catch (const support::NestingTooDeep&) {
    // Too deep to encode or decode: not analysed, like any other failure.
  }
  return converted;
}

}  // namespace bq::latex
