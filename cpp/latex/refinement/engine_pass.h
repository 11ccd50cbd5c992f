// What the analysis and the refinement share: the pass itself (insert the expression, add its
// facts, run the schedule under limits sized for it, extract the cheapest equal term and read it
// back).
#pragma once

#include <cstdint>
#include <vector>

#include "egraph/conversion.h"
#include "egraph/records.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"

namespace bq::latex {

// The nodes of the expressions, counted without recursion.
std::uint64_t engine_expr_size(const eqsat::Expr& e);
std::uint64_t engine_actions_size(const std::vector<eqsat::Action>& actions);

// Inserts `encoded`, runs `seeds` (none: no program), runs `schedule` under the limits of
// the expression's and seeds' size, and decodes the cheapest term of the inserted class.
egraph::Converted<egraph::BQExpr<egraph::LatexExtension>> run_engine_pass(
    eqsat::EGraph& g, const eqsat::Expr& encoded, std::vector<eqsat::Action> seeds,
    eqsat::Schedule schedule);
// The same under the limits given.
egraph::Converted<egraph::BQExpr<egraph::LatexExtension>> run_engine_pass(
    eqsat::EGraph& g, const eqsat::Expr& encoded, std::vector<eqsat::Action> seeds,
    eqsat::Schedule schedule, const eqsat::RunLimits& limits);

}  // namespace bq::latex
