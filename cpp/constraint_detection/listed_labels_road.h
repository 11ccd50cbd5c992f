// Detection over labels written as a long Python list, taken as a category of their own
// (egraph/tree/listed_labels.h): the engine then holds one term in place of every label, as it
// does for a category label's labels. The records read back name the list again; whatever
// else names the stand-in category leaves the records unrestored, and the run is made again
// the general way.
#pragma once

#include <optional>

#include "constraint_detection/detection_records.h"
#include "egraph/tree/listed_labels.h"
#include "model/problem.h"

namespace bq::constraint_detection {

// The labels every decision variable keyed by a long literal list of labels is keyed by, in
// their order; none when no variable is, or when two are keyed by different lists.
std::optional<egraph::ListedLabels> listed_labels_of(const model::Problem& problem);

// The hint with the listed labels' list in place of the labels of their stand-in category;
// false (the hint half-restored) when the stand-in is named any other way.
bool restore_listed_labels(ConstraintHint& hint, const egraph::ListedLabels& listed);
// Whether restore_listed_labels would succeed on the hint, which is left as it is: a check as
// cheap as the hint is small, before a million labels are written into it.
bool listed_labels_restorable(ConstraintHint& hint);

}  // namespace bq::constraint_detection
