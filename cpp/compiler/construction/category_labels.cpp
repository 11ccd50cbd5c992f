#include "compiler/construction/category_labels.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;

values::EvalResult<model::SharedLabelValues> read_labels(model::ValueSource& source) {
  auto sequence = source.as_sequence();
  if (!sequence) return std::unexpected(values::conversion_error(std::move(sequence.error())));
  std::vector<model::CategoryLabelValue> labels;
  labels.reserve(sequence->size());
  for (model::SourcePtr& element : *sequence) {
    auto label = element->as_category_label();
    if (!label) return std::unexpected(values::conversion_error(std::move(label.error())));
    labels.push_back(std::move(*label));
  }
  return category_label_values(std::move(labels));
}

}  // namespace

model::SharedLabelValues category_label_values(std::vector<model::CategoryLabelValue> labels) {
  auto set = std::make_shared<model::CategoryLabelValues>();
  set->reserve(labels.size());
  for (model::CategoryLabelValue& label : labels) set->insert(std::move(label));
  return set;
}

std::optional<values::EvalError> collect_category_label_values(
    const support::OrderedMap<support::Symbol, model::CategoryLabel>& declared, InstanceData& data,
    model::CategoryLabelTable& result) {
  for (const auto& [name, label] : declared) {
    auto entry = data.find(name);
    if (entry == data.end())
      return values::eval_error(CE{CE::MissingCategoryLabel{std::string(name.text())}});
    model::SourcePtr source = std::move(entry->second.source);
    data.erase(entry);
    auto labels = read_labels(*source);
    if (!labels) return std::move(labels.error());
    result.insert(name, std::move(*labels));
  }
  return std::nullopt;
}

}  // namespace bq::compiler
