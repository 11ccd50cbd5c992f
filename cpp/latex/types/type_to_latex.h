// Types of the engine-side language as LaTeX: the scalar kinds as number sets (\mathbb{N},
// \mathbb{Z}, \mathbb{R}, {0, 1}), containers as \mathop{\mathrm{Name}}\left[...\right],
// tuples with \times and functions with \to. Expressions inside types (range bounds, sets)
// are refined and rendered like any expression.
#pragma once

#include <string>

#include "latex/expressions/expression_to_latex.h"

namespace bq::ast {
template <class P>
struct Type;
}  // namespace bq::ast

namespace bq::latex {

// A tuple type is parenthesized from level 8, an arrow from level 1.
LatexNode render_latex_type(const LatexBQType& type, const LatexConversionEnv& env, unsigned level);
LatexNode render_latex_array_dim(const LatexArrayDim& dim, const LatexConversionEnv& env,
                                 unsigned level);

// "$$" type "$$" for a type of the model under an empty environment (no items, nothing bound).
std::string type_repr_latex(const ast::Type<ast::LatexPhase>& type);

}  // namespace bq::latex
