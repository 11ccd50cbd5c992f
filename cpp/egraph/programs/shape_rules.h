// Shape computation: the rule set "SHAPE_COMPUTATION" that lets the engine answer shape,
// length, index and key questions from operands and types. Mapping keeps the indices, keys,
// shape and axis lengths of the mapped collection; the keys of a total dictionary keyed by the
// elements of a set are that set; the shape of a regular array becomes the tuple of its
// dimension sizes (a fixed range's size, or the array's length term along the axis), built
// from the last dimension towards the first through the function `to_shape_tuple` and the
// index positions of the relation `known`.
#pragma once

#include <string>

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::egraph {

// The tolerant rule set, five rewrites, `to_shape_tuple` (Idx, ArrayDims, Expr → Exprs,
// merge `new`), `known` (Idx), then the rules and the last rewrite; the first refused command
// ends it. Needs `universe_Expr` and `type_of`.
Declared build_shape_computation_rules(eqsat::EGraph& egraph);

std::string sort_name_exprs();
std::string sort_name_array_dims();

}  // namespace bq::egraph
