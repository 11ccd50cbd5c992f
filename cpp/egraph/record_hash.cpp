// Hashes of the engine-side records, consistent with their equality and with the nonce-blind
// one: nonces never enter a hash, both zeros of a scalar hash alike. Runs under the depth
// guard, so an expression of any depth can key a hash map.

#include <functional>
#include <string>

#include "ast/deep_recursion.h"
#include "egraph/record_fields.h"
#include "egraph/records.h"
#include "support/hash.h"

namespace bq::egraph {

namespace {

// Folds a record into one seed by walking it in declaration order, with one overload for each kind
// of member. Whatever Orderer in records.cpp treats as equivalent must feed the same values here,
// or equal keys would land in different buckets.
struct RecordHasher {
  std::size_t seed = 0;

  void add(std::size_t value) { seed = support::hash_combine(seed, value); }

  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void operator()(T v) { add(static_cast<std::size_t>(v)); }
  void operator()(const std::string& s) { add(std::hash<std::string>{}(s)); }
  void operator()(support::Symbol s) { add(std::hash<support::Symbol>{}(s)); }
  void operator()(F64WithFinF64Ops v) { add(hash_value(v)); }
  void operator()(const Var& v) { add(hash_value(v)); }
  // Adds nothing, because two NoExt values are always equivalent.
  void operator()(ast::NoExt) {}
  void operator()(const VarCantHappen&) {}
  void operator()(const ast::LatexNode& node) { add(ast::hash_value(node)); }
  void operator()(const FoldRangeHint& h) { (*this)(h.dims); }
  template <class T>
  void operator()(const Box<T>& b) {
    (*this)(*b);
  }
  template <class T>
  void operator()(const std::vector<T>& items) {
    // The size keeps differently nested lists apart. Tuple has index 6, so ((x), y) feeds 6, 2, 6,
    // 1, x, y and ((x, y)) feeds 6, 1, 6, 2, x, y; without the sizes both would feed 6, 6, x, y.
    add(items.size());
    for (const T& item : items) (*this)(item);
  }
  template <class T>
  void operator()(const std::optional<T>& v) {
    // The flag goes in first, so an empty optional still contributes a 0 instead of leaving no
    // trace.
    add(v.has_value());
    if (v) (*this)(*v);
  }
  template <class X>
  void operator()(const BQExprPair<X>& p) {
    (*this)(p.key);
    (*this)(p.value);
  }
  template <class Record>
  requires requires(const Record& r) { r.node.index(); }
  void operator()(const Record& record) {
    // The index separates alternatives whose fields look alike, such as Tuple and List, and is the
    // only contribution of those without fields.
    add(record.node.index());
    record_fields::visit_alternative(record, [&](const auto& alt) {
      record_fields::for_each_field(alt, [&](const auto& f) { (*this)(f); });
    });
  }
};

template <class T>
std::size_t guarded_hash(const T& value) {
  // The guard is entered once for a top-level call: nested records recurse through the hasher's
  // own operators and not through hash_value.
  return ast::run_guarded([&] {
    RecordHasher h;
    h(value);
    return h.seed;
  });
}

}  // namespace

template <class X>
std::size_t hash_value(const BQExpr<X>& e) {
  return guarded_hash(e);
}
template <class X>
std::size_t hash_value(const Condition<X>& c) {
  return guarded_hash(c);
}
template <class X>
std::size_t hash_value(const BQExprPair<X>& p) {
  return guarded_hash(p);
}
template <class X>
std::size_t hash_value(const BQType<X>& t) {
  return guarded_hash(t);
}
template <class X>
std::size_t hash_value(const ArrayDim<X>& d) {
  return guarded_hash(d);
}

#define BQ_INSTANTIATE_RECORD_HASH(X)                    \
  template std::size_t hash_value(const BQExpr<X>&);     \
  template std::size_t hash_value(const Condition<X>&);  \
  template std::size_t hash_value(const BQExprPair<X>&); \
  template std::size_t hash_value(const BQType<X>&);     \
  template std::size_t hash_value(const ArrayDim<X>&);
BQ_INSTANTIATE_RECORD_HASH(PlainExtension)
BQ_INSTANTIATE_RECORD_HASH(LatexExtension)
#undef BQ_INSTANTIATE_RECORD_HASH

}  // namespace bq::egraph
