// The walk of free-variable occurrences; included by free_var_occurrences.cpp only.
#pragma once

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <variant>

#include "ast/free_var_occurrences.h"
#include "ast/term_sum.h"

namespace bq::ast {
namespace free_var_walk {

// Pushes the children of `node` so that the first child is on top.
template <class P>
class ChildPusher {
 public:
  explicit ChildPusher(std::vector<const AstExpr<P>*>& pending)
      : pending_(pending), mark_(pending.size()) {}
  ~ChildPusher() {
    std::reverse(pending_.begin() + static_cast<std::ptrdiff_t>(mark_), pending_.end());
  }
  ChildPusher(const ChildPusher&) = delete;
  ChildPusher& operator=(const ChildPusher&) = delete;

  void add(const ExprRef<P>& child) { pending_.push_back(&child->inner); }
  void add(const std::optional<ExprRef<P>>& child) {
    if (child) add(*child);
  }
  void add(const std::vector<ExprRef<P>>& children) {
    for (const ExprRef<P>& child : children) add(child);
  }

 private:
  std::vector<const AstExpr<P>*>& pending_;
  std::size_t mark_;
};

template <class P>
void push_children(const AstExpr<P>& expr, std::vector<const AstExpr<P>*>& pending) {
  using E = AstExpr<P>;
  ChildPusher<P> push(pending);
  std::visit(
      [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, typename E::Sig>) {
          push.add(n.body);
        } else if constexpr (std::is_same_v<N, typename E::Tuple>) {
          push.add(n.components);
        } else if constexpr (std::is_same_v<N, typename E::List>) {
          push.add(n.elements);
        } else if constexpr (std::is_same_v<N, typename E::Dict>) {
          for (const auto& [key, value] : n.entries) {
            push.add(key);
            push.add(value);
          }
        } else if constexpr (std::is_same_v<N, typename E::Slice>) {
          push.add(n.spec.inner.start);
          push.add(n.spec.inner.stop);
          push.add(n.spec.inner.step);
        } else if constexpr (std::is_same_v<N, typename E::Lam>) {
          push.add(n.body);
        } else if constexpr (std::is_same_v<N, typename E::App>) {
          push.add(n.lhs);
          push.add(n.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedShapeOp> ||
                             std::is_same_v<N, typename E::OverloadedUnaryNumeric> ||
                             std::is_same_v<N, typename E::OverloadedUnaryLogical> ||
                             std::is_same_v<N, typename E::FoldTensorLike>) {
          push.add(n.arg);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedBinaryLogical> ||
                             std::is_same_v<N, typename E::OverloadedBinaryNumeric>) {
          push.add(n.lhs);
          push.add(n.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedComparison>) {
          push.add(n.comparison.lhs);
          push.add(n.comparison.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedNumericFold> ||
                             std::is_same_v<N, typename E::Enumerate> ||
                             std::is_same_v<N, typename E::NDEnumerate> ||
                             std::is_same_v<N, typename E::ToStream> ||
                             std::is_same_v<N, typename E::Unique>) {
          push.add(n.operand);
        } else if constexpr (std::is_same_v<N, typename E::Map> ||
                             std::is_same_v<N, typename E::FlatMap>) {
          push.add(n.func);
          push.add(n.arg);
        } else if constexpr (std::is_same_v<N, typename E::Roll>) {
          push.add(n.array);
          push.add(n.offset);
        } else if constexpr (std::is_same_v<N, typename E::Filter>) {
          push.add(n.predicate);
          push.add(n.operand);
        } else if constexpr (std::is_same_v<N, typename E::Rows> ||
                             std::is_same_v<N, typename E::Indices>) {
          push.add(n.array);
        } else if constexpr (std::is_same_v<N, typename E::Subscript>) {
          push.add(n.body);
          push.add(n.subscripts.inner);
        } else if constexpr (std::is_same_v<N, typename E::DictOp>) {
          push.add(n.dict);
        } else if constexpr (std::is_same_v<N, typename E::Range>) {
          std::visit(
              [&](const auto& spec) {
                std::apply([&](const auto&... bound) { (push.add(bound), ...); }, spec.fields());
              },
              n.spec.node);
        } else if constexpr (std::is_same_v<N, typename E::GenArray>) {
          push.add(n.func);
          push.add(n.shape);
        } else if constexpr (std::is_same_v<N, typename E::GenDict>) {
          push.add(n.key_set);
          push.add(n.func);
        } else if constexpr (std::is_same_v<N, typename E::TermSum>) {
          // The base, then each record's term as its template writes it: the names of the
          // expanded tree, in its order.
          push.add(n.sum->base);
          for (const ExprRef<P>* term : record_term_templates(*n.sum)) push.add(*term);
        } else {
          // Literal, FVar, BVar, IterCategoryLabels, CategoryLabelCount: no child expressions.
          static_assert(std::is_same_v<N, typename E::Literal> ||
                        std::is_same_v<N, typename E::FVar> ||
                        std::is_same_v<N, typename E::BVar> ||
                        std::is_same_v<N, typename E::IterCategoryLabels> ||
                        std::is_same_v<N, typename E::CategoryLabelCount>);
        }
      },
      expr.node);
}

}  // namespace free_var_walk

template <class P>
const typename AstExpr<P>::FVar* FreeVarOccurrences<P>::next() {
  while (!pending_.empty()) {
    const AstExpr<P>* node = pending_.back();
    pending_.pop_back();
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
  std::vector<const E*> pending{&expr};
  while (!pending.empty()) {
    const E* node = pending.back();
    pending.pop_back();
    if (const auto* var = node->template get_if<typename E::FVar>()) {
      names.insert(var->name);
    } else if (const auto* labels = node->template get_if<typename E::IterCategoryLabels>()) {
      names.insert(labels->name);
    } else if (const auto* count = node->template get_if<typename E::CategoryLabelCount>()) {
      names.insert(count->name);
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
