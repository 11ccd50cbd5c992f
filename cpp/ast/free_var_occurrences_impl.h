// The walk of free-variable occurrences; included by free_var_occurrences.cpp only.
#pragma once

#include <algorithm>
#include <chrono>
#include <tuple>
#include <type_traits>
#include <variant>

#include "ast/free_var_occurrences.h"
#include "ast/child_cells_impl.h"
#include "support/background_release.h"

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

namespace free_var_walk {

// Pushes the operands of a compact sum for a walk that gathers a set of names: its base and each
// distinct term its records are written as, once, not a cell per record (a sum of 10^5 terms
// written at one place has one term). A written sum's terms are its templates' (those that differ
// only in their wraps share one), found from the records' template ids alone.
template <class P>
void push_distinct_operands(const TermSumNode<P>& sum,
                            std::vector<typename FreeVarOccurrences<P>::Pending>& pending) {
  const auto push = [&](const ExprRef<P>& child) {
    pending.push_back({&child->inner, child.shared().use_count() > 1});
  };
  if (sum.base) push(*sum.base);
  if constexpr (std::is_same_v<P, LatexPhase>) {
    const TermRecords& records = *sum.records;
    // The templates met (records written at a few places take their templates in turn), and
    // the terms pushed.
    std::vector<bool> met(records.template_count()), pushed(records.template_count());
    std::uint32_t last = TermTemplate::kOwnTerm;
    records.for_each_template_id(sum.count, [&](std::uint32_t id) {
      if (id == last || met[id]) return;
      last = id;
      met[id] = true;
      const std::uint32_t term_id = records.template_at(id).term_id;
      const std::uint32_t owner = term_id == TermTemplate::kOwnTerm ? id : term_id;
      if (pushed[owner]) return;
      pushed[owner] = true;
      push(records.template_at(owner).term);
    });
  } else {
    for (const auto& [term, records] : record_term_counts(sum)) push(*term);
  }
}

// The names of the free variables of `expr` and, when `labels`, of the category labels it
// names: each shared cell walked once.
template <class P>
std::unordered_set<support::Symbol> distinct_names(const AstExpr<P>& expr, bool labels) {
  using E = AstExpr<P>;
  std::unordered_set<support::Symbol> names;
  std::vector<typename FreeVarOccurrences<P>::Pending> pending{{&expr, false}};
  std::unordered_set<const E*> walked_shared;  // a set of names: each shared cell once
  // A sum of 10^6 squared differences walks each difference once, its set as long: stopped by
  // Ctrl-C, or once it took long, the set and what is left to walk die on another thread
  // (a tenth of a second here, in which nothing answers the signal).
  const support::ReleaseInBackgroundWhenLong released(std::chrono::steady_clock::now(),
                                                      walked_shared, pending);
  support::InterruptCountdown countdown;
  while (!pending.empty()) {
    countdown.tick();
    const auto [node, shared] = pending.back();
    pending.pop_back();
    if (shared && !walked_shared.insert(node).second) continue;
    if (const auto* var = node->template get_if<typename E::FVar>()) {
      names.insert(var->name);
    } else if (const auto* labelled = node->template get_if<typename E::IterCategoryLabels>()) {
      if (labels) names.insert(labelled->name);
    } else if (const auto* count = node->template get_if<typename E::CategoryLabelCount>()) {
      if (labels) names.insert(count->name);
    } else if (const auto* sum = node->template get_if<typename E::TermSum>()) {
      push_distinct_operands(*sum->sum, pending);
    } else {
      push_children(*node, pending);
    }
  }
  return names;
}

}  // namespace free_var_walk

template <class P>
std::unordered_set<support::Symbol> shown_free_names(const AstExpr<P>& expr) {
  return free_var_walk::distinct_names(expr, true);
}

template <class P>
std::unordered_set<support::Symbol> free_var_name_set(const AstExpr<P>& expr) {
  return free_var_walk::distinct_names(expr, false);
}

#define BQ_INSTANTIATE_FREE_VAR_OCCURRENCES(P)                                         \
  template class FreeVarOccurrences<P>;                                                \
  template std::vector<support::Symbol> free_var_names<P>(const AstExpr<P>&);          \
  template std::unordered_set<support::Symbol> shown_free_names<P>(const AstExpr<P>&); \
  template std::unordered_set<support::Symbol> free_var_name_set<P>(const AstExpr<P>&);

}  // namespace bq::ast
