// The values of a category label made into the set every data type and key check naming the
// label shares: texts or integers, kept once each in the order first met.
#pragma once

#include <vector>

#include "model/instance_data/category_label_values.h"

namespace bq::model {

// The labels of one label list, in order; a repeated label keeps its first position.
SharedLabelValues category_label_values(std::vector<CategoryLabelValue> labels);

}  // namespace bq::model
