// What a module offers the walk that evaluates it, short of values: the occurrence a child is
// evaluated at, the span of a place, and the call-stack items that name a failing
// sub-expression ("evaluating expression `…`") or a variable whose lookup failed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "compiler_ir/module.h"
#include "compiler_ir/rebuild.h"
#include "diagnostics/records/declarations.h"

namespace bq::compiler_ir {

// The text of a node: rebuilt with the values bound around it, printed in Python syntax. A
// failure deep in a chain built in a loop passes through one node per level, each naming its
// own sub-expression: below kNodeReprLevels levels a text shows "...", so the texts of all
// levels together stay linear in the depth.
inline constexpr std::uint64_t kNodeReprLevels = 32;
std::string ir_node_repr(const IrModule& module, NodeId node, const OuterBindings& outer);

const ast::SrcSpan& occurrence_span(const IrModule& module, OccurrenceId occurrence);

// The occurrence of the k-th evaluated child of the node evaluated at `parent`.
OccurrenceId child_occurrence(const IrModule& module, OccurrenceId parent, std::size_t k);
std::pair<NodeId, OccurrenceId> first_child_occurrence(const IrModule& module, OccurrenceId parent,
                                                       NodeId node);
std::array<std::pair<NodeId, OccurrenceId>, 2> child_occurrence_pair(const IrModule& module,
                                                                     OccurrenceId parent,
                                                                     NodeId first, NodeId second);

// The item a failing evaluation of `node` at `occurrence` adds to its call stack.
diagnostics::CompilerCallStackItem eval_expr_item(const IrModule& module, NodeId node,
                                                  OccurrenceId occurrence,
                                                  const OuterBindings& outer);
// The item naming a subscripted variable whose lookup failed, at the place it is written
// (the first child of the subscript evaluated at `parent`).
diagnostics::CompilerCallStackItem name_frame_item(const IrModule& module, OccurrenceId parent,
                                                   support::Symbol name);

}  // namespace bq::compiler_ir
