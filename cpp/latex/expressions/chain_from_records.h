// The LaTeX of a compact chain (`e = e + c * x[i]` written in a loop, `e = x[i] - e`, or with a
// negation or a constant factor around the sum before, `e = -(e + x[i])`), of a tree of additions
// of terms and of a sum over a list of terms, read from its records, a term at a time, without
// expanding the tree it stands for.
#pragma once

#include <optional>

#include "latex/expressions/expression_to_latex.h"

namespace bq::latex {

// The LaTeX that refining and rendering the chain's tree gives, when `expr` is a compact chain
// (or a wrapped chain under its own last wrap) whose layout the records walk reproduces; nothing
// otherwise (the caller takes the general road).
template <class P>
std::optional<LatexNode> chain_latex_from_records(const ast::AstExpr<P>& expr,
                                                  const LatexConversionEnv& env);

}  // namespace bq::latex
