#include "ast/binders_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_BINDING(TypedPhase)

}  // namespace bq::ast
