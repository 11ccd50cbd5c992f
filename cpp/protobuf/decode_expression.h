// Reading one node list back into an expression tree of the LaTeX phase (no spans; each
// node's LaTeX settings as its extension), untyped: the callers type it where it belongs.
#pragma once

#include <cstdint>

#include "protobuf/decode_errors.h"
#include "protobuf/expr_messages.h"
#include "ast/expr.h"

namespace bq::protobuf {

// What the reader refuses however well formed: an expression whose tree (shared subtrees
// counted once per use) has more nodes than `max_unfolded_nodes`, or is deeper than the
// traversals of the rest of the system can go (ast::kDeepLevels).
struct DecodeLimits {
  std::uint64_t max_unfolded_nodes = std::uint64_t{1} << 32;
};

// Each node is decoded once, however many nodes refer to it, and shared in the result; the
// first failure in depth-first order is returned. A reference cycle fails with
// InvalidExpressionReference carrying the id that closes it; a bound variable outside its
// binders with IllScopedExpression once everything else has read.
Decoded<ast::ExprRef<ast::LatexPhase>> decode_expr(const ExprMsg& expr, const DecodeLimits& limits);

}  // namespace bq::protobuf
