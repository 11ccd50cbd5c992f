#pragma once
// Type-checking and compilation of expressions, queries, actions and merge expressions.

#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

// A query (body) and its actions (head); variables of the head must be bound by the body or
// by an earlier let.
Res<CompiledRule> compile_rule(EGraph::State& st, const std::vector<Fact>& body,
                               const std::vector<Action>& head);
// An expression without variables (globals allowed); its sort is returned through `sort`.
Res<CExpr> compile_ground_expr(EGraph::State& st, const Expr& e, SortId& sort);
// A merge expression over `old` and `new` of the given output sort.
Res<CExpr> compile_merge(EGraph::State& st, const Expr& e, SortId output);

}  // namespace eqsat
