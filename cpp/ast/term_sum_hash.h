// The span-blind hash of the tree a compact sum stands for, made from its records.
#pragma once

#include <cstddef>

#include "ast/expr.h"

namespace bq::ast {

// hash_value of the root of expanded_term_sum_root(sum), without building the tree: a sum equal
// to a tree (compact or written out) hashes as that tree. Each term is written out and hashed
// in turn, the nodes above it combined from the hashes below. Polls for Ctrl-C while a
// PollingHashes lives on the thread.
template <class P>
std::size_t hash_term_sum(const typename AstExpr<P>::TermSum& sum);

// While one lives on a thread, the compact sums it hashes (anywhere in a tree) poll for Ctrl-C:
// for a caller that may stop there, never one hashing inside a container's own work.
class PollingHashes {
 public:
  PollingHashes();
  ~PollingHashes();
  PollingHashes(const PollingHashes&) = delete;
  PollingHashes& operator=(const PollingHashes&) = delete;

 private:
  bool was_;
};

}  // namespace bq::ast
