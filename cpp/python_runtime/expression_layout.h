// The object layout of the extension's `Expression` class: the object header and one shared
// located tree of the LaTeX phase. Expressions are immutable and share their trees, so a new
// node on top of an expression costs one node, whatever the size of the expression. The
// test-only module reads payloads through this layout.
#pragma once

#include "ast/expr.h"
#include "binding/instance.h"

namespace bq::python {

using ExpressionTree = ast::ExprRef<ast::LatexPhase>;
using ExpressionObject = binding::ImmutableInstance<ExpressionTree>;

}  // namespace bq::python

// A row of a loop makes a few Expressions and drops them at once: their blocks are kept for the
// next ones.
namespace bq::binding {
template <>
inline constexpr bool kKeepsDeadBlocks<python::ExpressionObject> = true;
// A list of 10^6 terms dropped while Ctrl-C waits for it goes to another thread to free.
template <>
inline constexpr bool kDiesWithOthersWhenAwaited<python::ExpressionObject> = true;
}  // namespace bq::binding
