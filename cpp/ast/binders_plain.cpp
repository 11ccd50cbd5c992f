/*
 * Emits the PlainPhase code for opening and closing binders, opening with names included.
 */
#include "ast/binders_impl.h"

namespace bq::ast {

BQ_INSTANTIATE_BINDING(PlainPhase)

template ExprRef<PlainPhase> open_binder_with_names<PlainPhase>(const Located<AstExpr<PlainPhase>>&,
                                                                std::span<const support::Symbol>);

}  // namespace bq::ast
