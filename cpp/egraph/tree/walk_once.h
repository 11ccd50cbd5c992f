// Walks with side effects at any depth. ast::run_guarded runs a walk on the ordinary stack
// and, when it runs out, abandons it and runs it again from the start on a large stack; that
// is only right for walks without effects. The conversion into `BQExpr` draws nonces from a
// generator shared by every copy of its environment, records typing facts and runs stream
// optimisations, so it starts on the large stack at once (a switch costs microseconds) and is
// never run twice. Inside, every recursive step holds an ast::RecursionStep as usual.
#pragma once

#include <utility>

#include "ast/deep_recursion.h"

namespace bq::egraph {

template <class F>
decltype(auto) run_walk_once(F&& f) {
  if (ast::recursion_state().on_deep_stack) return f();
  return ast::detail::run_deep(f, /*may_run_again=*/false);
}

}  // namespace bq::egraph
