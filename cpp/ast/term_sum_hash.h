// The span-blind hash of the tree a compact sum stands for, made from its records.
#pragma once

#include <cstddef>

#include "ast/expr.h"

namespace bq::ast {

// hash_value of the root of expanded_term_sum_root(sum), without building the tree: a sum equal
// to a tree (compact or written out) hashes as that tree. Each term is written out and hashed
// in turn, the nodes above it combined from the hashes below. Polls for Ctrl-C when `polls`.
template <class P>
std::size_t hash_term_sum(const typename AstExpr<P>::TermSum& sum, bool polls = false);

}  // namespace bq::ast
