#include "ommx/short_segments.h"

#include <vector>

#include "ommx/wire_writer.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::ommx::v1 {

namespace {

// A stretch at least this long is written in parts by its own source; below it a part is not
// worth a thread.
constexpr std::size_t kConstraintsPerPart = std::size_t{1} << 15;
constexpr std::size_t kShortStretch = std::size_t{2} << 15;

std::size_t length(const ConstraintSegment& segment) { return segment.end - segment.first; }

// Where each of `parts` parts of the segments begins (and, last, their end), the parts holding
// about as many constraints each.
std::vector<std::size_t> split(std::span<const ConstraintSegment> segments, std::size_t total,
                               std::size_t parts) {
  std::vector<std::size_t> begins(parts + 1, segments.size());
  begins[0] = 0;
  std::size_t before = 0;  // constraints of the segments ahead of s
  std::size_t part = 1;
  for (std::size_t s = 0; s < segments.size() && part < parts; ++s) {
    while (part < parts && before >= support::part_begin(total, parts, part)) begins[part++] = s;
    before += length(segments[s]);
  }
  return begins;
}

std::size_t constraints(std::span<const ConstraintSegment> segments) {
  std::size_t total = 0;
  for (const ConstraintSegment& segment : segments) total += length(segment);
  return total;
}

// Runs `each(s)` for every segment, in parts at once when the constraints are worth it: in
// pieces that each part takes as it comes free, so that a helper that starts late (or the
// caller, which does the parts no helper started) holds back no more than a piece.
void for_each_in_parts(std::span<const ConstraintSegment> segments,
                       const std::function<void(std::size_t)>& each) {
  const std::size_t total = constraints(segments);
  const std::size_t parts = support::parallel_parts(total, kConstraintsPerPart);
  if (parts <= 1) {
    for (std::size_t s = 0; s < segments.size(); ++s) each(s);
    return;
  }
  const std::size_t pieces = parts * support::kPiecesPerPart;
  const std::vector<std::size_t> begins = split(segments, total, pieces);
  support::run_items(pieces, parts, [&](std::size_t piece, std::size_t /*worker*/) {
    for (std::size_t s = begins[piece]; s < begins[piece + 1]; ++s) each(s);
  });
}

}  // namespace

std::size_t write_short_segments(
    WireWriter& out, std::uint32_t field, std::span<const ConstraintSegment> segments,
    std::span<const std::shared_ptr<const ConstraintSource>> sources,
    const std::function<void(std::size_t segment, std::size_t bytes)>& written) {
  std::size_t n = 0;
  while (n < segments.size() && segments[n].source != ConstraintSegment::kListed &&
         length(segments[n]) < kShortStretch)
    ++n;
  const std::span<const ConstraintSegment> stretch = segments.first(n);
  auto write_one = [&](std::size_t s) {
    const ConstraintSegment& segment = stretch[s];
    const std::size_t before = out.size();
    sources[segment.source]->write(out, field, segment.first, segment.end);
    written(s, out.size() - before);
  };
  // Too few constraints for parts, or the general road: each stretch written by its source, as
  // a lone one is.
  if (support::general_road_only() ||
      support::parallel_parts(constraints(stretch), kConstraintsPerPart) <= 1) {
    for (std::size_t s = 0; s < n; ++s) write_one(s);
    return n;
  }
  std::vector<std::unique_ptr<CountedConstraints>> counted(n);
  for_each_in_parts(stretch, [&](std::size_t s) {
    support::poll_interrupt();
    const ConstraintSegment& segment = stretch[s];
    counted[s] = sources[segment.source]->counted(field, segment.first, segment.end);
  });
  for (std::size_t s = 0; s < n;) {
    if (!counted[s]) {
      write_one(s++);
      continue;
    }
    // A run of counted stretches, each written at its place.
    support::count_fast_road(support::FastRoad::kShortSegments);
    std::size_t e = s;
    std::vector<std::size_t> offsets{0};
    for (; e < n && counted[e]; ++e) offsets.push_back(offsets.back() + counted[e]->bytes());
    char* const base = out.claim(offsets.back() + CountedConstraints::kSlack);
    for_each_in_parts(stretch.subspan(s, e - s), [&](std::size_t k) {
      char* const end = counted[s + k]->write(base + offsets[k]);
      support::check_invariant(end == base + offsets[k + 1],
                               "a counted stretch of constraints differs from its size");
    });
    out.commit(base + offsets.back());
    for (std::size_t k = s; k < e; ++k) written(k, counted[k]->bytes());
    s = e;
  }
  return n;
}

}  // namespace bq::ommx::v1
