// The walk of free-variable occurrences; included by free_var_occurrences.cpp only.
#pragma once

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <variant>

#include "ast/free_var_occurrences.h"
#include "ast/child_cells_impl.h"

namespace bq::ast {
namespace free_var_walk {

// Pushes the children of `node` so that the first child is on top; with `seen`, a shared cell
// met before is not pushed again.
template <class P>
void push_children(const AstExpr<P>& expr, std::vector<const AstExpr<P>*>& pending,
                   std::unordered_set<const void*>* seen) {
  const std::size_t mark = pending.size();
  detail::for_each_child_cell(expr, [&](const ExprRef<P>& child) {
    if (seen != nullptr && child.shared().use_count() > 1 && !seen->insert(child.get()).second)
      return;
    pending.push_back(&child->inner);
  });
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
}

}  // namespace free_var_walk

template <class P>
const typename AstExpr<P>::FVar* FreeVarOccurrences<P>::next() {
  while (!pending_.empty()) {
    const AstExpr<P>* node = pending_.back();
    pending_.pop_back();
    if (const auto* var = node->template get_if<typename AstExpr<P>::FVar>()) return var;
    free_var_walk::push_children(*node, pending_, once_ ? &seen_shared_ : nullptr);
  }
  return nullptr;
}

template <class P>
std::vector<support::Symbol> free_var_names(const AstExpr<P>& expr) {
  std::vector<support::Symbol> names;
  FreeVarOccurrences<P> walk(expr);
  while (const auto* var = walk.next()) names.push_back(var->name);
  return names;
}

#define BQ_INSTANTIATE_FREE_VAR_OCCURRENCES(P) \
  template class FreeVarOccurrences<P>;        \
  template std::vector<support::Symbol> free_var_names<P>(const AstExpr<P>&);

}  // namespace bq::ast
