// Lowering typed expressions into a module builder. Every distinct sub-expression becomes
// one node (children first, so a child's id is below its parent's); every source node but a
// type signature records one occurrence at its span. Lowering runs inside a session of the
// builder: one session per root expression, never two at once on one builder.
#pragma once

#include <vector>

#include "ast/expr.h"
#include "compiler_ir/ids.h"
#include "compiler_ir/module.h"

namespace bq::compiler_ir {

using TypedLocatedExpr = ast::Located<ast::TypedExpr>;

struct LoweredRoot {
  NodeId node = 0;
  OccurrenceId occurrence = 0;
  friend bool operator==(const LoweredRoot&, const LoweredRoot&) = default;
};

void start_lowering_session(IrModuleBuilder& builder);
// Ends the session; it must have left exactly one root occurrence and no open frame.
OccurrenceId finish_lowering_session(IrModuleBuilder& builder);

// The walk itself; needs an active session. Trees of any depth are lowered.
LoweredRoot lower_expression(IrModuleBuilder& builder, const TypedLocatedExpr& expr);

// One root in its own session: start, lower, finish, and check that both agree on the root.
LoweredRoot lower_in_session(IrModuleBuilder& builder, const TypedLocatedExpr& expr);

// Each expression in its own session, in order, all into one builder.
std::vector<LoweredRoot> lower_expression_list(
    IrModuleBuilder& builder, const std::vector<ast::ExprRef<ast::TypedPhase>>& exprs);

}  // namespace bq::compiler_ir
