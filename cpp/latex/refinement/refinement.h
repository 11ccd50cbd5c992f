// The two engine passes an expression goes through before it is printed as LaTeX.
//
// The analysis (`run_latex_analysis_rules`) converts a typed model expression with its typing
// facts and runs "typing_rules", "membership_rules" and "fold_rules" on it; the refinement
// (`refine_for_latex`) runs those with constant folding, constant combining and, optionally,
// approximate typing on the result. Both are improvements only: a failure leaves the
// expression as it was (the analysis returns the converted expression; a caller of the
// refinement prints what it has).
//
// Each pass runs on an instance of its own under run limits sized for the one expression it
// refines (`refinement_run_limits`); reaching one is a failure like any other. The instances
// start as copies of ones prepared once per process with the vocabulary and the rule sets,
// which depend on no expression.
#pragma once

#include <cstdint>

#include "ast/expr.h"
#include "egraph/conversion.h"
#include "egraph/conversion_env.h"
#include "egraph/records.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"

namespace bq::latex {

using LatexBQExpr = egraph::BQExpr<egraph::LatexExtension>;

// The refined expression, or the first error of creating, declaring, inserting, running,
// extracting or decoding (engine errors as `EgglogError` with the engine's text). A user's
// request to stop unwinds as support::Interrupted.
egraph::Converted<LatexBQExpr> refine_for_latex(const LatexBQExpr& e, bool approximate_typing);

// Declares "typing_rules", "membership_rules", "fold_rules", "CONSTANT_FOLDING",
// "constant_combining_rules" and, with approximate typing, "approx_typing_rules" with the two
// membership typing rules; stops at the first refusal and returns it.
egraph::Declared declare_refine_rule_sets(eqsat::EGraph& g, bool approximate_typing);

// (saturate (seq (run typing_rules) [(run approx_typing_rules)] (run membership_rules)
//                (run fold_rules) (run CONSTANT_FOLDING) (run constant_combining_rules)))
eqsat::Schedule refine_schedule(bool approximate_typing);

// An expression-universe instance with the rule sets declared, approximate typing off. A
// failure to create or declare is a broken invariant (internal error).
eqsat::EGraph new_refine_egraph();

// Budgets for one refinement or analysis of an expression of `size` engine nodes (its
// encoded nodes and those of its seed facts): generous for what such an expression needs,
// so that reaching one means the rules would not settle.
eqsat::RunLimits refinement_run_limits(std::uint64_t size);

// The analysis of a typed model expression under the caller's environment (copied; the
// nonces drawn advance the caller's generator). Never fails: whatever goes wrong after the
// conversion yields the converted, unanalysed expression.
LatexBQExpr run_latex_analysis_rules(const egraph::LatexConversionEnv& env,
                                     const ast::Located<ast::TypedExpr>& e);

}  // namespace bq::latex
