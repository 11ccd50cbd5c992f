/*
 * Walks an expression and tests each bound variable against the widths of the binders around it,
 * innermost first. check handles variables and lambdas itself, since a lambda adds a width for its
 * body, and asks children_of for the direct children of other nodes. Single children are followed
 * in a loop and only branching nodes recurse, so a long chain of lambdas or one-child nodes adds
 * no call depth in check. The first variable out of range ends the walk with false.
 */
#include "ast/printing/scope_check.h"

#include <span>
#include <type_traits>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/expr.h"
#include "ast/pattern_ops.h"
#include "ast/term_sum.h"

namespace bq::ast {
namespace {

// Non-owning pointers into the tree, valid only while the expression lives.
template <class P>
using Children = std::vector<const AstExpr<P>*>;

template <class P>
void add(Children<P>& out, const ExprRef<P>& child) {
  out.push_back(&child->inner);
}
template <class P>
void add(Children<P>& out, const std::optional<ExprRef<P>>& child) {
  if (child) out.push_back(&(*child)->inner);
}
// type_identity_t keeps this parameter out of template deduction: P comes from `out` alone, so a
// container of children can convert to the span.
template <class P>
void add(Children<P>& out, std::type_identity_t<std::span<const ExprRef<P>>> children) {
  for (const ExprRef<P>& child : children) out.push_back(&child->inner);
}

// The child expressions of a node other than Lam, in order; a Sig gives its body only.
template <class P>
Children<P> children_of(const AstExpr<P>& expr) {
  using E = AstExpr<P>;
  Children<P> out;
  std::visit(
      [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        // The annotation of a Sig is left out because type terms are not inspected.
        if constexpr (std::is_same_v<N, typename E::Sig>) {
          add(out, n.body);
        } else if constexpr (std::is_same_v<N, typename E::Tuple>) {
          add(out, n.components);
        } else if constexpr (std::is_same_v<N, typename E::List>) {
          add(out, n.elements);
        } else if constexpr (std::is_same_v<N, typename E::Dict>) {
          for (const auto& [key, value] : n.entries) {
            add(out, key);
            add(out, value);
          }
        } else if constexpr (std::is_same_v<N, typename E::Slice>) {
          add(out, n.spec->inner.start);
          add(out, n.spec->inner.stop);
          add(out, n.spec->inner.step);
        } else if constexpr (std::is_same_v<N, typename E::App> ||
                             std::is_same_v<N, typename E::OverloadedBinaryLogical> ||
                             std::is_same_v<N, typename E::OverloadedBinaryNumeric>) {
          add(out, n.lhs);
          add(out, n.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedComparison>) {
          add(out, n.comparison.lhs);
          add(out, n.comparison.rhs);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedShapeOp> ||
                             std::is_same_v<N, typename E::OverloadedUnaryNumeric> ||
                             std::is_same_v<N, typename E::OverloadedUnaryLogical> ||
                             std::is_same_v<N, typename E::FoldTensorLike>) {
          add(out, n.arg);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedNumericFold> ||
                             std::is_same_v<N, typename E::Enumerate> ||
                             std::is_same_v<N, typename E::NDEnumerate> ||
                             std::is_same_v<N, typename E::ToStream> ||
                             std::is_same_v<N, typename E::Unique>) {
          add(out, n.operand);
        } else if constexpr (std::is_same_v<N, typename E::Map> ||
                             std::is_same_v<N, typename E::FlatMap>) {
          add(out, n.func);
          add(out, n.arg);
        } else if constexpr (std::is_same_v<N, typename E::Roll>) {
          add(out, n.array);
          add(out, n.offset);
        } else if constexpr (std::is_same_v<N, typename E::Filter>) {
          add(out, n.predicate);
          add(out, n.operand);
        } else if constexpr (std::is_same_v<N, typename E::Rows> ||
                             std::is_same_v<N, typename E::Indices>) {
          add(out, n.array);
        } else if constexpr (std::is_same_v<N, typename E::Subscript>) {
          add(out, n.body);
          add(out, n.subscripts.inner);
        } else if constexpr (std::is_same_v<N, typename E::DictOp>) {
          add(out, n.dict);
        } else if constexpr (std::is_same_v<N, typename E::Range>) {
          // The visit reaches whichever form the range has, and the fold adds its fields in the
          // order fields() gives them, each through the add overload that fits its type.
          std::visit(
              [&](const auto& bounds) {
                std::apply([&](const auto&... b) { (add(out, b), ...); }, bounds.fields());
              },
              n.spec.node);
        } else if constexpr (std::is_same_v<N, typename E::GenArray>) {
          add(out, n.func);
          add(out, n.shape);
        } else if constexpr (std::is_same_v<N, typename E::GenDict>) {
          add(out, n.key_set);
          add(out, n.func);
        } else if constexpr (std::is_same_v<N, typename E::TermSum>) {
          // The names of the expanded tree: the base's and those of the records' terms.
          for_each_written_operand(*n.sum, [&](const ExprRef<P>& operand) { add(out, operand); });
        }
        // Literal, FVar, BVar, IterCategoryLabels, CategoryLabelCount, TextList: no children.
        // Lam is handled by the caller.
      },
      expr.node);
  return out;
}

// `outer_widths` has one entry per enclosing binder and must stay alive during the call, since it
// is read through a pointer until a lambda replaces it.
template <class P>
bool check(const AstExpr<P>* expr, const std::vector<std::uint64_t>& outer_widths) {
  // Constructed once per call, not once per node: the `continue` paths below stay within the same
  // step.
  RecursionStep step;
  using E = AstExpr<P>;
  const std::vector<std::uint64_t>* widths = &outer_widths;
  std::vector<std::uint64_t> own_widths;  // once a lambda has been entered
  // A chain of single children continues in this loop instead of recursing.
  for (;;) {
    if (const auto* bvar = expr->template get_if<typename E::BVar>()) {
      const BoundVar v = bvar->index;
      // Both parts must be in range, and the binder test comes first because it guards the
      // indexing. With widths {1, 2}, binder 1 offset 1 passes (1 < 2), while binder 0 offset 1
      // fails (1 < 1).
      return v.binder_index < widths->size() && v.var_offset < (*widths)[v.binder_index];
    }
    // Must come before children_of, which returns nothing for a lambda; the body would then go
    // unchecked and the node pass as a leaf.
    if (const auto* lam = expr->template get_if<typename E::Lam>()) {
      // Built apart from own_widths because `widths` may already point at own_widths, whose old
      // entries are still to be copied. Entering a two-variable lambda from an empty scope gives
      // {2}; a one-variable lambda inside it gives {1, 2}.
      std::vector<std::uint64_t> inner;
      inner.reserve(widths->size() + 1);
      inner.push_back(pattern_var_count(lam->pattern->inner));
      inner.insert(inner.end(), widths->begin(), widths->end());
      own_widths = std::move(inner);
      widths = &own_widths;
      expr = &lam->body->inner;
      continue;
    }
    const Children<P> children = children_of(*expr);
    // A node without children that is not a bound variable has nothing to violate.
    if (children.empty()) return true;
    if (children.size() == 1) {
      expr = children.front();
      continue;
    }
    // Siblings share one widths vector by const reference; a lambda inside one child builds its
    // own vector in that call, so the next child still sees this scope.
    for (const AstExpr<P>* child : children) {
      if (!check(child, *widths)) return false;
    }
    return true;
  }
}

}  // namespace

// The span is copied into a vector because check works on vectors; the copy outlives the guarded
// walk, which finishes before this function returns.
template <class P>
bool bound_vars_in_scope(const AstExpr<P>& expr, std::span<const std::uint64_t> widths) {
  const std::vector<std::uint64_t> outer(widths.begin(), widths.end());
  return run_guarded([&] { return check(&expr, outer); });
}

template bool bound_vars_in_scope(const AstExpr<LatexPhase>&, std::span<const std::uint64_t>);
template bool bound_vars_in_scope(const AstExpr<TypedPhase>&, std::span<const std::uint64_t>);
template bool bound_vars_in_scope(const AstExpr<PlainPhase>&, std::span<const std::uint64_t>);

}  // namespace bq::ast
