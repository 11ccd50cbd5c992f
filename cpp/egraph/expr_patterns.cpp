#include "egraph/expr_patterns.h"

namespace bq::egraph {

std::vector<Var> pattern_bound_vars(const BQExpr<PlainExtension>& pattern) {
  using E = BQExpr<PlainExtension>;
  std::vector<Var> out;
  // Items are visited first to last: the work list holds them in reverse.
  std::vector<const E*> todo{&pattern};
  while (!todo.empty()) {
    const E* e = todo.back();
    todo.pop_back();
    if (const auto* v = std::get_if<E::Var>(&e->node)) {
      out.push_back(v->var);
    } else if (const auto* t = std::get_if<E::Tuple>(&e->node)) {
      for (auto it = t->items.rbegin(); it != t->items.rend(); ++it) todo.push_back(&*it);
    }
  }
  return out;
}

}  // namespace bq::egraph
