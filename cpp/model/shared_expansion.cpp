#include "model/shared_expansion.h"

#include "ast/expanded_size.h"

namespace bq::model {

bool problem_expands_far_beyond_its_cells(const Problem& problem) {
  const auto far = [](const typing::ExprRef& expr) {
    return ast::expands_far_beyond_its_cells<ast::TypedPhase>(expr);
  };
  for (const auto& [name, item] : problem.namespace_.named_exprs()) {
    if (far(item.inner.definition)) return true;
  }
  for (const auto& [name, definitions] : problem.constraint_map) {
    for (const auto& definition : definitions) {
      const ConstraintBody& body = definition.inner.body;
      if (const auto* simple = std::get_if<SimpleComparison>(&body.node)) {
        if (far(simple->left) || far(simple->right)) return true;
      } else {
        const auto& family = std::get<ComparisonFamily>(body.node);
        if (far(family.domain.expr()) || far(family.body.expr())) return true;
      }
    }
  }
  return false;
}

}  // namespace bq::model
