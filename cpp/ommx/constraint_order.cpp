#include "ommx/constraint_order.h"

#include <algorithm>
#include <queue>

#include "support/fast_roads.h"
#include "support/interrupt.h"

namespace bq::ommx {

namespace {

using v1::ConstraintSegment;

// Where the merge stands in the list or in one source.
struct Cursor {
  std::size_t source = ConstraintSegment::kListed;
  std::size_t next = 0;
  std::size_t size = 0;
};

class Merge {
 public:
  Merge(const std::vector<v1::Constraint>& listed,
        const std::vector<std::shared_ptr<const v1::ConstraintSource>>& sources)
      : listed_(listed), sources_(sources) {}

  std::uint64_t id(const Cursor& c, std::size_t k) const {
    return c.source == ConstraintSegment::kListed ? listed_[k].id : sources_[c.source]->id(k);
  }

  // The first position from `c.next` on whose id is not below `bound`: a gallop from the
  // cursor, then a binary search of the bracket found.
  std::size_t end_below(const Cursor& c, std::uint64_t bound) const {
    std::size_t low = c.next;  // id(low) < bound is known
    std::size_t step = 1;
    while (low + step < c.size && id(c, low + step) < bound) {
      low += step;
      step *= 2;
    }
    std::size_t high = std::min(c.size, low + step);  // id(high) >= bound, or the end
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      if (id(c, middle) < bound)
        low = middle;
      else
        high = middle;
    }
    return high;
  }

 private:
  const std::vector<v1::Constraint>& listed_;
  const std::vector<std::shared_ptr<const v1::ConstraintSource>>& sources_;
};

// The merge's segments when the list and the sources, in that order, each lie below the next:
// every one's first id below the next one's, and every id of one below the next one's first
// (as the merge's gallop finds it). The merge then pops them in that order and takes each whole,
// one segment apiece: a constraint per row of a Python loop is a source of its own, and the heap
// of a hundred thousand cursors is walked without a comparison. None when they do not lie so.
std::optional<MergedConstraints> merged_in_order(
    const Merge& merge, const std::vector<v1::Constraint>& listed,
    const std::vector<std::shared_ptr<const v1::ConstraintSource>>& sources) {
  std::vector<Cursor> cursors;
  cursors.reserve(sources.size() + 1);
  if (!listed.empty()) cursors.push_back(Cursor{ConstraintSegment::kListed, 0, listed.size()});
  for (std::size_t s = 0; s < sources.size(); ++s)
    if (const std::size_t n = sources[s]->size(); n > 0) cursors.push_back(Cursor{s, 0, n});
  for (std::size_t k = 0; k + 1 < cursors.size(); ++k) {
    support::poll_interrupt();
    const std::uint64_t next = merge.id(cursors[k + 1], 0);
    if (merge.id(cursors[k], 0) >= next || merge.end_below(cursors[k], next) != cursors[k].size)
      return std::nullopt;
  }
  MergedConstraints out;
  out.segments.reserve(cursors.size());
  for (const Cursor& c : cursors) out.segments.push_back(ConstraintSegment{c.source, 0, c.size});
  return out;
}

}  // namespace

MergedConstraints merge_constraints(
    const std::vector<v1::Constraint>& listed,
    const std::vector<std::shared_ptr<const v1::ConstraintSource>>& sources) {
  const Merge merge(listed, sources);
  if (!support::general_road_only())
    if (std::optional<MergedConstraints> in_order = merged_in_order(merge, listed, sources)) {
      support::count_fast_road(support::FastRoad::kSourcesInOrder);
      return std::move(*in_order);
    }
  MergedConstraints out;
  auto later = [&](const Cursor& a, const Cursor& b) {
    return merge.id(a, a.next) > merge.id(b, b.next);
  };
  std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> heads(later);
  if (!listed.empty()) heads.push(Cursor{ConstraintSegment::kListed, 0, listed.size()});
  for (std::size_t s = 0; s < sources.size(); ++s)
    if (const std::size_t n = sources[s]->size(); n > 0) heads.push(Cursor{s, 0, n});
  while (!heads.empty()) {
    support::poll_interrupt();
    Cursor c = heads.top();
    heads.pop();
    std::size_t end = c.size;
    if (!heads.empty()) {
      const std::uint64_t bound = merge.id(heads.top(), heads.top().next);
      if (merge.id(c, c.next) == bound) {
        out.repeated = bound;
        return out;
      }
      end = merge.end_below(c, bound);
    }
    out.segments.push_back(ConstraintSegment{c.source, c.next, end});
    c.next = end;
    if (c.next < c.size) heads.push(c);
  }
  return out;
}

std::vector<std::uint64_t> constraint_ids(const v1::Instance& instance) {
  std::vector<std::uint64_t> ids;
  if (instance.constraint_order.empty()) {
    ids.reserve(instance.constraints.size());
    for (const auto& constraint : instance.constraints) ids.push_back(constraint.id);
    return ids;
  }
  for (const ConstraintSegment& segment : instance.constraint_order) {
    for (std::size_t k = segment.first; k < segment.end; ++k) {
      ids.push_back(segment.source == ConstraintSegment::kListed
                        ? instance.constraints[k].id
                        : instance.constraint_sources[segment.source]->id(k));
    }
  }
  return ids;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> consecutive_constraint_ids(
    const v1::Instance& instance) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> ends;
  std::size_t count = 0;
  for (const ConstraintSegment& segment : instance.constraint_order) {
    if (segment.end == segment.first) continue;
    if (segment.source == ConstraintSegment::kListed) return std::nullopt;
    const v1::ConstraintSource& source = *instance.constraint_sources[segment.source];
    const std::uint64_t first = source.id(segment.first);
    const std::uint64_t last = source.id(segment.end - 1);
    if (ends && first <= ends->second) return std::nullopt;
    ends = ends ? std::pair{ends->first, last} : std::pair{first, last};
    count += segment.end - segment.first;
  }
  if (!ends || ends->second - ends->first != count - 1) return std::nullopt;
  return ends;
}

std::vector<v1::Constraint> constraint_messages(const v1::Instance& instance) {
  if (instance.constraint_order.empty()) return instance.constraints;
  std::vector<v1::Constraint> out;
  for (const ConstraintSegment& segment : instance.constraint_order) {
    for (std::size_t k = segment.first; k < segment.end; ++k) {
      support::poll_interrupt();
      out.push_back(segment.source == ConstraintSegment::kListed
                        ? instance.constraints[k]
                        : instance.constraint_sources[segment.source]->message(k));
    }
  }
  return out;
}

}  // namespace bq::ommx
