// Rebuilding a node with every child expression mapped (not a public header). Children are
// the located expressions held directly or in lists, options, slice and range bounds, the
// comparison record and the dict entries; type terms, patterns, operators and extension
// values are copied as they are. A Lam body is mapped at depth + 1, everything else at depth.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "ast/term_sum.h"

namespace bq::ast::detail {

template <class P, class F>
class ChildMapper {
 public:
  ChildMapper(F& f, std::size_t depth) : f_(f), depth_(depth) {}

  AstExpr<P> rebuild(const AstExpr<P>& expr) {
    return std::visit(
        [&](const auto& n) -> AstExpr<P> {
          using N = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<N, typename AstExpr<P>::Lam>) {
            return N{n.pattern, n.type_hint, f_(n.body, depth_ + 1), n.ext};
          } else if constexpr (std::is_same_v<N, typename AstExpr<P>::FVar>) {
            return n;  // a leaf; copied whole, so that a leased name stays held
          } else if constexpr (std::is_same_v<N, typename AstExpr<P>::TermSum>) {
            // The records hold no bound variable and no expression but names and literals;
            // only a chain's base is a child. (A mapping that renames free variables must
            // expand the sum first when its terms mention them.)
            if (!n.sum->base) return n;
            auto mapped = std::make_shared<TermSumNode<P>>(*n.sum);
            mapped->base = f_(*n.sum->base, depth_);
            return N{std::move(mapped), n.ext};
          } else if constexpr (std::is_same_v<N, typename AstExpr<P>::TextList>) {
            return n;  // literals only: no child
          } else {
            return std::apply([&](const auto&... fs) { return N{map(fs)...}; }, n.fields());
          }
        },
        expr.node);
  }

 private:
  ExprRef<P> map(const ExprRef<P>& e) { return f_(e, depth_); }

  std::vector<ExprRef<P>> map(const std::vector<ExprRef<P>>& v) {
    std::vector<ExprRef<P>> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(map(e));
    return out;
  }

  std::optional<ExprRef<P>> map(const std::optional<ExprRef<P>>& e) {
    if (!e) return std::nullopt;
    return map(*e);
  }

  Located<SliceSpec<P>> map(const Located<SliceSpec<P>>& s) {
    return {SliceSpec<P>{map(s.inner.start), map(s.inner.stop), map(s.inner.step)}, s.src_span};
  }

  Located<SubscriptItems<P>> map(const Located<SubscriptItems<P>>& l) {
    SubscriptItems<P> out;
    out.reserve(l.inner.size());
    for (const auto& e : l.inner) out.push_back(map(e));
    return {std::move(out), l.src_span};
  }

  RangeSpec<P> map(const RangeSpec<P>& r) {
    return std::visit(
        [&](const auto& b) -> RangeSpec<P> {
          using B = std::decay_t<decltype(b)>;
          return std::apply([&](const auto&... fs) { return B{map(fs)...}; }, b.fields());
        },
        r.node);
  }

  Comparison<P> map(const Comparison<P>& c) {
    return Comparison<P>{c.operator_, map(c.lhs), map(c.rhs), c.ext};
  }

  // Keys that become equal merge: the first keeps its key and position, the last value wins.
  DictEntries<P> map(const DictEntries<P>& d) {
    std::vector<typename DictEntries<P>::Entry> out;
    out.reserve(d.size());
    for (const auto& [key, value] : d) {
      ExprRef<P> k = map(key);
      ExprRef<P> v = map(value);
      out.emplace_back(std::move(k), std::move(v));
    }
    return DictEntries<P>(std::move(out));
  }

  // Everything else (names, literals, types, operators, axes, extensions) is copied.
  template <class T>
  const T& map(const T& v) {
    return v;
  }

  F& f_;
  std::size_t depth_;
};

// Rebuilds `expr` with f(child, depth') applied to every child expression.
template <class P, class F>
AstExpr<P> map_children(const AstExpr<P>& expr, std::size_t depth, F&& f) {
  ChildMapper<P, std::remove_reference_t<F>> mapper(f, depth);
  return mapper.rebuild(expr);
}

}  // namespace bq::ast::detail
