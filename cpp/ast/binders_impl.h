// Template bodies of binders.h, instantiated per phase by binders_<phase>.cpp (not a public
// header).
#pragma once

#include "ast/binders.h"

#include <functional>
#include <string>
#include <unordered_map>

#include "ast/deep_recursion.h"
#include "ast/rebuild_impl.h"
#include "support/internal_error.h"

namespace bq::ast {

namespace {

// A sub-expression several parents share (one cell held more than once: `e = e + e` in Python)
// is rewritten once per binder depth, and the result is shared the way the input was: the walk
// costs what the distinct cells cost, not what the written-out tree would.
template <class P>
class SharedRewrites {
 public:
  // `rewrite` must be the rewrite of `e` at `depth` for the same arguments or names as in earlier
  // calls, since the table records neither. For `e = e + e` repeated 30 times, this costs about 30
  // rewrites in place of some 2^30.
  template <class Rewrite>
  ExprRef<P> apply(const ExprRef<P>& e, std::size_t depth, Rewrite&& rewrite) {
    // A cell with one holder is met again at the same depth only if its parent is, and a shared
    // parent is answered from the table, so an entry here would be wasted.
    if (e.shared().use_count() < 2) return rewrite();
    const Key key{e.get(), depth};
    if (const auto found = done_.find(key); found != done_.end()) return found->second;
    // The rewrite recurses into this same table and may rehash it, so the entry goes in afterwards
    // with a fresh lookup; if the rewrite throws, nothing is recorded for this cell.
    ExprRef<P> result = rewrite();
    done_.emplace(key, result);
    return result;
  }

 private:
  // The depth belongs to the key because one cell can sit both outside and inside a `Lam`: BVar
  // (0, 0) is replaced when met at depth 0 and left alone at depth 1.
  struct Key {
    const void* cell;
    std::size_t depth;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>{}(k.cell) * 31 + k.depth;
    }
  };
  std::unordered_map<Key, ExprRef<P>, KeyHash> done_;
};

// One object serves one opening: its table holds for these `args` alone, and `args` is borrowed,
// so the caller's array has to outlive the walk.
template <class P>
struct Instantiate {
  std::span<const ExprRef<P>> args;
  SharedRewrites<P> shared{};

  ExprRef<P> operator()(const ExprRef<P>& e, std::size_t depth) {
    return shared.apply(e, depth, [&] { return run(*e, depth); });
  }

  // The root enters here, past the table, because the caller holds a `Located` and no `ExprRef`
  // whose count could be read.
  ExprRef<P> run(const Located<AstExpr<P>>& e, std::size_t depth) {
    return run_guarded([&] {
      RecursionStep step;
      return step_into(e, depth);
    });
  }

  ExprRef<P> step_into(const Located<AstExpr<P>>& e, std::size_t depth) {
    // With args [a, b] and depth 0, BVar (0, 1) becomes b, while BVar (1, 0) falls through to
    // `map_children`.
    if (const auto* bvar = e.inner.template get_if<typename AstExpr<P>::BVar>();
        bvar != nullptr && bvar->index.binder_index == depth) {
      const std::uint64_t offset = bvar->index.var_offset;
      if (offset >= args.size()) {
        support::throw_internal_error("index out of bounds: the len is " +
                                      std::to_string(args.size()) + " but the index is " +
                                      std::to_string(offset));
      }
      // The argument goes in unshifted, whatever binders were passed on the way, so a loose bound
      // variable inside it could be captured by one of them; arguments should have none.
      return args[offset];  // shared: trees are immutable, so sharing is a copy
    }
    return located_expr<P>(detail::map_children(e.inner, depth, *this), e.src_span);
  }
};

template <class P>
struct Abstract {
  std::span<const support::Symbol> names;
  SharedRewrites<P> shared{};

  // Children need a cell, so the bare node from `run` is wrapped with its old span here, and the
  // table shares the wrapped result.
  ExprRef<P> operator()(const ExprRef<P>& e, std::size_t depth) {
    return shared.apply(e, depth,
                        [&] { return located_expr<P>(run(e->inner, depth), e->src_span); });
  }

  AstExpr<P> run(const AstExpr<P>& e, std::size_t depth) {
    return run_guarded([&] {
      RecursionStep step;
      return step_into(e, depth);
    });
  }

  AstExpr<P> step_into(const AstExpr<P>& e, std::size_t depth) {
    if (const auto* fvar = e.template get_if<typename AstExpr<P>::FVar>()) {
      // The first match wins: with names [x, y, x] at depth 1, x becomes BVar (1, 0) and offset 2
      // is never produced.
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == fvar->name) {
          return typename AstExpr<P>::BVar{BoundVar{depth, i}, fvar->ext};
        }
      }
      return e;
    }
    // Names inside a term sum are not FVar nodes, so the test above cannot meet them; expanding
    // gives the walk nodes to replace. A sum that mentions none of the names skips the expansion.
    if (const auto* sum = e.template get_if<typename AstExpr<P>::TermSum>();
        sum != nullptr && term_sum_mentions(*sum->sum, names)) {
      // A term names a variable being bound: the terms become trees again.
      return detail::map_children(expanded_term_sum_root<P>(*sum), depth, *this);
    }
    return detail::map_children(e, depth, *this);
  }
};

