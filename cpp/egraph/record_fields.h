// The fields of a record alternative (an aggregate of at most four members) as a tuple of
// references, in declaration order: the one field list that the order, the hash, the
// teardown and the debug forms of the engine-side records walk. Included by their .cpp files
// only.
#pragma once

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "ast/deep_recursion.h"

namespace bq::egraph::record_fields {

// Converts to any member type, to count an aggregate's members by initialising it.
struct AnyMember {
  template <class U>
  operator U() const;  // NOLINT: declared only, never called
};

template <class T>
constexpr int member_count() {
  if constexpr (requires { T{AnyMember{}, AnyMember{}, AnyMember{}, AnyMember{}}; })
    return 4;
  else if constexpr (requires { T{AnyMember{}, AnyMember{}, AnyMember{}}; })
    return 3;
  else if constexpr (requires { T{AnyMember{}, AnyMember{}}; })
    return 2;
  else if constexpr (requires { T{AnyMember{}}; })
    return 1;
  else
    return 0;
}

template <class T>
auto as_tuple(T& v) {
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

// Calls f on every field of the alternative, in order.
template <class T, class F>
void for_each_field(T& v, F&& f) {
  std::apply([&](auto&... field) { (f(field), ...); }, as_tuple(v));
}

// One step of a walk over the records: `f` on the record's alternative, under a recursion step
// when the record is an expression or a type (levels are counted there, not at the records
// between them).
template <class Record, class F>
void visit_alternative(const Record& record, F&& f) {
  std::optional<ast::RecursionStep> step;
  if constexpr (requires { typename Record::Node; }) step.emplace();
  std::visit(std::forward<F>(f), record.node);
}

}  // namespace bq::egraph::record_fields
