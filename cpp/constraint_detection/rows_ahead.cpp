#include "constraint_detection/rows_ahead.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <variant>

#include "model/single_comparison.h"

namespace bq::constraint_detection {

namespace {

// Inline, as the prefetches must be: a function of prefetches alone reads as one without
// effects, whose calls are dropped.
[[gnu::always_inline]] inline void prefetch_definition(
    const model::ConstraintMap::value_type& entry) {
  if (!entry.second.empty())
    prefetch_lines(entry.second.shared(0).get(), sizeof(model::ConstraintDefinitions::value_type));
}

[[gnu::always_inline]] inline void prefetch_sides(const model::ConstraintMap::value_type& entry) {
  if (entry.second.empty()) return;
  const auto* simple = std::get_if<model::SimpleComparison>(&entry.second.front().inner.body.node);
  if (simple == nullptr) return;
  prefetch_typed_node(simple->left());
  prefetch_typed_node(simple->right());
}

// Past a row's cells, by where its sides' roots end: a row's typed cells are carved one after
// the other (typing/views/row_cells.h), its roots last. As an address (cells of unrelated rows
// are compared), 0 for a row of no comparison.
[[gnu::always_inline]] inline std::uintptr_t row_cells_end(
    const model::ConstraintMap::value_type& entry) {
  if (entry.second.empty()) return 0;
  const auto* simple = std::get_if<model::SimpleComparison>(&entry.second.front().inner.body.node);
  if (simple == nullptr) return 0;
  const auto left = reinterpret_cast<std::uintptr_t>(simple->left().get());
  const auto right = reinterpret_cast<std::uintptr_t>(simple->right().get());
  return std::max(left, right) + sizeof(*simple->left().get());
}

}  // namespace

RowsAhead::RowsAhead(const model::ConstraintMap& map)
    : end_(map.end()), next_(map.begin()), after_(map.end()) {}

void RowsAhead::step() {
  if (!started_) {
    // The first entry is taken now: the one after it is read next.
    started_ = true;
    if (next_ == end_) return;
    next_ = std::next(next_);
    if (next_ == end_) return;
    after_ = std::next(next_);
    prefetch_definition(*next_);
    if (after_ != end_) prefetch_definition(*after_);
    return;
  }
  taken_asked_ = next_asked_;
  next_asked_ = false;
  if (next_ == end_) return;
  next_ = after_;
  if (next_ == end_) return;
  after_ = std::next(next_);
  if (after_ != end_) prefetch_definition(*after_);
  // The next row's cells lie between where the row at hand's end and its own roots end, when
  // both were carved from one slab in turn: asked for whole, they arrive together, where a walk
  // asking for each node's children as it meets them waits for one level after another.
  const std::uintptr_t end = row_cells_end(*next_);
  const std::uintptr_t from = cells_end_;
  cells_end_ = end;
  if (end != 0 && from != 0 && from < end && end - from <= kMostRowBytes) {
    prefetch_lines(reinterpret_cast<const void*>(from), end - from);
    next_asked_ = true;
    return;
  }
  prefetch_sides(*next_);
}

}  // namespace bq::constraint_detection
