// The labels of the category labels, taken out of the instance data at the start of
// construction, and the keyed containers built from label and value lists.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "compiler/construction/instance_data.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/namespace.h"
#include "values/value.h"

namespace bq::compiler {

// A list of evaluated values as a keyed container: a membership test and the lookup of the
// stored value equal to an item (an item that is not a member is a broken invariant). A
// repeated value keeps its first position.
struct KeyedValues {
  std::function<bool(const values::Value&)> contains;
  std::function<values::Value(const values::Value&)> lookup;
};
KeyedValues placeholder_value_list(std::vector<values::Value> items);

// For each declared label (declaration order): its entry is removed from `data` and read as a
// sequence of labels into `result`. A label without an entry fails with MissingCategoryLabel,
// a value that is no sequence of labels with its conversion error; labels stored before the
// failure stay in `result`.
std::optional<values::EvalError> collect_category_label_values(
    const support::OrderedMap<support::Symbol, model::CategoryLabel>& declared, InstanceData& data,
    model::CategoryLabelTable& result);

}  // namespace bq::compiler
