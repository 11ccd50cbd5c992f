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

// Pushes the children of `node` so that the first child is on top, each marked whether its
// cell has more than one holder.
template <class P>
void push_children(const AstExpr<P>& expr,
                   std::vector<typename FreeVarOccurrences<P>::Pending>& pending) {
  const std::size_t mark = pending.size();
  detail::for_each_child_cell(expr, [&](const ExprRef<P>& child) {
    pending.push_back({&child->inner, child.shared().use_count() > 1});
  });
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
}

}  // namespace free_var_walk

template <class P>
const typename AstExpr<P>::FVar* FreeVarOccurrences<P>::next() {
  while (!pending_.empty()) {
    countdown_.tick();
    const auto [node, shared] = pending_.back();
    pending_.pop_back();
    // Marked when walked, not when pushed, so that each name comes where it first occurs.
    if (once_ && shared && !walked_shared_.insert(node).second) continue;
    if (const auto* var = node->template get_if<typename AstExpr<P>::FVar>()) return var;
    free_var_walk::push_children(*node, pending_);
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

template <class P>
std::unordered_set<support::Symbol> shown_free_names(const AstExpr<P>& expr) {
  using E = AstExpr<P>;
  std::unordered_set<support::Symbol> names;
  std::vector<typename FreeVarOccurrences<P>::Pending> pending{{&expr, false}};
  std::unordered_set<const E*> walked_shared;  // a set of names: each shared cell once
  support::InterruptCountdown countdown;
  while (!pending.empty()) {
    countdown.tick();
    const auto [node, shared] = pending.back();
    pending.pop_back();
    if (shared && !walked_shared.insert(node).second) continue;
    if (const auto* var = node->template get_if<typename E::FVar>()) {
      names.insert(var->name);
    } else if (const auto* labels = node->template get_if<typename E::IterCategoryLabels>()) {
      names.insert(labels->name);
    } else if (const auto* count = node->template get_if<typename E::CategoryLabelCount>()) {
      names.insert(count->name);
    } else if (const auto* sum = node->template get_if<typename E::TermSum>()) {
      // A set of names: each distinct term of the records once, not a cell per record (a sum of
      // 10^5 terms would list 10^5 pointers to its one template, twice).
      const auto push = [&](const ExprRef<P>& child) {
        pending.push_back({&child->inner, child.shared().use_count() > 1});
      };
      if (sum->sum->base) push(*sum->sum->base);
      for (const auto& [term, records] : record_term_counts(*sum->sum)) push(*term);
    } else {
      free_var_walk::push_children(*node, pending);
    }
  }
  return names;
}

#define BQ_INSTANTIATE_FREE_VAR_OCCURRENCES(P)                                \
  template class FreeVarOccurrences<P>;                                       \
  template std::vector<support::Symbol> free_var_names<P>(const AstExpr<P>&); \
  template std::unordered_set<support::Symbol> shown_free_names<P>(const AstExpr<P>&);

}  // namespace bq::ast
