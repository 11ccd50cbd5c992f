// Reading one node list back into an expression tree of the LaTeX phase (no spans; each
// node's LaTeX settings as its extension), untyped: the callers type it where it belongs.
#pragma once

#include <cstdint>

#include "protobuf/decode_errors.h"
#include "protobuf/expr_messages.h"
#include "ast/expr.h"
#include "support/saturating.h"

namespace bq::protobuf {

// What the reader refuses however well formed: an expression deeper than the traversals of the
// rest of the system can go (ast::kDeepLevels), or one whose tree written out (a shared node
// counted once per use) has more nodes than `max_unfolded_nodes` plus
// `unfolded_nodes_per_node` for each node of its list as the writer would make it (equal nodes
// once, unreachable ones not at all: a list that repeats or pads gains no room, so whatever is
// read can be written and read back). Typing, lowering and evaluation do the
// work of a shared node once, but not every walk can (constraint detection, printing, LaTeX),
// so what a few hundred bytes may stand for is bounded in proportion to them.
struct DecodeLimits {
  std::uint64_t max_unfolded_nodes = std::uint64_t{1} << 20;
  std::uint64_t unfolded_nodes_per_node = 16;

  // The bound for a list of `nodes` nodes.
  std::uint64_t unfolded_bound(std::uint64_t nodes) const {
    return support::saturating_add(max_unfolded_nodes,
                                   support::saturating_mul(unfolded_nodes_per_node, nodes));
  }
};

// Each node is decoded once, however many nodes refer to it, and shared in the result; the
// first failure in depth-first order is returned. A reference cycle fails with
// InvalidExpressionReference carrying the id that closes it; a tree too large written out with
// ExpressionTooLarge; a bound variable outside its binders with IllScopedExpression once
// everything else has read.
Decoded<ast::ExprRef<ast::LatexPhase>> decode_expr(const ExprMsg& expr, const DecodeLimits& limits);

}  // namespace bq::protobuf
