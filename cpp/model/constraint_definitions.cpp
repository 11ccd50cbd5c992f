#include "model/constraint_definitions.h"

#include "ast/debug/debug_forms.h"
#include "support/main_thread.h"
#include "typing/views/row_cells.h"

namespace bq::model {
namespace {

// The main thread's beside every other thread's: a thread_local of the extension is reached
// through a call into the dynamic loader (support/main_thread.h).
constinit typing::RowCells main_thread_definition_cells;
thread_local typing::RowCells definition_cells_of_thread;

}  // namespace

SharedConstraint share_constraint(ast::Located<Constraint>&& definition) {
  typing::RowCells& cells =
      support::on_main_thread() ? main_thread_definition_cells : definition_cells_of_thread;
  return cells.make<ast::Located<Constraint>>(std::move(definition));
}

void debug_fmt(support::DebugWriter& w, const ConstraintDefinitions& definitions) {
  w.list().entries(definitions);
}

}  // namespace bq::model
