/*
 * Makes each constraint by moving the next element out of the list and cloning the repeated side,
 * until no element is left.
 */
#include "compiler/problem/stream_comparison_sequence.h"

#include <utility>

namespace bq::compiler {

std::optional<ConstraintInstance> StreamComparisonSequence::next() {
  if (taken_ == elements_.size()) return std::nullopt;
  values::FunctionRepr element = std::move(elements_[taken_++]);
  values::FunctionRepr repeated = repeated_.clone();
  // position_ runs apart from taken_: with a first position of 5, the first element gets subscript
  // 5.
  ConstraintSubscript subscript{SubscriptItem::integer(static_cast<std::int64_t>(position_++))};
  if (stream_side_ == StreamSide::Left)
    return ConstraintInstance{std::move(subscript), std::move(element), std::move(repeated)};
  return ConstraintInstance{std::move(subscript), std::move(repeated), std::move(element)};
}

}  // namespace bq::compiler
