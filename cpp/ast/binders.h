// Locally nameless binding: opening a binder (replacing its bound variables by argument
// expressions) and closing an expression over named free variables. `Lam` is the only binder;
// type terms, patterns and extension values are never entered.
#pragma once

#include <cstddef>
#include <span>

#include "ast/expr.h"
#include "support/interner.h"

namespace bq::ast {

// Replaces every BVar whose binder index equals `depth` by the argument at its offset (the
// argument's node, span and extension). Other bound variables stay as they are, indices
// above `depth` included. Throws support::InternalError ("index out of bounds: ...") when an
// offset of the opened binder has no argument.
template <class P>
ExprRef<P> instantiate_bound_vars(const Located<AstExpr<P>>& expr, std::size_t depth,
                                  std::span<const ExprRef<P>> args);

// The same for the bounds of a range or a slice (absent slice bounds stay absent).
template <class P>
RangeSpec<P> instantiate_bound_vars(const RangeSpec<P>& spec, std::size_t depth,
                                    std::span<const ExprRef<P>> args);
template <class P>
SliceSpec<P> instantiate_bound_vars(const SliceSpec<P>& spec, std::size_t depth,
                                    std::span<const ExprRef<P>> args);

// Turns every FVar named in `names` into BVar (depth, index of its first occurrence); the
// node keeps its span and extension. Bound variables are not renumbered.
template <class P>
AstExpr<P> abstract_free_vars(const AstExpr<P>& expr, std::size_t depth,
                              std::span<const support::Symbol> names);
template <class P>
ExprRef<P> abstract_free_vars_located(const Located<AstExpr<P>>& expr, std::size_t depth,
                                      std::span<const support::Symbol> names);

// The same for the bounds of a range or a slice (absent slice bounds stay absent).
template <class P>
RangeSpec<P> abstract_free_vars(const RangeSpec<P>& spec, std::size_t depth,
                                std::span<const support::Symbol> names);
template <class P>
SliceSpec<P> abstract_free_vars(const SliceSpec<P>& spec, std::size_t depth,
                                std::span<const support::Symbol> names);

// Opens a lambda body with one named free variable per name (no span, empty extension).
// Provided for the phases whose extension has a default value (LaTeX and plain).
template <class P>
ExprRef<P> open_binder_with_names(const Located<AstExpr<P>>& body,
                                  std::span<const support::Symbol> names);

}  // namespace bq::ast
