/*
 * Writes the JSON texts of a label set into one string, with a list of offsets that cuts it into
 * labels. The constructor lets each part write its own text with local offsets, then joins the
 * parts in order and shifts the offsets. The table builds a set's texts under that entry's own
 * lock, so different sets do not wait for each other.
 */
#include "compiler/state/label_texts.h"

#include <algorithm>

#include "containers/json_text.h"
#include "support/parallel_parts.h"

namespace bq::compiler {

namespace {

// Below this many labels a part of the texts is not worth a thread.
constexpr std::size_t kLabelsPerPart = std::size_t{1} << 16;

void append_label_json(std::string& out, const model::CategoryLabelValue& label) {
  if (label.is_integer())
    containers::write_json_integer(out, label.as_integer());
  else
    containers::json_escape_str(out, label.as_string());
}

}  // namespace

LabelTexts::LabelTexts(model::SharedLabelValues labels) : labels_(std::move(labels)) {
  const std::vector<model::CategoryLabelValue>& keys = labels_->keys();
  const std::size_t count = keys.size();
  // One start more than there are labels: the last text has an end like the others, and an empty
  // set has size 0.
  starts_.resize(count + 1, 0);
  // A large set's texts are made in parts at once, each into its own text, then joined.
  const std::size_t parts =
      std::max<std::size_t>(1, support::parallel_parts(count, kLabelsPerPart));
  std::vector<std::string> texts(parts);
  support::run_parts(parts, [&](std::size_t part) {
    const std::size_t begin = support::part_begin(count, parts, part);
    const std::size_t end = support::part_begin(count, parts, part + 1);
    std::string& text = texts[part];
    for (std::size_t n = begin; n < end; ++n) {
      append_label_json(text, keys[n]);
      starts_[n + 1] = text.size();  // within the part, moved up below
    }
  });
  std::size_t total = 0;
  for (const std::string& text : texts) total += text.size();
  texts_.reserve(total + kPadding);
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t base = texts_.size();
    const std::size_t begin = support::part_begin(count, parts, part);
    const std::size_t end = support::part_begin(count, parts, part + 1);
    for (std::size_t n = begin; n < end; ++n) {
      // If part 0 writes "a" and 12, its local ends are 3 and 5; part 1 writes 7 with local end 1,
      // and base 5 moves it to 6. Going upwards, starts_[n] is already shifted when the length is
      // taken.
      starts_[n + 1] += base;
      longest_ = std::max(longest_, starts_[n + 1] - starts_[n]);
    }
    texts_ += texts[part];
  }
  texts_.append(kPadding, '\0');
}

SubscriptItem LabelTexts::item(std::size_t position) const {
  const model::CategoryLabelValue& label = (*labels_)[position];
  return label.is_integer() ? SubscriptItem::integer(label.as_integer())
                            : SubscriptItem::string(std::string(label.as_string()));
}

LabelTextTable::LabelTextTable(const model::CategoryLabelTable& labels) {
  for (const auto& [name, values] : labels) {
    // A mutex can be neither copied nor moved, so entries are held by pointer to let the vector
    // grow.
    auto entry = std::make_unique<Entry>();
    entry->labels = values;
    entries_.push_back(std::move(entry));
  }
}

std::shared_ptr<const LabelTexts> LabelTextTable::find(
    const model::CategoryLabelValues* labels) const {
  for (const std::unique_ptr<Entry>& entry : entries_) {
    // Sets are matched by address, not content: an equal set stored elsewhere is not found.
    if (entry->labels.get() != labels) continue;
    const std::lock_guard lock(entry->mutex);
    // Made while the lock is held, so a second thread asking for the same set waits and receives
    // the same texts.
    if (!entry->texts) entry->texts = std::make_shared<const LabelTexts>(entry->labels);
    return entry->texts;
  }
  return nullptr;
}

std::shared_ptr<const LabelTexts> LabelTextTable::find_made(
    const model::CategoryLabelValues* labels) const {
  for (const std::unique_ptr<Entry>& entry : entries_) {
    if (entry->labels.get() != labels) continue;
    const std::lock_guard lock(entry->mutex);
    // Null here means not made yet, which a caller cannot tell from an unknown set.
    return entry->texts;
  }
  return nullptr;
}

}  // namespace bq::compiler
