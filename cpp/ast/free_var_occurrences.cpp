/*
 * Compiles the free-variable walks once for each of the three phases.
 */
#include "ast/free_var_occurrences_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_FREE_VAR_OCCURRENCES(LatexPhase)
BQ_INSTANTIATE_FREE_VAR_OCCURRENCES(TypedPhase)
BQ_INSTANTIATE_FREE_VAR_OCCURRENCES(PlainPhase)

}  // namespace bq::ast
