// The switch that makes every fast road of a compile give up to the general road, and how often
// each fast road was taken. A fast road is a quicker way to the value the general evaluation
// gives (a sum's terms from compiled steps, a family in parts, labels by position, a merge
// through buckets); the tests that hold each one to the general road need the general road at
// the sizes where the fast roads switch on. Never a user's option: only the test-only module
// sets it, through the state that `bq_fast_road_state` hands out.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace bq::support {

// Each fast road, where it branches off the general one.
enum class FastRoad : std::uint8_t {
  kDirectTerms,           // a sum term or family side as compiled steps (DirectTermPlan)
  kRecordSumPlan,         // a term of several records (RecordSumPlan)
  kElementRecords,        // an element read of an array of records (ElementRecords)
  kPlannedGenarray,       // genarray whose elements are formed by the body's steps
  kFusedFold,             // a fold of a lambda mapped over a stream, never built as a stream
  kNestedSum,             // a sum over a fixed range inside a family's side (NestedSum)
  kSumFilter,             // a filter's predicate read without calling its lambda (SumFilter)
  kDirectFamily,          // a family's instances through the direct terms of its sides
  kFamilyGrid,            // a family over a range or a product of ranges, by its integers
  kFamilyLabels,          // a family over labels (or a product of them), by position
  kFamilyBatch,           // short families of one compile run together on the helper threads
  kInParts,               // long work split into parts at once (parallel_parts)
  kListedLabels,          // a list of distinct string literals taken as a category label's labels
  kListedLabelOrder,      // a sum over listed labels meeting entries keyed by them by position
  kFamilyBodyMemo,        // a family's lowered body taken from the last family's, literals set
  kFamilyTypingMemo,      // a family typed from the last family's typing, indices set
  kFamilyDomainMemo,      // a family's domain taken from the last family's
  kTextList,              // a long Python list of str kept as its texts
  kTermSumRecords,        // a long written sum of terms evaluated from its records
  kTermArrays,            // arrays of records combined by +, -, * without their elements
  kBucketedMerge,         // a long log of terms merged through a table or buckets of keys
  kPairTable,             // the quadratic pairs of a long sum added into a table
  kListedLabelDetection,  // detection taking labels written as a long list as a category
  kCount,
};

inline constexpr std::size_t kFastRoads = static_cast<std::size_t>(FastRoad::kCount);

// The name the tests know a road by.
const char* fast_road_name(FastRoad road);

// Shared by every thread of a compile; a test flips it between compiles.
struct FastRoadState {
  std::atomic<bool> general_only{false};
  std::array<std::atomic<std::uint64_t>, kFastRoads> taken{};
};

extern constinit FastRoadState fast_road_state;

inline bool general_road_only() {
  return fast_road_state.general_only.load(std::memory_order_relaxed);
}

// Counts up to this many takings of a road; past them a road only reads its count, so that a
// road decided for each element of a family in parts does not make its threads write one line.
inline constexpr std::uint64_t kMostCountedTakings = 64;

// Counts `road` as taken.
inline void count_fast_road(FastRoad road) {
  std::atomic<std::uint64_t>& taken = fast_road_state.taken[static_cast<std::size_t>(road)];
  if (taken.load(std::memory_order_relaxed) < kMostCountedTakings)
    taken.fetch_add(1, std::memory_order_relaxed);
}

// Whether `road` may be taken: false when only the general road is; counted as taken otherwise.
// The last condition at a branch point, so that it counts a road only where it is taken.
inline bool fast_road(FastRoad road) {
  if (general_road_only()) return false;
  count_fast_road(road);
  return true;
}

}  // namespace bq::support

// The state of the extension that holds it, found by name (dlsym) from the test-only module,
// which links a copy of this layer of its own.
extern "C" [[gnu::visibility("default")]] bq::support::FastRoadState* bq_fast_road_state();
