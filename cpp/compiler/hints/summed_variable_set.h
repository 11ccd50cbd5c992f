// The decision variables of a hint's variable description, per instance, read as the sum the
// description stands for: typed and lowered once, evaluated per instance as a function (sums
// over families take the evaluator's fused path), its terms the variables. A side that
// detection loaded as a compact leaf is lowered as it stands and read in bulk. Each variable
// of a valid description has coefficient 1; another coefficient means a variable named more
// than once, which the walk of the description (variable_description.h) decides. That walk is
// no general road of the set: it fails on a fixed variable, which the sum reads as a constant.
// The sum is the general road; y[i] read from y's records is a fast one (support/fast_roads.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "constraint_detection/compact_sides.h"
#include "constraint_detection/detection_records.h"
#include "evaluation/name_resolver.h"
#include "ommx/id_list.h"
#include "values/value.h"

namespace bq::typing {
struct TypingEnv;
}

namespace bq::compiler {

// A part of the set typed and lowered once, and the direct road of a family of one variable's
// elements over integers (summed_variable_set.cpp).
struct SummedSetPart;
struct ElementFamilyRoad;

class SummedVariableSet {
 public:
  static values::EvalResult<SummedVariableSet> prepare_all(
      const constraint_detection::Variables& variables,
      const constraint_detection::CompactSides& compact_sides, typing::TypingEnv& env);

  SummedVariableSet();
  SummedVariableSet(SummedVariableSet&&) noexcept;
  SummedVariableSet& operator=(SummedVariableSet&&) noexcept;
  ~SummedVariableSet();

  // The ids ascending (as runs of consecutive ids), and whether they make a record: every one with
  // coefficient 1 and nothing else in the sum (a variable fixed to a non-zero value leaves a
  // constant; a fixed zero drops out, and the others still make the hint).
  struct Ids {
    ommx::IdList ids;
    bool each_once = true;
    // Only variables: no constant, no product. A sum that is not (a variable fixed to a
    // non-zero value) makes no record whichever road reads it.
    bool variables_only = true;
  };
  values::EvalResult<Ids> ids(const evaluation::SharedNameResolver& resolver) const;

 private:
  // Each evaluated into a function; the set is their sum.
  std::vector<SummedSetPart> parts_;
  // y[i] for i over integers: the ids read from y's records when they are plain variables in
  // ascending order, the same set as the sum makes; anything else takes the sum's road.
  std::unique_ptr<ElementFamilyRoad> element_family_;
};

}  // namespace bq::compiler
