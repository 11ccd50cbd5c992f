#include "constraint_detection/rows_ahead.h"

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
  if (next_ == end_) return;
  next_ = after_;
  if (next_ == end_) return;
  after_ = std::next(next_);
  if (after_ != end_) prefetch_definition(*after_);
  prefetch_sides(*next_);
}

}  // namespace bq::constraint_detection
