// The child cells of a node, in the source order of its fields; not public (included by the
// walks that need it, each instantiated per phase in its own .cpp).
#pragma once

#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "ast/expr.h"
#include "ast/term_sum.h"

namespace bq::ast::detail {

// Calls `sink(cell)` for every child expression of `expr`: lambda bodies, dictionary entries,
// slice and range bounds and subscripts included; not lambda patterns, type hints or
// signatures. A compact sum gives its base, then each record's term as its template writes it
// (the same template cell once per record).
template <class P, class Sink>
void for_each_child_cell(const AstExpr<P>& expr, Sink&& sink) {
  using E = AstExpr<P>;
  const auto add = [&](const auto& child) {
    using C = std::decay_t<decltype(child)>;
    if constexpr (std::is_same_v<C, ExprRef<P>>) {
      sink(child);
    } else if constexpr (std::is_same_v<C, std::optional<ExprRef<P>>>) {
      if (child) sink(*child);
    } else {
      for (const ExprRef<P>& c : child) sink(c);
    }
  };
  std::visit(
      [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, typename E::Sig>) {
          add(n.body);
        } else if constexpr (std::is_same_v<N, typename E::Tuple>) {
          add(n.components);
        } else if constexpr (std::is_same_v<N, typename E::List>) {
          add(n.elements);
        } else if constexpr (std::is_same_v<N, typename E::Dict>) {
          for (const auto& [key, value] : n.entries) {
            add(key);
            add(value);
          }
        } else if constexpr (std::is_same_v<N, typename E::Slice>) {
          add(n.spec->inner.start);
          add(n.spec->inner.stop);
          add(n.spec->inner.step);
        } else if constexpr (std::is_same_v<N, typename E::Lam>) {
          add(n.body);
        } else if constexpr (std::is_same_v<N, typename E::App>) {
          add(n.lhs);
          add(n.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedShapeOp> ||
                             std::is_same_v<N, typename E::OverloadedUnaryNumeric> ||
                             std::is_same_v<N, typename E::OverloadedUnaryLogical> ||
                             std::is_same_v<N, typename E::FoldTensorLike>) {
          add(n.arg);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedBinaryLogical> ||
                             std::is_same_v<N, typename E::OverloadedBinaryNumeric>) {
          add(n.lhs);
          add(n.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedComparison>) {
          add(n.comparison.lhs);
          add(n.comparison.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedNumericFold> ||
                             std::is_same_v<N, typename E::Enumerate> ||
                             std::is_same_v<N, typename E::NDEnumerate> ||
                             std::is_same_v<N, typename E::ToStream> ||
                             std::is_same_v<N, typename E::Unique>) {
          add(n.operand);
        } else if constexpr (std::is_same_v<N, typename E::Map> ||
                             std::is_same_v<N, typename E::FlatMap>) {
          add(n.func);
          add(n.arg);
        } else if constexpr (std::is_same_v<N, typename E::Roll>) {
          add(n.array);
          add(n.offset);
        } else if constexpr (std::is_same_v<N, typename E::Filter>) {
          add(n.predicate);
          add(n.operand);
        } else if constexpr (std::is_same_v<N, typename E::Rows> ||
                             std::is_same_v<N, typename E::Indices>) {
          add(n.array);
        } else if constexpr (std::is_same_v<N, typename E::Subscript>) {
          add(n.body);
          add(n.subscripts.inner);
        } else if constexpr (std::is_same_v<N, typename E::DictOp>) {
          add(n.dict);
        } else if constexpr (std::is_same_v<N, typename E::Range>) {
          std::visit(
              [&](const auto& spec) {
                std::apply([&](const auto&... bound) { (add(bound), ...); }, spec.fields());
              },
              n.spec.node);
        } else if constexpr (std::is_same_v<N, typename E::GenArray>) {
          add(n.func);
          add(n.shape);
        } else if constexpr (std::is_same_v<N, typename E::GenDict>) {
          add(n.key_set);
          add(n.func);
        } else if constexpr (std::is_same_v<N, typename E::TermSum>) {
          // The base and each record's term as its template writes it: the names of the
          // expanded tree, in its order.
          for_each_written_operand(*n.sum, [&](const ExprRef<P>& operand) { add(operand); });
        } else if constexpr (std::is_same_v<N, typename E::TextList>) {
          // Literals only: no child expressions.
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

}  // namespace bq::ast::detail
