// The variables (`Var` nodes) an engine-side expression mentions and the ones it binds itself
// (a lambda's pattern, the element of a membership condition, the left side of a let), so that
// a caller can tell an expression closed over its binders from one that names a variable bound
// elsewhere. Variables are told apart by name, suffix and nonce: each binder has its own.
#pragma once

#include <vector>

#include "egraph/expr_patterns.h"
#include "egraph/records.h"

namespace bq::egraph {

struct ExprVars {
  VarSet used;   // every variable mentioned, binders' patterns included
  VarSet bound;  // the variables bound by the walked expressions' own binders

  // The variables used that none of the walked binders binds, in the order first used.
  std::vector<Var> unbound() const;
};

// Adds what the expression or condition mentions and binds; safe at any depth.
void collect_expr_vars(const BQExpr<PlainExtension>& e, ExprVars& out);
void collect_expr_vars(const Condition<PlainExtension>& c, ExprVars& out);

}  // namespace bq::egraph