// Maps each bound of a range or a slice with `f(bound, depth)`.
template <class P, class F>
RangeSpec<P> map_range_bounds(const RangeSpec<P>& spec, std::size_t depth, F&& f) {
  return std::visit(
      [&](const auto& b) -> RangeSpec<P> {
        using B = std::decay_t<decltype(b)>;
        // `B` is the alternative the range already has, so its kind is kept, and the braces make
        // the calls run left to right.
        return std::apply([&](const auto&... bounds) { return B{f(bounds, depth)...}; },
                          b.fields());
      },
      spec.node);
}

template <class P, class F>
SliceSpec<P> map_slice_bounds(const SliceSpec<P>& spec, std::size_t depth, F&& f) {
  const auto bound = [&](const std::optional<ExprRef<P>>& b) -> std::optional<ExprRef<P>> {
    if (!b) return std::nullopt;
    return f(*b, depth);
  };
  return SliceSpec<P>{bound(spec.start), bound(spec.stop), bound(spec.step)};
}

}  // namespace

template <class P>
RangeSpec<P> instantiate_bound_vars(const RangeSpec<P>& spec, std::size_t depth,
                                    std::span<const ExprRef<P>> args) {
  // The object is passed on as an lvalue, so one table serves all the bounds: a cell shared by two
  // of them is rewritten once and stays shared.
  Instantiate<P> instantiate{args};
  return map_range_bounds<P>(spec, depth, instantiate);
}

template <class P>
SliceSpec<P> instantiate_bound_vars(const SliceSpec<P>& spec, std::size_t depth,
                                    std::span<const ExprRef<P>> args) {
  Instantiate<P> instantiate{args};
  return map_slice_bounds<P>(spec, depth, instantiate);
}

template <class P>
RangeSpec<P> abstract_free_vars(const RangeSpec<P>& spec, std::size_t depth,
                                std::span<const support::Symbol> names) {
  Abstract<P> abstract{names};
  return map_range_bounds<P>(spec, depth, abstract);
}

template <class P>
SliceSpec<P> abstract_free_vars(const SliceSpec<P>& spec, std::size_t depth,
                                std::span<const support::Symbol> names) {
  Abstract<P> abstract{names};
  return map_slice_bounds<P>(spec, depth, abstract);
}

template <class P>
ExprRef<P> instantiate_bound_vars(const Located<AstExpr<P>>& expr, std::size_t depth,
                                  std::span<const ExprRef<P>> args) {
  return Instantiate<P>{args}.run(expr, depth);
}

template <class P>
AstExpr<P> abstract_free_vars(const AstExpr<P>& expr, std::size_t depth,
                              std::span<const support::Symbol> names) {
  return Abstract<P>{names}.run(expr, depth);
}

template <class P>
ExprRef<P> abstract_free_vars_located(const Located<AstExpr<P>>& expr, std::size_t depth,
                                      std::span<const support::Symbol> names) {
  return located_expr<P>(abstract_free_vars(expr.inner, depth, names), expr.src_span);
}

// Depth 0 means `body` is what stands directly under the `Lam`, with the `Lam` itself taken off; a
// variable without a name ends in the InternalError. Closing the result over the same names at
// depth 0 restores the variables, provided the names are distinct and not already free in `body`.
template <class P>
ExprRef<P> open_binder_with_names(const Located<AstExpr<P>>& body,
                                  std::span<const support::Symbol> names) {
  std::vector<ExprRef<P>> args;
  args.reserve(names.size());
  for (support::Symbol name : names) {
    // One cell is made per name, and all occurrences of that variable share it.
    args.push_back(located_expr<P>(typename AstExpr<P>::FVar{name, typename P::Ext{}}));
  }
  // `<P>` is spelled out because the vector converts to a span once P is known, but not during
  // deduction.
  return instantiate_bound_vars<P>(body, 0, args);
}

// Leaves out `open_binder_with_names`, which would not compile for a phase whose extension has no
// default value.
#define BQ_INSTANTIATE_BINDING(P)                                                            \
  template ExprRef<P> instantiate_bound_vars<P>(const Located<AstExpr<P>>&, std::size_t,     \
                                                std::span<const ExprRef<P>>);                \
  template AstExpr<P> abstract_free_vars<P>(const AstExpr<P>&, std::size_t,                  \
                                            std::span<const support::Symbol>);               \
  template ExprRef<P> abstract_free_vars_located<P>(const Located<AstExpr<P>>&, std::size_t, \
                                                    std::span<const support::Symbol>);       \
  template RangeSpec<P> instantiate_bound_vars<P>(const RangeSpec<P>&, std::size_t,          \
                                                  std::span<const ExprRef<P>>);              \
  template SliceSpec<P> instantiate_bound_vars<P>(const SliceSpec<P>&, std::size_t,          \
                                                  std::span<const ExprRef<P>>);              \
  template RangeSpec<P> abstract_free_vars<P>(const RangeSpec<P>&, std::size_t,              \
                                              std::span<const support::Symbol>);             \
  template SliceSpec<P> abstract_free_vars<P>(const SliceSpec<P>&, std::size_t,              \
                                              std::span<const support::Symbol>);

}  // namespace bq::ast
