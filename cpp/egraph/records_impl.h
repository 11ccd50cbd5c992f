// The total order, the copies and the teardown of the engine-side records, as templates over
// the extension. Every walk here is safe at any depth: the order and the copies recurse under
// the depth guard of ast/deep_recursion.h, the teardown uses a work list. Included only by
// records_plain.cpp and records_latex.cpp, which instantiate it for one extension each (the two
// instances are the heaviest compiles of the layer, so each has a file of its own).
#pragma once

#include <new>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ast/deep_recursion.h"
#include "egraph/record_fields.h"
#include "egraph/records.h"

namespace bq::egraph {

namespace {

using Ord = std::weak_ordering;
using record_fields::as_tuple;

struct Orderer {
  Nonces nonces;

  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T> Ord operator()(T a, T b) const {
    return a <=> b;
  }
  Ord operator()(const std::string& a, const std::string& b) const { return a <=> b; }
  Ord operator()(support::Symbol a, support::Symbol b) const { return a <=> b; }
  Ord operator()(F64WithFinF64Ops a, F64WithFinF64Ops b) const { return a <=> b; }
  Ord operator()(Nonce a, Nonce b) const {
    return nonces == Nonces::Ignored ? Ord::equivalent : a <=> b;
  }
  Ord operator()(const Var& a, const Var& b) const {
    if (Ord c = (*this)(a.name, b.name); c != 0) return c;
    if (Ord c = (*this)(a.suffix, b.suffix); c != 0) return c;
    return (*this)(a.nonce, b.nonce);
  }
  Ord operator()(ast::NoExt, ast::NoExt) const { return Ord::equivalent; }
  Ord operator()(const VarCantHappen&, const VarCantHappen&) const { return Ord::equivalent; }
  Ord operator()(const FoldRangeHint& a, const FoldRangeHint& b) const {
    return (*this)(a.dims, b.dims);
  }
  // LaTeX payloads: structurally, variant first, like the records.
  Ord operator()(const ast::LatexNode& a, const ast::LatexNode& b) const {
    ast::RecursionStep step;
    return variant(a.node, b.node);
  }
  Ord operator()(const ast::LatexArg& a, const ast::LatexArg& b) const { return fields(a, b); }
  template <class T>
  Ord operator()(const ast::Rc<T>& a, const ast::Rc<T>& b) const {
    return (*this)(*a, *b);
  }

