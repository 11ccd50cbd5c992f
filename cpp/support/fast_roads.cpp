/*
 * Holds the one state object that the header's inline checks work on, and the two ways to look at
 * it from outside: a text name for a road and an exported function that hands out the object's
 * address. A branch point calls `fast_road`, which first reads the `general_only` switch here and
 * then raises the road's own counter in `taken`. Code holding the pointer sets the same switch and
 * reads the same counters, so no call passes any of this along.
 */
#include "support/fast_roads.h"

namespace bq::support {

// `constinit` has the compiler reject an initializer that needs code at startup, so initializers
// of other static objects can already read this state. It starts with fast roads allowed and every
// counter at zero. A road's enumerator value is its index in `taken`: `kDirectTerms` counts in
// slot 0, `kRecordSumPlan` in slot 1. The limit on counting is not exact: two threads that both
// read 63 both add, leaving 65, so a count tells that a road was taken, not precisely how often.
constinit FastRoadState fast_road_state;

// The result points to a string literal: it lives as long as the program and is never freed by the
// caller.
const char* fast_road_name(FastRoad road) {
  switch (road) {
    case FastRoad::kDirectTerms:
      return "direct_terms";
    case FastRoad::kRecordSumPlan:
      return "record_sum_plan";
    case FastRoad::kElementRecords:
      return "element_records";
    case FastRoad::kPlannedGenarray:
      return "planned_genarray";
    case FastRoad::kFusedFold:
      return "fused_fold";
    case FastRoad::kNestedSum:
      return "nested_sum";
    case FastRoad::kSumFilter:
      return "sum_filter";
    case FastRoad::kDirectFamily:
      return "direct_family";
    case FastRoad::kFamilyGrid:
      return "family_grid";
    case FastRoad::kFamilyLabels:
      return "family_labels";
    case FastRoad::kFamilyBatch:
      return "family_batch";
    case FastRoad::kInParts:
      return "in_parts";
    case FastRoad::kListedLabels:
      return "listed_labels";
    case FastRoad::kListedLabelOrder:
      return "listed_label_order";
    case FastRoad::kFamilyBodyMemo:
      return "family_body_memo";
    case FastRoad::kKeptEvalContext:
      return "kept_eval_context";
    case FastRoad::kFamilyTypingMemo:
      return "family_typing_memo";
    case FastRoad::kFamilyDomainMemo:
      return "family_domain_memo";
    case FastRoad::kTextList:
      return "text_list";
    case FastRoad::kTermSumRecords:
      return "term_sum_records";
    case FastRoad::kTermArrays:
      return "term_arrays";
    case FastRoad::kBucketedMerge:
      return "bucketed_merge";
    case FastRoad::kPairTable:
      return "pair_table";
    case FastRoad::kListedLabelDetection:
      return "listed_label_detection";
    case FastRoad::kVariableRuns:
      return "variable_runs";
    case FastRoad::kConstraintRuns:
      return "constraint_runs";
    case FastRoad::kPlainConstraints:
      return "plain_constraints";
    case FastRoad::kConstraintWriter:
      return "constraint_writer";
    case FastRoad::kShortSegments:
      return "short_segments";
    case FastRoad::kNumberBlocks:
      return "number_blocks";
    case FastRoad::kSubscriptInPlace:
      return "subscript_in_place";
    case FastRoad::kKeysInOrder:
      return "keys_in_order";
    case FastRoad::kPythonInPlace:
      return "python_in_place";
    case FastRoad::kSummedVariableSet:
      return "summed_variable_set";
    case FastRoad::kSideConstantTerm:
      return "side_constant_term";
    case FastRoad::kSideRecordRuns:
      return "side_record_runs";
    case FastRoad::kSideSetsInPlace:
      return "side_sets_in_place";
    case FastRoad::kRightSums:
      return "right_sums";
    case FastRoad::kInPlaceArithmetic:
      return "in_place_arithmetic";
    case FastRoad::kRightDifferences:
      return "right_differences";
    case FastRoad::kStoredRowActions:
      return "stored_row_actions";
    case FastRoad::kWrappedChains:
      return "wrapped_chains";
    case FastRoad::kWrittenSidePlan:
      return "written_side_plan";
    case FastRoad::kSourcesInOrder:
      return "sources_in_order";
    case FastRoad::kFreshEntries:
      return "fresh_entries";
    case FastRoad::kWrappedChainSigns:
      return "wrapped_chain_signs";
    case FastRoad::kWrappedChainSides:
      return "wrapped_chain_sides";
    case FastRoad::kLoneNames:
      return "lone_names";
    case FastRoad::kRowFamilies:
      return "row_families";
    case FastRoad::kWrittenRowFamilies:
      return "written_row_families";
    case FastRoad::kTermTrees:
      return "term_trees";
    case FastRoad::kWrappedChainScales:
      return "wrapped_chain_scales";
    case FastRoad::kKeptModule:
      return "kept_module";
    case FastRoad::kUntiedLinks:
      return "untied_links";
    case FastRoad::kChainsRead:
      return "chains_read";
    case FastRoad::kLatexChainRecords:
      return "latex_chain_records";
    case FastRoad::kWrittenRowProducts:
      return "written_row_products";
    case FastRoad::kLinearSides:
      return "linear_sides";
    case FastRoad::kDetectionRowLimit:
      return "detection_row_limit";
    case FastRoad::kWrittenSideRecords:
      return "written_side_records";
    case FastRoad::kTupleJoins:
      return "tuple_joins";
    case FastRoad::kNumericChains:
      return "numeric_chains";
    case FastRoad::kTurningSpines:
      return "turning_spines";
    case FastRoad::kLiteralRowSides:
      return "literal_row_sides";
    case FastRoad::kSignedTrees:
      return "signed_trees";
    // The enumerator after the last road is only the length of `taken`, so it has no name of its
    // own.
    case FastRoad::kCount:
      break;
  }
  // Reached when no case returned; the caller gets a printable text, not a null pointer.
  return "?";
}

}  // namespace bq::support

// The C linkage comes from the declaration in the header, so the include above is what keeps this
// symbol's name unmangled for a lookup by name. The address is that of the object in the binary
// this function was linked into.
bq::support::FastRoadState* bq_fast_road_state() { return &bq::support::fast_road_state; }
