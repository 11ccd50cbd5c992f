// The labels of the category labels, taken out of the instance data at the start of
// construction, and the keyed containers built from label and value lists.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "compiler/construction/instance_data.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/namespace.h"
#include "values/value.h"

namespace bq::compiler {

// The labels of one label list, in order; a repeated label keeps its first position.
model::SharedLabelValues category_label_values(std::vector<model::CategoryLabelValue> labels);

// For each declared label (declaration order): its entry is removed from `data` and read as a
// sequence of labels into `result`. A label without an entry fails with MissingCategoryLabel,
// a value that is no sequence of labels with its conversion error; labels stored before the
// failure stay in `result`.
std::optional<values::EvalError> collect_category_label_values(
    const support::OrderedMap<support::Symbol, model::CategoryLabel>& declared, InstanceData& data,
    model::CategoryLabelTable& result);

}  // namespace bq::compiler
