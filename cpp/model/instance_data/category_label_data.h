// The instance data of a category label: a sequence of label values (texts or integers), kept
// once each in the order first met.
#pragma once

#include <expected>

#include "ast/conversion_error.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/instance_data/value_source.h"

namespace bq::model {

// The first failing read (of the sequence, then of each item in order) is the result.
std::expected<CategoryLabelValues, ast::ConversionError> read_category_label_values(
    ValueSource& source);

}  // namespace bq::model
