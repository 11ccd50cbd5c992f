#include "ast/tree_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_TREE(LatexPhase, 104)

}  // namespace bq::ast
