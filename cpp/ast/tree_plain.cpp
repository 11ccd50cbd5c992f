#include "ast/tree_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_TREE(PlainPhase, 104)

}  // namespace bq::ast
