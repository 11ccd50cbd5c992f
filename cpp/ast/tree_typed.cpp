#include "ast/tree_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_TREE(TypedPhase, 120)

}  // namespace bq::ast
