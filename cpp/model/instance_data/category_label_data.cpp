#include "model/instance_data/category_label_data.h"

#include <utility>

namespace bq::model {

std::expected<CategoryLabelValues, ast::ConversionError> read_category_label_values(
    ValueSource& source) {
  auto labels = source.as_category_labels();
  if (!labels) return std::unexpected(std::move(labels.error()));
  CategoryLabelValues values;
  values.reserve(labels->size());
  for (DictKeyElement& label : *labels) values.insert(std::move(label));
  return values;
}

}  // namespace bq::model
