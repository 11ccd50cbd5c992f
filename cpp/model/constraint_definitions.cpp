/*
 * Puts constraint definitions into shared cells, taken from the caller's RowCells or made by
 * ast::make_cell, and writes the definitions of one name as a debug list.
 */
#include "model/constraint_definitions.h"

#include "ast/debug/debug_forms.h"

namespace bq::model {

SharedConstraint share_constraint(ast::Located<Constraint>&& definition, typing::RowCells& cells) {
  return cells.make<ast::Located<Constraint>>(std::move(definition));
}

SharedConstraint share_constraint(ast::Located<Constraint>&& definition) {
  return ast::make_cell<ast::Located<Constraint>>(std::move(definition));
}

void debug_fmt(support::DebugWriter& w, const ConstraintDefinitions& definitions) {
  w.list().entries(definitions);
}

}  // namespace bq::model
