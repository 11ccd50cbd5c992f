// Expressions of the LaTeX extension written and read as engine text, for the refinement
// tests, with two abbreviations both ways: `$x` for (FVar "x") and `#2.5` for the numeric
// literal (Scalar (f64_with_fin_f64_ops 2.5)).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "egraph/records.h"
#include "eqsat/program.h"

namespace bq::latex::testing {

using LatexExpr = egraph::BQExpr<egraph::LatexExtension>;

// The abbreviations expanded, parsed (the test fails on a syntax error).
eqsat::Expr engine_expr(std::string_view text);
// The expression the text stands for (read back from an expression-universe instance).
LatexExpr latex_expr(std::string_view text);
// The expression's engine text, abbreviated.
std::string engine_text(const LatexExpr& e);

// A type fact given to a pass: (set (type_of expression) type), both as text.
using TypeFact = std::pair<std::string, std::string>;
std::vector<eqsat::Action> type_facts(const std::vector<TypeFact>& facts);

}  // namespace bq::latex::testing
