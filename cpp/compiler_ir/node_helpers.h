// Small builders of expression records and names used around lowering.
#pragma once

#include <optional>
#include <span>

#include "ast/expr.h"
#include "support/interner.h"

namespace bq::compiler_ir {

// A comparison record of the LaTeX phase, its operator without a span.
ast::Comparison<ast::LatexPhase> new_comparison_node_meta(ast::ComparisonOp op,
                                                          ast::ExprRef<ast::LatexPhase> lhs,
                                                          ast::ExprRef<ast::LatexPhase> rhs,
                                                          ast::LaTeXMetadata meta);

// One name for the names of a binder's positions: the only name of a one-position binder;
// nothing when no position is named; else the texts joined by "_", a nameless position k
// written "xk" (i and j give i_j; i and a nameless second give i_x1).
std::optional<support::Symbol> intern_id_list(
    std::span<const std::optional<support::Symbol>> names);

}  // namespace bq::compiler_ir
