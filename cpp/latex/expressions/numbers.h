// Numbers as display math reads them: positional where that is short (2, 0.5, -3, 1000000), a
// power of ten where the magnitude is at least 10^16 or below 10^-4 ({10}^{300},
// 1.5\cdot {10}^{-7}), \infty for the infinities and \mathrm{NaN}. The textual printer keeps
// its own forms (Python's); these are LaTeX's alone.
#pragma once

#include "ast/latex_node.h"

namespace bq::latex {

// A negative number, or one written with a power of ten, is parenthesized where its context
// binds at least as tightly as the base of a power (level 8 and above): {\left(-3\right)}^{x},
// a\bmod \left(-2\right).
ast::LatexNode render_latex_number(double value, unsigned level);

// Whether the node's text begins with a minus sign. An operand that does gets parentheses after
// an infix operator or a negation: y\cdot \left(-2\right), not y\cdot -2.
bool latex_leads_with_minus(const ast::LatexNode& node);

}  // namespace bq::latex
