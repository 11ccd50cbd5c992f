/*
 * Two stateless helpers: one moves its operands and metadata into a comparison record, the other
 * folds a binder's optional names into one interned symbol.
 */
#include "compiler_ir/node_helpers.h"

#include <string>
#include <utility>

namespace bq::compiler_ir {

ast::Comparison<ast::LatexPhase> new_comparison_node_meta(ast::ComparisonOp op,
                                                          ast::ExprRef<ast::LatexPhase> lhs,
                                                          ast::ExprRef<ast::LatexPhase> rhs,
                                                          ast::LaTeXMetadata meta) {
  return ast::Comparison<ast::LatexPhase>{ast::located(op), std::move(lhs), std::move(rhs),
                                          std::move(meta)};
}

std::optional<support::Symbol> intern_id_list(
    std::span<const std::optional<support::Symbol>> names) {
  // Returned as it is, so a lone nameless position stays nothing rather than becoming "x0".
  if (names.size() == 1) return names[0];
  bool any = false;
  for (const auto& name : names) any = any || name.has_value();
  // An empty `names` ends here too, so the empty string is not interned for it.
  if (!any) return std::nullopt;
  std::string joined;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k != 0) joined += '_';
    // Positions count from zero: a nameless first and j give x0_j.
    if (names[k])
      joined += names[k]->text();
    else
      joined.append("x").append(std::to_string(k));
  }
  return support::Symbol::intern(joined);
}

}  // namespace bq::compiler_ir
