// A tree's wraps are found among the last ones as the scan of every one finds them, with or
// without the slots of their fingerprints: factors new at every level, met again inside the
// window searched and just past it, -0.0 beside 0.0, integers beside equal floats, and wraps of
// one value written at other places (one fingerprint, told apart by the wraps themselves), in a
// store grown in place and in copies of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ast/term_tree.h"
#include "support/fast_roads.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Spans are told apart by their cells: the places of the wraps' parts, made once.
const SrcSpan& place(std::uint64_t line) {
  static const std::vector<SrcSpan> places = [] {
    std::vector<SrcSpan> made;
    for (std::uint64_t k = 0; k < 5; ++k) made.push_back(span_at(k));
    return made;
  }();
  return places.at(line);
}

TermWrap scaling_wrap(double factor, bool as_integer, std::uint64_t line) {
  const Ref literal = as_integer ? int_lit(static_cast<std::int64_t>(factor), place(line))
                                 : float_lit(factor, place(line));
  return TermWrap{WrapForm::TimesConstant, place(1), place(2), {}, literal};
}

// The wrap of level `k`: a drifting factor at most levels, others met again 7, 40, 63, 64 or
// 65 levels on, a signed zero, an integer, and a value written at a second place.
TermWrap level_wrap(std::uint32_t k) {
  switch (k % 13) {
    case 0:
      return scaling_wrap(k % 2 ? -0.0 : 0.0, false, 3);
    case 1:
      return scaling_wrap(static_cast<double>(k % 5), k % 3 == 0, 3);
    case 2:
      return scaling_wrap(1 + static_cast<double>(k % 7) * 1e-7, false, 3);
    case 3:
      return scaling_wrap(1 + static_cast<double>(k % (63 + k % 3)) * 1e-9, false, 3);
    case 4:
      return scaling_wrap(1 + static_cast<double>(k % 40) * 1e-8, false, 3 + k % 2);
    default:
      return scaling_wrap(1 + static_cast<double>(k) * 1e-7, false, 3);
  }
}

// The id each wrap of `wraps` takes in `steps`, on the general road alone when `general`.
std::vector<std::uint32_t> ids_taken(TermSteps& steps, const std::vector<TermWrap>& wraps,
                                     bool general) {
  support::fast_road_state.general_only.store(general);
  std::vector<std::uint32_t> ids;
  for (const TermWrap& w : wraps) ids.push_back(steps.wrap_for(w));
  support::fast_road_state.general_only.store(false);
  return ids;
}

std::vector<TermWrap> level_wraps(std::uint32_t from, std::uint32_t to) {
  std::vector<TermWrap> wraps;
  for (std::uint32_t k = from; k < to; ++k) wraps.push_back(level_wrap(k));
  return wraps;
}

TEST(TermWrapSlots, FindTheWrapsTheScanFinds) {
  const std::vector<TermWrap> wraps = level_wraps(0, 400);
  TermSteps slotted, scanned;
  const std::vector<std::uint32_t> ids = ids_taken(slotted, wraps, false);
  EXPECT_EQ(ids, ids_taken(scanned, wraps, true));
  EXPECT_EQ(slotted.wrap_count(), scanned.wrap_count());
  // Some were found again, some past the window were not.
  EXPECT_LT(slotted.wrap_count(), wraps.size());
  EXPECT_GT(slotted.wrap_count(), 300u);
}

TEST(TermWrapSlots, CopiesFindTheWrapsTheScanFinds) {
  TermSteps slotted, scanned;
  ids_taken(slotted, level_wraps(0, 150), false);
  ids_taken(scanned, level_wraps(0, 150), true);
  // A copy holds every wrap but no slots; it makes its own once searched, as the store does.
  const std::shared_ptr<TermSteps> copy = slotted.copy_prefix(0);
  const std::shared_ptr<TermSteps> scanned_copy = scanned.copy_prefix(0);
  const std::vector<TermWrap> later = level_wraps(140, 260);
  EXPECT_EQ(ids_taken(*copy, later, false), ids_taken(*scanned_copy, later, true));
  EXPECT_EQ(ids_taken(slotted, later, false), ids_taken(scanned, later, true));
  // The store searched on the general road since keeps its slots up to date for later searches.
  const std::vector<TermWrap> last = level_wraps(255, 330);
  TermSteps mixed;
  ids_taken(mixed, level_wraps(0, 150), false);
  ids_taken(mixed, later, true);
  EXPECT_EQ(ids_taken(mixed, last, false), ids_taken(scanned, last, true));
}

}  // namespace
}  // namespace bq::ast
