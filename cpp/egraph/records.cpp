// The total order of the engine-side records, instantiated for both extensions.

#include "egraph/records.h"

#include <tuple>

#include "ast/deep_recursion.h"

namespace bq::egraph {

namespace {

using Ord = std::weak_ordering;

// Compares two values of the same type by overload, recursing through boxes, lists and variants.
// The nonce mode is fixed at construction and reaches each nested variable, so one walk serves
// both the full and the nonce-blind order.
struct Orderer {
  Nonces nonces;

  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T> Ord operator()(T a, T b) const {
    // A raw floating-point member would not compile here, since its partial ordering does not
    // convert to a weak one. Scalars go through F64WithFinF64Ops instead.
    return a <=> b;
  }
  Ord operator()(const std::string& a, const std::string& b) const { return a <=> b; }
  Ord operator()(support::Symbol a, support::Symbol b) const { return a <=> b; }
  Ord operator()(F64WithFinF64Ops a, F64WithFinF64Ops b) const { return a <=> b; }
  Ord operator()(Nonce a, Nonce b) const {
    return nonces == Nonces::Ignored ? Ord::equivalent : a <=> b;
  }
  Ord operator()(const Var& a, const Var& b) const {
    // Name decides before suffix and suffix before nonce: with equal names, suffix 0 with nonce 5
    // sorts before suffix 1 with nonce 2.
    if (Ord c = (*this)(a.name, b.name); c != 0) return c;
    if (Ord c = (*this)(a.suffix, b.suffix); c != 0) return c;
    return (*this)(a.nonce, b.nonce);
  }
  Ord operator()(ast::NoExt, ast::NoExt) const { return Ord::equivalent; }
  Ord operator()(const VarCantHappen&, const VarCantHappen&) const { return Ord::equivalent; }
  Ord operator()(const RawLaTeX& a, const RawLaTeX& b) const { return a.text <=> b.text; }
  Ord operator()(const FoldRangeHint& a, const FoldRangeHint& b) const {
    return (*this)(a.dims, b.dims);
  }

  template <class T>
  Ord operator()(const Box<T>& a, const Box<T>& b) const {
    return (*this)(*a, *b);
  }
  template <class T>
  Ord operator()(const std::vector<T>& a, const std::vector<T>& b) const {
    // Length matters only when one list is a prefix of the other: [1, 2, 3] sorts before [1, 3]
    // because 2 < 3, while [1, 2] sorts before [1, 2, 3] by size.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (Ord c = (*this)(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
  }
  template <class T>
  Ord operator()(const std::optional<T>& a, const std::optional<T>& b) const {
    if (a && b) return (*this)(*a, *b);
    // Reached when at least one side is empty: an empty optional sorts before a filled one, and
    // two empty ones are equivalent.
    return a.has_value() <=> b.has_value();
  }
  template <class X>
  Ord operator()(const BQExpr<X>& a, const BQExpr<X>& b) const {
    return variant(a.node, b.node);
  }
  template <class X>
  Ord operator()(const Condition<X>& a, const Condition<X>& b) const {
    return variant(a.node, b.node);
  }
  template <class X>
  Ord operator()(const BQType<X>& a, const BQType<X>& b) const {
    return variant(a.node, b.node);
  }
  template <class X>
  Ord operator()(const ArrayDim<X>& a, const ArrayDim<X>& b) const {
    return variant(a.node, b.node);
  }
  template <class X>
  Ord operator()(const BQExprPair<X>& a, const BQExprPair<X>& b) const {
    if (Ord c = (*this)(a.key, b.key); c != 0) return c;
    return (*this)(a.value, b.value);
  }
  template <class X>
  Ord operator()(const Comprehension<X>& a, const Comprehension<X>& b) const {
    if (Ord c = (*this)(a.term, b.term); c != 0) return c;
    return (*this)(a.conditions, b.conditions);
  }

  // Variant first, then the alternative's fields in declaration order.
  template <class... Ts>
  Ord variant(const std::variant<Ts...>& a, const std::variant<Ts...>& b) const {
    // Counts a level for each variant entered, conditions and array dimensions included, whereas
    // the hash walk counts only expressions and types.
    ast::RecursionStep step;
    // Settling unequal indices first also guarantees that the std::get below finds the same
    // alternative in b and cannot throw. A Scalar (index 2) thus sorts before a Tuple (index 6)
    // whatever they contain.
    if (a.index() != b.index()) return a.index() <=> b.index();
    return std::visit(
        [&](const auto& x) -> Ord {
          const auto& y = std::get<std::decay_t<decltype(x)>>(b);
          return fields(x, y);
        },
        a);
  }

  template <class T>
  Ord fields(const T& a, const T& b) const {
    auto ta = as_tuple(a), tb = as_tuple(b);
    Ord result = Ord::equivalent;
    // The comma fold runs left to right, and once result is nonzero the conditional skips the
    // remaining comparisons. For two Bin nodes with equal lhs but different operators, rhs is
    // never visited. Alternatives without members leave the pack empty and stay equivalent.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((result = result != 0 ? result : (*this)(std::get<I>(ta), std::get<I>(tb))), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(ta)>>{});
    return result;
  }

