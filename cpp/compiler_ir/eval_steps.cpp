/*
 * Builds call-stack items that pair an expression's text, taken from its node, with its source
 * span, taken from the occurrence it is evaluated at. The child helpers step from a parent's
 * occurrence to those of its children by position, so a walk carries node and occurrence together.
 */
#include "compiler_ir/eval_steps.h"

#include <string>

#include "ast/printing/display.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "support/internal_error.h"

namespace bq::compiler_ir {

std::string ir_node_repr(const IrModule& module, NodeId node, const OuterBindings& outer) {
  return ast::display_expr(
      rebuild_expression_levels(module, node, 0, outer, kNodeReprLevels)->inner);
}

const ast::SrcSpan& occurrence_span(const IrModule& module, OccurrenceId occurrence) {
  return module.occurrences().span(occurrence);
}

OccurrenceId child_occurrence(const IrModule& module, OccurrenceId parent, std::size_t k) {
  return module.occurrences().child(parent, k);
}

std::pair<NodeId, OccurrenceId> first_child_occurrence(const IrModule& module, OccurrenceId parent,
                                                       NodeId node) {
  return {node, child_occurrence(module, parent, 0)};
}

std::array<std::pair<NodeId, OccurrenceId>, 2> child_occurrence_pair(const IrModule& module,
                                                                     OccurrenceId parent,
                                                                     NodeId first, NodeId second) {
  // Positions follow argument order, so the nodes must be passed in the order the parent evaluates
  // them; nothing here checks it.
  return {{{first, child_occurrence(module, parent, 0)},
           {second, child_occurrence(module, parent, 1)}}};
}

diagnostics::CompilerCallStackItem eval_expr_item(const IrModule& module, NodeId node,
                                                  OccurrenceId occurrence,
                                                  const OuterBindings& outer) {
  // Node and occurrence must belong together, or the text would describe one expression and the
  // span another.
  return diagnostics::CompilerCallStackItem{diagnostics::CompilerCallStackItem::EvalExpr{
      ir_node_repr(module, node, outer), occurrence_span(module, occurrence)}};
}

diagnostics::CompilerCallStackItem name_frame_item(const IrModule& module, OccurrenceId parent,
                                                   support::Symbol name) {
  // For x[i] this is the place of x, not of the whole subscript. The text is the bare name, so no
  // outer bindings are needed.
  const OccurrenceId place = child_occurrence(module, parent, 0);
  return diagnostics::CompilerCallStackItem{diagnostics::CompilerCallStackItem::EvalExpr{
      std::string(name.text()), occurrence_span(module, place)}};
}

}  // namespace bq::compiler_ir
