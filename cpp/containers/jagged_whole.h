// Whole-array operations on delayed jagged arrays: materialisation into a tree, the rows as a
// delayed array, structural equality and the debug text. They work on the producers of the
// array they borrow and leave it unchanged; nothing is cached between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "containers/delayed_array.h"
#include "containers/delayed_jagged.h"
#include "containers/nested_vec.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"
#include "support/reserve_count.h"

namespace bq::containers {

// The whole array as a tree, rows in index order. An absent root is a broken invariant.
template <class T>
NestedVec<T> delayed_jagged_to_nested_vec(const DelayedJaggedArray<T>& array) {
  PathBuffer path;
  return detail::nested_at(array, path);
}

template <class T>
JaggedArray<T> materialize_jagged(const DelayedJaggedArray<T>& array) {
  return JaggedArray<T>{delayed_jagged_to_nested_vec(array), array.depth()};
}

// The rows as a one-axis delayed array (nothing unless the root is a list).
template <class T>
std::optional<DelayedArray<DelayedJaggedArray<T>>> rows_array(const DelayedJaggedArray<T>& array) {
  const LengthAnswer root = array.node_at({});
  if (!root.is_list()) return std::nullopt;
  std::vector<DelayedJaggedArray<T>> rows;
  support::reserve_count(rows, root.len);
  for (std::uint64_t i = 0; i < root.len; ++i) rows.push_back(array.row_unchecked(i));
  return from_vec(std::move(rows));
}

namespace detail {
template <class T, class Eq>
bool jagged_eq_at(const DelayedJaggedArray<T>& a, const DelayedJaggedArray<T>& b, PathBuffer& path,
                  std::uint64_t depth, std::uint64_t level, const Eq& eq) {
  const LengthAnswer left = a.node_at(path.span());
  const LengthAnswer right = b.node_at(path.span());
  if (depth > 0) {
    if (!left.is_list() || !right.is_list()) return left.is_list() == right.is_list();
    if (left.len != right.len) return false;
    path.push_back(0);
    for (std::uint64_t i = 0; i < left.len; ++i) {
      path.back() = i;
      if (!jagged_eq_at(a, b, path, depth - 1, level, eq)) {
        path.pop_back();
        return false;
      }
    }
    path.pop_back();
    return true;
  }
  if (!left.is_leaf() || !right.is_leaf()) return left.is_leaf() == right.is_leaf();
  return eq(a.element_at(path.span()), b.element_at(path.span()), level);
}
}  // namespace detail

// Equal depths, equal lists at every level, equal elements by `eq(a, b, level)`; stops at the
// first difference. Roots that are not lists (or not leaves, at depth 0) compare as absent.
template <class T, class Eq>
bool jagged_eq(const DelayedJaggedArray<T>& a, const DelayedJaggedArray<T>& b, std::uint64_t level,
               const Eq& eq) {
  if (a.depth() != b.depth()) return false;
  PathBuffer path;
  return detail::jagged_eq_at(a, b, path, a.depth(), level, eq);
}

// "JaggedArray { data: ..., dim: ... }" of the materialised array.
template <class T, class WriteElement>
void debug_delayed_jagged(support::DebugWriter& w, const DelayedJaggedArray<T>& array,
                          const WriteElement& write_element) {
  debug_jagged_array(w, materialize_jagged(array), write_element);
}

template <class T>
void debug_fmt(support::DebugWriter& w, const DelayedJaggedArray<T>& array) {
  debug_delayed_jagged(w, array, [](support::DebugWriter& w, const T& e) { w.value(e); });
}

}  // namespace bq::containers
