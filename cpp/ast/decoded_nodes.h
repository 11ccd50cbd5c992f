// The node builders the protobuf reader uses to put decoded operands back together. The
// reader keeps the comparison builders as function pointers, one per decoded operator; array
// generation, subscripts and `shape` are built with build.h's constructors.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "ast/conversion_error.h"
#include "ast/expr.h"

namespace bq::ast {

using ComparisonBuilder = Comparison<LatexPhase> (*)(LaTeXMetadata ext, ExprRef<LatexPhase> lhs,
                                                     ExprRef<LatexPhase> rhs);

// The payload of an OverloadedComparison node for an operator code: 0 `==`, 1 `!=`, 2 `<=`,
// 3 `>=`, 4 `<`, 5 `>`, the operator without a span. Any other code is an internal error.
Comparison<LatexPhase> build_comparison_node_payload(std::uint8_t code, LaTeXMetadata ext,
                                                     ExprRef<LatexPhase> lhs,
                                                     ExprRef<LatexPhase> rhs);
// The builder of one operator, for the reader's table: `&build_comparison<ComparisonOp::Leq>`.
template <ComparisonOp Op>
Comparison<LatexPhase> build_comparison(LaTeXMetadata ext, ExprRef<LatexPhase> lhs,
                                        ExprRef<LatexPhase> rhs) {
  return build_comparison_node_payload(static_cast<std::uint8_t>(Op), std::move(ext),
                                       std::move(lhs), std::move(rhs));
}

// The payload of a Literal node for a decoded float; NaN cannot enter a model and is refused
// with the conversion error of checked_model_number. Infinities pass.
std::expected<LiteralValue<LatexPhase>, ConversionError> build_float_literal_node(
    double value, LaTeXMetadata ext);

}  // namespace bq::ast
