#include "model/instance_data/category_label_data.h"

#include <utility>

namespace bq::model {

std::expected<CategoryLabelValues, ast::ConversionError> read_category_label_values(
    ValueSource& source) {
  auto items = source.as_sequence();
  if (!items) return std::unexpected(std::move(items.error()));
  CategoryLabelValues values;
  for (SourcePtr& item : *items) {
    auto label = item->as_category_label();
    if (!label) return std::unexpected(std::move(label.error()));
    values.insert(std::move(*label));
  }
  return values;
}

}  // namespace bq::model
