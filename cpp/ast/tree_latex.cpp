#include "ast/tree_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_TREE(LatexPhase, 88)

// A written node's cell (its shared count and the located node) fills a pooled block of 120
// bytes: an alternative growing past this would add a grain to every node a Python loop writes.
static_assert(sizeof(void*) != 8 || sizeof(Located<LatexExpr>) <= 104,
              "a written node's alternatives outgrow its block (hold the large one by pointer)");

}  // namespace bq::ast
