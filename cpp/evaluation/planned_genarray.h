// `genarray` of a lambda written in the model. Its elements are the lambda's values at their
// indices, as the general generator gives them; besides, the array gives an element's sum
// record straight from the lambda's body (values/simple_term_source.h): the body is compiled
// into steps once (direct_terms.h) and run with the index written into its frame in place, so
// that a comparison or a sum over a million elements makes no tuple, frame or value for each.
// An element the steps cannot give (of another kind, or a body they do not take) is left to
// its value. Reads of records must run inside a guarded traversal (ast/deep_recursion.h), as
// every reader of records does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "values/value.h"

namespace bq::evaluation {

// The array, when the lambda is one of the model's whose pattern takes the index's integers
// one to a variable and direct terms are on; nothing otherwise (the general generator makes it).
std::optional<values::Value> planned_genarray(const values::Lam& lambda,
                                              const std::vector<std::uint64_t>& shape);

}  // namespace bq::evaluation
