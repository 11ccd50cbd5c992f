// Whether a problem holds an expression that a walk unaware of shared sub-expressions could not
// take: one whose tree written out costs far more than its cells (ast/expanded_size.h), as 40
// rounds of `e = e + e` in Python do. Typing, lowering and evaluation share such work; what
// cannot (constraint detection converts trees into engine terms, LaTeX writes them out) asks
// here first.
#pragma once

#include <cstdint>

#include "ast/expanded_size.h"
#include "model/problem.h"

namespace bq::model {

// Looks at every named expression's body and every constraint's sides, or a family's domain
// and body; each shared cell once.
bool problem_expands_far_beyond_its_cells(const Problem& problem);

// The same a part at a time, for a walk over the constraints that reads each of them anyway
// (while its cells are at hand): the named expressions' bodies, then each constraint.
class FarExpansion {
 public:
  bool named_expressions(const Namespace& ns);
  bool constraint(const Constraint& constraint);

 private:
  ast::FarExpansionCheck<ast::TypedPhase> check_;
};

// The nodes of the constraint's expressions written out (both sides, or a family's domain and
// body), summed over its expressions, each measured over its distinct cells; `limit + 1` once
// the sum passes `limit`.
std::uint64_t constraint_written_out_size(const Constraint& constraint, std::uint64_t limit);
// The same over the problem's objective, the expressions of its declarations (shapes, keys,
// data types, bounds, definitions) and its constraints.
std::uint64_t problem_written_out_size(const Problem& problem, std::uint64_t limit);

}  // namespace bq::model
