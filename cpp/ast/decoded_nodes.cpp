#include "ast/decoded_nodes.h"

#include <string>

#include "support/internal_error.h"

namespace bq::ast {

Comparison<LatexPhase> build_comparison_node_payload(std::uint8_t code, LaTeXMetadata ext,
                                                     ExprRef<LatexPhase> lhs,
                                                     ExprRef<LatexPhase> rhs) {
  if (code >= kComparisonOpCount)
    support::throw_internal_error("comparison operator code out of range: " + std::to_string(code));
  return Comparison<LatexPhase>{located(static_cast<ComparisonOp>(code)), std::move(lhs),
                                std::move(rhs), std::move(ext)};
}

std::expected<LiteralValue<LatexPhase>, ConversionError> build_float_literal_node(
    double value, LaTeXMetadata ext) {
  std::expected<double, ConversionError> checked = checked_model_number(value);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return LiteralValue<LatexPhase>(
      LiteralValue<LatexPhase>::Float{located(*checked), std::move(ext)});
}

}  // namespace bq::ast