  // The fields of an alternative as a tuple of references, by its number of members.
  template <class T>
  static auto as_tuple(T& v) {
    using U = std::remove_const_t<T>;
    if constexpr (member_count<U>() == 4) {
      auto& [a, b, c, d] = v;
      return std::tie(a, b, c, d);
    } else if constexpr (member_count<U>() == 3) {
      auto& [a, b, c] = v;
      return std::tie(a, b, c);
    } else if constexpr (member_count<U>() == 2) {
      auto& [a, b] = v;
      return std::tie(a, b);
    } else if constexpr (member_count<U>() == 1) {
      auto& [a] = v;
      return std::tie(a);
    } else {
      return std::tuple<>();
    }
  }

  // Converts to any member type, to count an aggregate's members by initialising it.
  struct Any {
    template <class U>
    operator U() const;  // NOLINT: declared only, never called
  };

  // Tries four initialisers first and works down, because an aggregate also accepts fewer
  // initialisers than it has members. Slice has three members: four are rejected, three are
  // accepted, so the count is 3. A struct with five members would count as 4 and then fail to
  // compile at the structured binding in as_tuple.
  template <class T>
  static constexpr int member_count() {
    if constexpr (requires { T{Any{}, Any{}, Any{}, Any{}}; })
      return 4;
    else if constexpr (requires { T{Any{}, Any{}, Any{}}; })
      return 3;
    else if constexpr (requires { T{Any{}, Any{}}; })
      return 2;
    else if constexpr (requires { T{Any{}}; })
      return 1;
    else
      return 0;
  }
};

// Moves the direct expression children of e into pending, leaving e itself alive but hollow. Only
// boxed expressions and lists of expressions are taken; other members, such as conditions,
// dictionary entries and types, stay in the node and are destroyed with it.
template <class X>
void detach_children(BQExpr<X>& e, std::vector<std::unique_ptr<BQExpr<X>>>& pending) {
  std::visit(
      [&](auto& alternative) {
        // The tuple refers to the node's own members, so taking from a field empties the node and
        // not a copy.
        auto fields = Orderer::as_tuple(alternative);
        std::apply(
            [&](auto&... field) {
              [[maybe_unused]] auto detach = [&](auto& f) {
                using F = std::remove_cvref_t<decltype(f)>;
                if constexpr (std::is_same_v<F, Box<BQExpr<X>>>) {
                  // A box that was already moved from yields null, which must not enter pending
                  // because release_box dereferences each entry.
                  if (auto child = f.take()) pending.push_back(std::move(child));
                } else if constexpr (std::is_same_v<F, std::vector<BQExpr<X>>>) {
                  // List items live inside the vector's buffer, so each is moved into an
                  // allocation of its own before pending can own it. Clearing the list then
                  // destroys only moved-from shells.
                  for (BQExpr<X>& item : f)
                    pending.push_back(std::make_unique<BQExpr<X>>(std::move(item)));
                  f.clear();
                }
              };
              (detach(field), ...);
            },
            fields);
      },
      e.node);
}

template <class T>
Ord guarded(const T& a, const T& b, Nonces n) {
  // One guard covers the whole comparison, as nested values recurse inside Orderer without coming
  // back through compare.
  return ast::run_guarded([&] { return Orderer{n}(a, b); });
}

}  // namespace

template <class X>
Ord compare(const BQExpr<X>& a, const BQExpr<X>& b, Nonces n) {
  return guarded(a, b, n);
}
template <class X>
Ord compare(const Condition<X>& a, const Condition<X>& b, Nonces n) {
  return guarded(a, b, n);
}
template <class X>
Ord compare(const BQExprPair<X>& a, const BQExprPair<X>& b, Nonces n) {
  return guarded(a, b, n);
}
template <class X>
Ord compare(const BQType<X>& a, const BQType<X>& b, Nonces n) {
  return guarded(a, b, n);
}
template <class X>
Ord compare(const ArrayDim<X>& a, const ArrayDim<X>& b, Nonces n) {
  return guarded(a, b, n);
}
template <class X>
Ord compare(const Comprehension<X>& a, const Comprehension<X>& b, Nonces n) {
  return guarded(a, b, n);
}

// Tears a tree down with a heap-allocated stack in place of nested destructor calls. The content
// must not be null. For a chain of boxed nodes, pending holds at most one entry at a time, however
// long the chain is.
template <class X>
void release_box(std::unique_ptr<BQExpr<X>> content) {
  std::vector<std::unique_ptr<BQExpr<X>>> pending;
  pending.push_back(std::move(content));
  while (!pending.empty()) {
    // Ownership moves to e before the pop, so the node stays valid while detach_children grows
    // pending. It is destroyed at the end of the iteration, after its children have been moved
    // out.
    std::unique_ptr<BQExpr<X>> e = std::move(pending.back());
    pending.pop_back();
    detach_children(*e, pending);
  }  // each node is destroyed with no expression children left
}

#define BQ_INSTANTIATE(X)                                                         \
  template Ord compare(const BQExpr<X>&, const BQExpr<X>&, Nonces);               \
  template Ord compare(const Condition<X>&, const Condition<X>&, Nonces);         \
  template Ord compare(const BQExprPair<X>&, const BQExprPair<X>&, Nonces);       \
  template Ord compare(const BQType<X>&, const BQType<X>&, Nonces);               \
  template Ord compare(const ArrayDim<X>&, const ArrayDim<X>&, Nonces);           \
  template Ord compare(const Comprehension<X>&, const Comprehension<X>&, Nonces); \
  template void release_box(std::unique_ptr<BQExpr<X>>);
// The definitions above are visible only in this file, so each extension in use needs a line here
// to link.
BQ_INSTANTIATE(PlainExtension)
BQ_INSTANTIATE(LatexExtension)
#undef BQ_INSTANTIATE

}  // namespace bq::egraph