  template <class T>
  Ord operator()(const Box<T>& a, const Box<T>& b) const {
    return (*this)(*a, *b);
  }
  template <class T>
  Ord operator()(const std::vector<T>& a, const std::vector<T>& b) const {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (Ord c = (*this)(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
  }
  template <class T>
  Ord operator()(const std::optional<T>& a, const std::optional<T>& b) const {
    if (a && b) return (*this)(*a, *b);
    return a.has_value() <=> b.has_value();
  }
  template <class X>
  Ord operator()(const BQExpr<X>& a, const BQExpr<X>& b) const {
    ast::RecursionStep step;
    return variant(a.node, b.node);
  }
  template <class X>
  Ord operator()(const Condition<X>& a, const Condition<X>& b) const {
    return variant(a.node, b.node);
  }
  template <class X>
  Ord operator()(const BQType<X>& a, const BQType<X>& b) const {
    ast::RecursionStep step;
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

  // Variant first, then the alternative's fields in declaration order. (The depth steps are
  // counted at expressions, types and LaTeX nodes only: the records between them add frames
  // but no levels of their own.)
  template <class... Ts>
  Ord variant(const std::variant<Ts...>& a, const std::variant<Ts...>& b) const {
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
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((result = result != 0 ? result : (*this)(std::get<I>(ta), std::get<I>(tb))), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(ta)>>{});
    return result;
  }
};

template <class T>
Ord order_guarded(const T& a, const T& b, Nonces n) {
  return ast::run_guarded([&] { return Orderer{n}(a, b); });
}

// Whether a field of type T can hold expressions or types, which nest. Teardown has a `take`
// for each such field type; its last `take` ignores only the fields that cannot.
template <class T>
struct HoldsRecords : std::false_type {};
template <class T>
struct HoldsRecords<Box<T>> : HoldsRecords<T> {};
template <class T>
struct HoldsRecords<std::optional<T>> : HoldsRecords<T> {};
template <class T>
struct HoldsRecords<std::vector<T>> : HoldsRecords<T> {};
template <class X>
struct HoldsRecords<BQExpr<X>> : std::true_type {};
template <class X>
struct HoldsRecords<BQType<X>> : std::true_type {};
template <class X>
struct HoldsRecords<BQExprPair<X>> : std::true_type {};
template <class X>
struct HoldsRecords<Condition<X>> : std::true_type {};
template <class X>
struct HoldsRecords<ArrayDim<X>> : std::true_type {};
template <>
struct HoldsRecords<FoldRangeHint> : std::true_type {};

template <class Alternative>
constexpr bool alternative_holds_records() {
  using Fields = decltype(as_tuple(std::declval<Alternative&>()));
  return []<class... F>(std::type_identity<std::tuple<F...>>) {
    return (HoldsRecords<std::remove_cvref_t<F>>::value || ...);
  }(std::type_identity<Fields>{});
}

// Whether the record holds a child that a recursive release could nest under: a leaf (a
// string, a number, a variable) dies in place at once.
template <class Record>
bool has_nested_records(const Record& record) {
  return std::visit(
      [](const auto& alt) { return alternative_holds_records<std::decay_t<decltype(alt)>>(); },
      record.node);
}

// The expressions and types nested in a record, moved out onto work lists, so that the
// record dies with no deep children and the nested ones are released one by one. Leaves stay
// where they are: a list of a million labels dies without a million moves.
template <class X>
struct Teardown {
  std::vector<BQExpr<X>> exprs;
  std::vector<BQType<X>> types;

  void take(Box<BQExpr<X>>& box) {
    if (auto p = box.take()) exprs.push_back(std::move(*p));
  }
  void take(Box<BQType<X>>& box) {
    if (auto p = box.take()) types.push_back(std::move(*p));
  }
  void take(Box<OptionalBQType<X>>& box) {
    if (auto p = box.take(); p && p->has_value()) types.push_back(std::move(**p));
  }
  void take(Box<FoldRangeHint>& box) {
    if constexpr (std::is_same_v<X, LatexExtension>) {
      if (auto p = box.take(); p && p->dims) take(*p->dims);
    }
  }
  void take(std::vector<BQExpr<X>>& items) {
    for (BQExpr<X>& e : items)
      if (has_nested_records(e)) exprs.push_back(std::move(e));
    items.clear();
  }
  void take(std::vector<BQType<X>>& items) {
    for (BQType<X>& t : items)
      if (has_nested_records(t)) types.push_back(std::move(t));
    items.clear();
  }
  void take(std::vector<BQExprPair<X>>& pairs) {
    for (BQExprPair<X>& p : pairs) {
      take(p.key);
      take(p.value);
    }
    pairs.clear();
  }
  void take(std::vector<Condition<X>>& conditions) {
    for (Condition<X>& c : conditions)
      std::visit([&](auto& alt) { record_fields::for_each_field(alt, [&](auto& f) { take(f); }); },
                 c.node);
    conditions.clear();
  }
  void take(std::vector<ArrayDim<X>>& dims) {
    for (ArrayDim<X>& d : dims)
      std::visit([&](auto& alt) { record_fields::for_each_field(alt, [&](auto& f) { take(f); }); },
                 d.node);
    dims.clear();
  }
  void take(BQExpr<X>& e) {
    if (has_nested_records(e)) exprs.push_back(std::move(e));
  }
  void take(BQType<X>& t) {
    if (has_nested_records(t)) types.push_back(std::move(t));
  }
  // Leaves and payloads without nested records. A field type that can hold records and has no
  // `take` of its own above does not compile.
  template <class T>
  requires(!HoldsRecords<T>::value) void take(T&) {}

  template <class Record>
  void detach_children(Record& record) {
    std::visit([&](auto& alt) { record_fields::for_each_field(alt, [&](auto& f) { take(f); }); },
               record.node);
  }

  // Each record popped here has its children detached before it dies, so its own destructor
  // finds nothing to release.
  void drain() {
    while (!exprs.empty() || !types.empty()) {
      if (!exprs.empty()) {
        BQExpr<X> e = std::move(exprs.back());
        exprs.pop_back();
        detach_children(e);
      } else {
        BQType<X> t = std::move(types.back());
        types.pop_back();
        detach_children(t);
      }
    }
  }
};

// Detaches and drains the record's children. Without memory for the work lists, what is not
// detached yet dies in place, recursively: a destructor must not throw, or the process ends.
template <class X, class Record>
void release_nested(Record& record) noexcept {
  try {
    Teardown<X> teardown;
    teardown.detach_children(record);
    teardown.drain();
  } catch (const std::bad_alloc&) {
  }
}

template <class Node>
Node copy_guarded(const Node& node) {
  return ast::run_guarded([&] {
    ast::RecursionStep step;
    return Node(node);
  });
}

}  // namespace

template <class X>
BQExpr<X>::BQExpr(const BQExpr& other) : node(copy_guarded(other.node)) {}

template <class X>
BQExpr<X>& BQExpr<X>::operator=(const BQExpr& other) {
  if (this != &other) *this = BQExpr(other);
  return *this;
}

template <class X>
BQExpr<X>::~BQExpr() {
  if (!has_nested_records(*this)) return;
  release_nested<X>(*this);
}

template <class X>
BQType<X>::BQType(const BQType& other) : node(copy_guarded(other.node)) {}

template <class X>
BQType<X>& BQType<X>::operator=(const BQType& other) {
  if (this != &other) *this = BQType(other);
  return *this;
}

template <class X>
BQType<X>::~BQType() {
  if (!has_nested_records(*this)) return;
  release_nested<X>(*this);
}

template <class X>
Ord compare(const BQExpr<X>& a, const BQExpr<X>& b, Nonces n) {
  return order_guarded(a, b, n);
}
template <class X>
Ord compare(const Condition<X>& a, const Condition<X>& b, Nonces n) {
  return order_guarded(a, b, n);
}
template <class X>
Ord compare(const BQExprPair<X>& a, const BQExprPair<X>& b, Nonces n) {
  return order_guarded(a, b, n);
}
template <class X>
Ord compare(const BQType<X>& a, const BQType<X>& b, Nonces n) {
  return order_guarded(a, b, n);
}
template <class X>
Ord compare(const ArrayDim<X>& a, const ArrayDim<X>& b, Nonces n) {
  return order_guarded(a, b, n);
}
template <class X>
Ord compare(const Comprehension<X>& a, const Comprehension<X>& b, Nonces n) {
  return order_guarded(a, b, n);
}

#define BQ_INSTANTIATE(X)                                                   \
  template struct BQExpr<X>;                                                \
  template struct BQType<X>;                                                \
  template Ord compare(const BQExpr<X>&, const BQExpr<X>&, Nonces);         \
  template Ord compare(const Condition<X>&, const Condition<X>&, Nonces);   \
  template Ord compare(const BQExprPair<X>&, const BQExprPair<X>&, Nonces); \
  template Ord compare(const BQType<X>&, const BQType<X>&, Nonces);         \
  template Ord compare(const ArrayDim<X>&, const ArrayDim<X>&, Nonces);     \
  template Ord compare(const Comprehension<X>&, const Comprehension<X>&, Nonces);

}  // namespace bq::egraph
