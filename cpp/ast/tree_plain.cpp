#include "ast/tree_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_TREE(PlainPhase, 88)

}  // namespace bq::ast
