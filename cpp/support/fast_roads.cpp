#include "support/fast_roads.h"

namespace bq::support {

constinit FastRoadState fast_road_state;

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
    case FastRoad::kCount:
      break;
  }
  return "?";
}

}  // namespace bq::support

bq::support::FastRoadState* bq_fast_road_state() { return &bq::support::fast_road_state; }
