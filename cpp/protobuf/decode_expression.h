// Reading one node list back into an expression tree of the LaTeX phase (no spans; each
// node's LaTeX settings as its extension), untyped: the callers type it where it belongs.
#pragma once

#include <cstdint>

#include "protobuf/decode_errors.h"
#include "protobuf/expr_messages.h"
#include "ast/expr.h"

namespace bq::protobuf {

// What the reader refuses however well formed: an expression deeper than the traversals of the
// rest of the system can go (ast::kDeepLevels), or one that makes more than `max_nodes` cells.
// A node that several parents share is one cell, as it is for every later step (typing,
// lowering and evaluation do its work once; printing and LaTeX measure what it stands for
// written out before they write it): the bound is on what the reader builds, far beyond what a
// model written in Python holds, and what the writer writes is read back.
struct DecodeLimits {
  std::uint64_t max_nodes = std::uint64_t{1} << 26;
};

// Each node is decoded once, however many nodes refer to it, and shared in the result; the
// first failure in depth-first order is returned. A reference cycle fails with
// InvalidExpressionReference carrying the id that closes it; more cells than the limits allow
// with ExpressionTooLarge; a bound variable outside its binders with IllScopedExpression once
// everything else has read.
Decoded<ast::ExprRef<ast::LatexPhase>> decode_expr(const ExprMsg& expr, const DecodeLimits& limits);

}  // namespace bq::protobuf
