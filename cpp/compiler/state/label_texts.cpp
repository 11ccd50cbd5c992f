#include "compiler/state/label_texts.h"

#include "containers/json_text.h"

namespace bq::compiler {

LabelTexts::LabelTexts(const model::CategoryLabelValues& labels) {
  items_.reserve(labels.size());
  starts_.reserve(labels.size() + 1);
  starts_.push_back(0);
  for (const model::CategoryLabelValue& label : labels.keys()) {
    if (label.is_integer()) {
      containers::write_json_integer(texts_, label.as_integer());
      items_.push_back(SubscriptItem::integer(label.as_integer()));
    } else {
      containers::json_escape_str(texts_, label.as_string());
      items_.push_back(SubscriptItem::string(std::string(label.as_string())));
    }
    starts_.push_back(texts_.size());
  }
}

LabelTextTable::LabelTextTable(const model::CategoryLabelTable& labels) {
  for (const auto& [name, values] : labels) {
    auto entry = std::make_unique<Entry>();
    entry->labels = values;
    entries_.push_back(std::move(entry));
  }
}

std::shared_ptr<const LabelTexts> LabelTextTable::find(
    const model::CategoryLabelValues* labels) const {
  for (const std::unique_ptr<Entry>& entry : entries_) {
    if (entry->labels.get() != labels) continue;
    std::call_once(entry->made,
                   [&] { entry->texts = std::make_shared<const LabelTexts>(*entry->labels); });
    return entry->texts;
  }
  return nullptr;
}

}  // namespace bq::compiler
