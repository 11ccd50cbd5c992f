#include "ast/tree_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_TREE(TypedPhase, 128)

}  // namespace bq::ast
