// The switch that makes every fast road of a compile give up to the general road, and how often
// each fast road was taken. A fast road is a quicker way to the value the general evaluation
// gives (a sum's terms from compiled steps, a family in parts, labels by position, a merge
// through buckets, data read where they lie) or to the bytes of the messages the encoder would
// write one by one (runs of variables and constraints); the tests that hold each one to the
// general road need the general road at the sizes where the fast roads switch on. Never a
// user's option: only the test-only module sets it, through the state that
// `bq_fast_road_state` hands out. The map of the roads is in evaluation/README.md.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace bq::support {

// Each fast road, where it branches off the general one. Every road gives the general road's
// result, bytes and hints alike, but one: the listed-label detection road finds, from about
// 500,000 labels, the hints of a category label's run where the general run reaches its run
// limits and finds none (constraint_detection/README.md).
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
  kKeptEvalContext,       // a row's side evaluated in the context kept for the last row's
  kFamilyTypingMemo,      // a family typed from the last family's typing, indices set
  kFamilyDomainMemo,      // a family's domain taken from the last family's
  kTextList,              // a long Python list of str kept as its texts
  kTermSumRecords,        // a long written sum of terms evaluated from its records
  kTermArrays,            // arrays of records combined by +, -, * without their elements
  kBucketedMerge,         // a long log of terms merged through a table or buckets of keys
  kPairTable,             // the quadratic pairs of a long sum added into a table
  kListedLabelDetection,  // detection taking labels written as a long list as a category
                          // (its hints differ from ~500,000 labels: see below)
  kVariableRuns,          // a family's variables encoded as a run (DecisionVariableSource)
  kConstraintRuns,        // a family's constraints encoded as a run (ConstraintRun)
  kPlainConstraints,      // a family of integer subscripts encoded by its plain writer
  kConstraintWriter,      // a family's constraints encoded from its columns, not as messages
  kShortSegments,         // short stretches of sourced constraints counted and written at once
  kNumberBlocks,          // an array of instance data read as one block of numbers
  kSubscriptInPlace,      // a subscript naming one element, leaf or entry read where it is
  kKeysInOrder,           // a dict of instance data walked in its label's order, keys compared
  kPythonInPlace,         // a list of labels or a dict of str and int keys read where it lies
  kSummedVariableSet,     // a hint's variables y[i] over integers read from y's records, not
                          // summed (SummedVariableSet)
  kSideConstantTerm,      // detection leaving out comparisons whose difference is no side's
  kSideRecordRuns,        // a family's side hint records written whole from its terms
  kSideSetsInPlace,       // a constraint's side set read from its source's terms, not a message
  kSideSetsByPlace,       // a source's few records of one constraint read at their constraints'
                          // places, the constraints between them passed unread
  kRightSums,             // terms added before a long sum (`t + e`) gathered, then put in front
  kInPlaceArithmetic,     // a sum into the larger term map, a product by 1 or -1 kept in place
  kRightDifferences,      // a written chain `t - e` (and `t + e`) over a constant: its terms up
                          // to the outermost difference signed into a sum
  kStoredRowActions,      // a single comparison's sum descriptions inserted through detection's
                          // store of terms, not spelled as engine actions
  kWrappedChains,         // a written chain of negations and sums (`-(e + t)`) from its records
  kWrittenSidePlan,       // a row's side evaluated from the plan of the kept module's nodes
  kSourcesInOrder,        // constraint sources whose ids follow one another taken in turn, unmerged
  kFreshEntries,          // a lowered node, occurrence or child list with a part no other one
                          // has appended to its table without a lookup, placed in the index later;
                          // a node among the last made, and a name at a place met before, found
                          // again without one
  kWrappedChainSigns,     // what a wrapped chain wraps in signs only, as one sum of signed records
  kWrappedChainSides,     // a wrapped chain read from its records for its side's difference
  kLoneNames,             // a constraint of one instance under a new name kept in a flat list of
                          // names, given its family in the name map only when looked up
  kRowFamilies,           // consecutive scalar comparisons under names of their own (a constraint
                          // per row of a Python loop) compiled into one family holding the names
  kWrittenRowFamilies,    // rows of one template written one by one, loaded into detection as one
                          // family over a range, its hints mapped back to the rows
  kTermTrees,             // terms added in any grouping (`(a + b) + (c + d)`) from their records
  kWrappedChainScales,    // what a wrapped chain wraps in scalings, as one record per key
  kKeptModule,            // a row's side taken as the body memo's copy of the kept module, its
                          // literals set in place, not as a copy of its own
  kUntiedLinks,           // links of two binaries `a <= b` whose b no other definition names left
                          // out of detection beside inequalities that may be sides
  kChainsRead,            // a saved chain's additions and wraps read into one sum node, a record
                          // at a time, without a frame or a cell per level
  kLatexChainRecords,     // the LaTeX of a written sum (chain, wrapped chain, tree, list) rendered
                          // from its records
  kWrittenRowProducts,    // written rows pairing every value of some subscripts with every value
                          // of another, loaded into detection as one family over the product
  kLinearSides,           // a difference of linear sides (sums, differences, scalings) written
                          // into a family's terms node by node, without the OMMX algebra
  kDetectionRowLimit,     // a detection run past its database size limit as loaded (or sure to
                          // pass it) loads no more definitions and runs no rule: it finds no hint
  kWrittenSideRecords,    // a row's side of sums and products of numbers and variables evaluated
                          // as the records of its operands, without their functions
  kTupleJoins,            // a list's tuples (or lists) joined component by component (element
                          // beside shape), the names of literal string components gathered and
                          // added at once
  kNumericChains,         // numeric nodes nested on the right and under unary operators typed in
                          // a loop along the chain, not a frame per level (the left operands are
                          // typed so on either road)
  kTurningSpines,         // a chain nested on the left and on the right in turn evaluated in one
                          // loop, and a function nested once per term converted on a stack of
                          // its own, not a recursion per turn
  kLiteralRowSides,       // a row's side that is a number written alone taken as its value,
                          // without a module lowered for it
  kSignedTrees,           // a compact tree of sums, differences and sign wraps as sums of
                          // signed records, not a function nested once per level
  kRowLiteralPlaces,      // a row's side typed like the body memo's kept one (from one kept
                          // typing) read for its literals at their places, not matched whole
  kLatexPlainTerms,       // the LaTeX of a row's side that is one plain term (`x[i, j]`, `4`)
                          // rendered from its conversion, neither analysed nor refined
  kScaledTrees,           // a compact tree with scalings among its wraps made in one pass,
                          // its coefficients scaled when joined, not a function per level
  kRecentSubscripts,      // an item's subscript by one int (`y[j]`) at a site that made it last
                          // taken again, not made anew (python/recent_subscripts.h)
  kLoneReadAtPlaces,      // a row's side typed like the body memo's kept one, one element read
                          // of a tensor, read at its literals' values with no module set
  kTextSubscripts,        // a subscript by texts among ints (`x["a", i]`) made with its index
                          // literals at their spans at once, not converted and moved there
  kPlannedSideAtPlaces,   // a row's side typed like the body memo's kept one, read by the kept
                          // plan as records at its literals' values with no module set
  kSpineTermRecords,      // a product of small sums added on a sum's left spine (`e = e + c *
                          // d * d`) joined to it as records read from its nodes, not evaluated
                          // and converted as a tree
  kKnownSubscripts,       // a subscript of a declared array by number literals typed from the
                          // outcome of the last one of the same types
  kTakenChains,           // a read objective's chain on the left typed as it is taken apart,
                          // each level let go once typed, not typed with the tree held whole
  kNumericOperands,       // an operand a numeric chain leaves off it (`c * d * d` beside the sum)
                          // typed in one recursion, without an entry's guard and frames a node
  kRepeatedRows,          // a row written again from the same sides (`e <= n` with the same `e`)
                          // given the typed sides of the row before, and told a repeat of it by
                          // those cells, not typed, compared and hashed whole
  kPairRecordRuns,        // a sum's run of records of a constant times two variables added to
                          // its quadratic term list in one loop, not dispatched record by record
  kSpineTermShapes,       // a term on a sum's left spine read by the steps of the term before
                          // it, of the same shape, not walked node by node
  kRepeatsAsAdded,        // a name's single comparisons told repeats by their descriptions alone,
                          // as each was found the same comparison as the first when added, not
                          // compared or hashed again
  kSumsInBulk,            // two typed written sums told equal by their records bit for bit, their
                          // templates and typed terms, not compared record by record
  kSquaredDifferences,    // a written term `c * d * d` or `d * d` (`d = x[i] - x[j]`, held by the
                          // term alone) checked whole, then typed node for node in one step
  kVocabularyTable,       // the detection universe's declaration steps made from a table written
                          // from them, not from the item definitions (egraph/vocabulary_table.h)
  kSingleSourceRuns,      // a hint's sources of one row each, their ids found at the lookup's
                          // next place and consecutive ones given their side records as a run
  kPairSideRecords,       // a side record of two terms (a uniform run's, or a row's read on its
                          // own) written by a pair's own writer, not put_record's loops
  kSquaredDifferenceRecords,  // a compact chain's squared difference (`c * d * d` kept as a
                              // record) added as its three pairs, not its tree evaluated
  kCount,
};

inline constexpr std::size_t kFastRoads = static_cast<std::size_t>(FastRoad::kCount);

// The name the tests know a road by.
const char* fast_road_name(FastRoad road);

// Shared by every thread of a compile; a test flips it between compiles.
struct FastRoadState {
  std::atomic<bool> general_only{false};
  // Whether written squared differences become compact-sum terms (ast/term_sum_builder.h);
  // tests of the trees' own roads build them as trees.
  std::atomic<bool> squared_difference_terms{true};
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
