/*
 * Compiles the binding templates for LatexPhase, so that callers of binders.h need no template
 * bodies.
 */
#include "ast/binders_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_BINDING(LatexPhase)

template ExprRef<LatexPhase> open_binder_with_names<LatexPhase>(const Located<AstExpr<LatexPhase>>&,
                                                                std::span<const support::Symbol>);

}  // namespace bq::ast
