// The typing of the six comparison operators: whether two operand types can be compared, the
// result type and the evidence of how the comparison reaches the scalars it compares. A
// comparison over instance data only (no decision variable on either side) is a truth value
// (`bool`, `Static` evidence); one that may involve decision variables keeps the compared
// types (`Comparison[L, R]`, `Dynamic` evidence) so that it can become a constraint.
#pragma once

#include "typing/evidence/operator_dicts.h"
#include "typing/inference/failure.h"

namespace bq::typing {

struct ComparisonTyping {
  Type type;
  ComparisonDict evidence;
};

// The operand types are only read. A failure of the rule carries a CheckComparison frame for
// every level it passed (innermost first) and, last, a second one for the operands as given.
TypingResult<ComparisonTyping> typed_comparison_overload(const Type& lhs, const Type& rhs,
                                                         ast::ComparisonOp op,
                                                         const ast::SrcSpan& loc);

// The compact case of a comparison of static operands; fails (empty call stack) on a scalar
// case whose join is neither a static scalar nor a range of naturals.
TypingResult<StaticComparisonCase> to_static_comparison_case(const DynamicComparisonCase& c);
// Back to the full case: scalars come back as the dynamic scalar of their kind.
DynamicComparisonCase from_static_comparison_case(const StaticComparisonCase& c);

namespace raising {
ComparisonTyping typed_comparison_overload(const Type& lhs, const Type& rhs, ast::ComparisonOp op,
                                           const ast::SrcSpan& loc);
}  // namespace raising

}  // namespace bq::typing
