// Whether every bound variable of an expression refers to an enclosing lambda and to a
// position of that lambda's pattern. Expressions that arrive from outside (decoded from a
// stored problem) are checked before use.
#pragma once

#include <cstdint>
#include <span>

namespace bq::ast {

template <class P>
struct AstExpr;

// `widths`: the number of positions of each enclosing binder, innermost first (empty for a
// whole expression). Type terms (annotations, lambda type hints) are not inspected.
template <class P>
bool bound_vars_in_scope(const AstExpr<P>& expr, std::span<const std::uint64_t> widths);

}  // namespace bq::ast
