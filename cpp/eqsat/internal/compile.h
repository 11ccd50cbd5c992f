#pragma once
// Type-checking and compilation of expressions, queries, actions and merge expressions.

#include <span>
#include <string>
#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

// A fact or an action by its parts, held elsewhere: a rewrite's rule is its sides and
// conditions put together, and compiling reads them where they are instead of copies.
struct FactParts {
  bool is_eq = false;
  const Expr* lhs = nullptr;
  const Expr* rhs = nullptr;  // only for equations
};
struct ActionParts {
  Action::Kind kind = Action::Kind::Expr;
  const std::string* name = nullptr;  // Let
  const Expr* a = nullptr;
  const Expr* b = nullptr;  // Set and Union
};
FactParts parts_of(const Fact& fact);
ActionParts parts_of(const Action& action);

// A query (body) and its actions (head); variables of the head must be bound by the body or
// by an earlier let.
Res<CompiledRule> compile_rule(EGraph::State& st, const std::vector<Fact>& body,
                               const std::vector<Action>& head);
Res<CompiledRule> compile_rule(EGraph::State& st, std::span<const FactParts> body,
                               std::span<const ActionParts> head);
// The rule of the rewrite lhs => rhs under the conditions: the root's equation with the left
// side, then the conditions; the union of the root with the right side (and, `subsume`, the
// left side subsumed: it must be a call).
Res<CompiledRule> compile_rewrite(EGraph::State& st, const std::vector<Fact>& conditions,
                                  const Expr& lhs, const Expr& rhs, bool subsume);
// An expression without variables (globals allowed); its sort is returned through `sort`.
Res<CExpr> compile_ground_expr(EGraph::State& st, const Expr& e, SortId& sort);
// A merge expression over `old` and `new` of the given output sort.
Res<CExpr> compile_merge(EGraph::State& st, const Expr& e, SortId output);

}  // namespace eqsat
