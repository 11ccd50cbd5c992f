// A whole problem as one LaTeX display: a two-column array (labels right-aligned, content
// left-aligned) with the title, the description, the objective, the constraints under "s.t."
// and a "where" clause that declares every decision variable, placeholder, category label and
// named expression of the namespace, each section in name order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ast/latex_node.h"
#include "egraph/conversion_env.h"
#include "model/problem.h"
#include "support/chunked_text.h"
#include "support/symbol_order.h"

namespace bq::latex {

// The order of each section of the where clause: case-insensitive, then by bytes (A, a, B, b).
inline bool latex_item_name_less(support::Symbol a, support::Symbol b) {
  return support::name_order_less(a, b);
}

// A row of the main array: (left cell, right cell).
using LatexRow = std::pair<ast::LatexNode, ast::LatexNode>;
// A row of an alignedat block: four cells.
using LatexBlockRow = std::vector<ast::LatexNode>;

// The environment of a whole problem: every item with custom LaTeX stands for it, every item
// records whether it is a natural number (its set kind), and every item's name is in use.
egraph::LatexConversionEnv build_problem_latex_env(const model::Problem& problem);

// "$$" and the array "$$".
support::ChunkedText problem_latex_wrapper(const model::Problem& problem,
                                           const egraph::LatexConversionEnv& env);
ast::LatexNode render_problem_latex(const model::Problem& problem,
                                    const egraph::LatexConversionEnv& env);

// \begin{array}{rl} newline, the rows ("&" between cells, "\\" between rows), \end{array}.
ast::LatexNode render_array_rows(std::string_view left, std::string_view right,
                                 std::vector<LatexRow> rows);
// \begin{alignedat}{2} the rows (three "&" each, every row ending in "\\") \end{alignedat}.
ast::LatexNode render_alignedat_rows(std::vector<LatexBlockRow> rows);

}  // namespace bq::latex
