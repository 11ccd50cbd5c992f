// The constraints of an instance in ascending id order, when some are written from sources:
// the listed messages and every source's constraints (each ascending) merged into stretches
// that each come from one of them, so that the encoder and the checks walk them in order
// without a message per constraint.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ommx/messages.h"

namespace bq::ommx {

struct MergedConstraints {
  std::vector<v1::ConstraintSegment> segments;
  // The smallest id two constraints share, if any (the segments are then incomplete).
  std::optional<std::uint64_t> repeated;
};

// `listed` is sorted by id. A merge of a few long sources costs a binary search per segment.
MergedConstraints merge_constraints(
    const std::vector<v1::Constraint>& listed,
    const std::vector<std::shared_ptr<const v1::ConstraintSource>>& sources);

// Every constraint id of a built instance, ascending.
std::vector<std::uint64_t> constraint_ids(const v1::Instance& instance);

// The first and last constraint id of a built instance whose constraints are written from
// sources and hold every id between them, found from the ends of its segments (each source's
// ids ascend strictly); none otherwise, when nothing short of every id tells.
std::optional<std::pair<std::uint64_t, std::uint64_t>> consecutive_constraint_ids(
    const v1::Instance& instance);

// Every constraint of a built instance as a message, in ascending id order (for readers that
// want them all at once).
std::vector<v1::Constraint> constraint_messages(const v1::Instance& instance);

}  // namespace bq::ommx
