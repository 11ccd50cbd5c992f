#pragma once
// The join orders of a compiled query, made when it is first matched: most of what compiling a
// rule costs is its plans (one per table atom for semi-naive matching), and the rule sets an
// instance declares but never runs leave theirs unmade.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "eqsat/internal/rules.h"

namespace eqsat {

class Table;

// The plan of naive matching. `tables` gives the shapes (arity, kind) of the query's tables,
// the same in every copy of the instance that compiled it.
const std::vector<PlanStep>& full_plan(const Query& q, const std::vector<Table>& tables);
// The plan of semi-naive matching led by the table atom of ordinal `d` (queries of two or more
// table atoms).
const std::vector<PlanStep>& delta_plan(const Query& q, uint32_t d,
                                        const std::vector<Table>& tables);
// That plan's steps up to and through its first table atom, the one of ordinal `d`: what a join
// led by it runs when that atom's table has no new row (the steps the whole plan would run
// before it found no row there, with the same effects: the primitives of constants evaluated,
// the atom's index made).
const std::vector<PlanStep>& delta_lead(const Query& q, uint32_t d,
                                        const std::vector<Table>& tables);

// The variables a plan binds, whatever its order: those of the table atoms, then the outputs
// of the primitives whose inputs are bound. The index of the first primitive (in query order)
// left with an unbound input, or -1 when none is.
int64_t bind_query_variables(const Query& q, std::pmr::vector<uint8_t>& bound);

}  // namespace eqsat
