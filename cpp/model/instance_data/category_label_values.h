// The values of a category label as the instance holds them, without the data types that name
// labels (resolved_dtype.h): what a resolver of names hands out, for headers that only pass the
// shared set along.
#pragma once

#include <memory>

#include "model/instance_data/dict_key.h"
#include "support/ordered_set.h"

namespace bq::model {

using CategoryLabelValues = support::OrderedSet<DictKeyElement, containers::SubscriptHash>;
// Shared, never copied: every data type and key check naming a label holds the same set.
using SharedLabelValues = std::shared_ptr<const CategoryLabelValues>;

}  // namespace bq::model
