// The tables and rules of a detection run on its engine instance: the rule sets
// "CONSTRAINT_PROPAGATION" and "DETECTION_PREDICATES", the relation `hint_detected`, the
// functions `constraint_sources` and `sum_of_vars`, the relations `all_binary_vars` and
// `set_like_of`; the predicate rules that recognise sums of variables and collections of
// binary variables; the one-hot rule and the seven SOS1 rules. Every declaration and rule
// runs at once; the first refusal is an `EgglogError` with an empty call stack, and what ran
// before it stays in the instance.
#pragma once

#include "constraint_detection/detection_error.h"
#include "constraint_detection/hint_names.h"
#include "eqsat/egraph.h"

namespace bq::constraint_detection {

inline constexpr const char* kConstraintPropagation = "CONSTRAINT_PROPAGATION";
inline constexpr const char* kDetectionPredicates = "DETECTION_PREDICATES";

// The two rule sets, `hint_detected`, `constraint_sources` (merged by set union),
// `sum_of_vars` (a new value replaces the old), `all_binary_vars` and `set_like_of`.
DetectionStep declare_detection_tables(eqsat::EGraph& egraph);
// `partial_sos1_candidate` for SOS1; nothing for one-hot.
DetectionStep declare_hint_tables(ConstraintHintName kind, eqsat::EGraph& egraph);
// The one-hot rule, or the SOS1 rules.
DetectionStep add_hint_rules(ConstraintHintName kind, eqsat::EGraph& egraph);
DetectionStep add_sos1_detection_rules(eqsat::EGraph& egraph);
// Constraints as `have` facts, set-like types, binary collections and sums of variables.
DetectionStep add_detection_predicate_rules(eqsat::EGraph& egraph);

}  // namespace bq::constraint_detection
