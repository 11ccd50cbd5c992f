// A rule's query with its larger subterms that hold no rule variable bound to globals first.
// The engine plans a query atom by atom, and planning costs the cube of the atoms: a family
// over a domain written as a literal list would make one atom per element, so a list of a
// thousand labels took half a minute to plan. A global stands for the term's class as one
// constant; the let inserts the term, which the family's source holds already.
#pragma once

#include <string_view>
#include <vector>

#include "egraph/conversion.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"

namespace bq::constraint_detection {

// Subterms of fewer nodes stay in the query: their atoms cost little to plan and to join.
// Larger ones, such as the domain of a row of an array (a dozen nodes) in each of a thousand
// families made in a loop, are bound: as atoms they made each family's rule slow to plan and
// joined again whenever the tables of their constructors gained rows.
inline constexpr std::size_t kLeastGroundGlobalNodes = 8;

// Binds every largest subterm of `query` of at least kLeastGroundGlobalNodes nodes, without
// variables, functions or relations, to a global named "{prefix}{k}" and puts the global in
// its place. A let that fails where the query would only not match (a primitive without a
// value) leaves the query as it was; a limit reached or an interrupt is returned.
egraph::EngineResult bind_ground_subterms(eqsat::EGraph& egraph, std::vector<eqsat::Fact>& query,
                                          std::string_view prefix);

}  // namespace bq::constraint_detection
