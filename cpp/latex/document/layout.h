// Stacking several lines under a big operator or as a subscript: centred (\substack) or
// left-aligned (a subarray with one "l" column). One node is returned unchanged; an empty
// list gives an empty stack.
#pragma once

#include <string_view>
#include <vector>

#include "latex/document/builders.h"

namespace bq::latex {

LatexNode latex_stack_centered(std::vector<LatexNode> nodes);
LatexNode latex_stack_left(std::vector<LatexNode> nodes);
// \begin{subarray}{spec} newline, the lines separated by "\\", \end{subarray} newline.
LatexNode latex_subarray(std::string_view column_spec, std::vector<LatexNode> nodes);

}  // namespace bq::latex
