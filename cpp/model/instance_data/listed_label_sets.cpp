/*
 * Builds label sets from lists of texts and keeps them, so that equal lists in the same order
 * share one set. `of` adds a set when none matches, while `find` and `find_for` only look. All
 * three hold the one mutex, which `find_locked` expects to be held already. Kept sets are not
 * removed, so the plain pointers handed out stay valid while this object lives.
 */
#include "model/instance_data/listed_label_sets.h"

#include <optional>
#include <string_view>
#include <utility>

#include "model/instance_data/category_label_data.h"
#include "support/interrupt.h"

namespace bq::model {
namespace {

// Whether the set's labels are the texts `text_at` gives, in order (a different text is
// usually met at the first label).
template <class TextAt>
bool labels_are(const CategoryLabelValues& set, std::size_t count, TextAt&& text_at) {
  if (set.size() != count) return false;
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < count; ++i) {
    countdown.tick();
    const CategoryLabelValue& label = set.keys()[i];
    const auto text = text_at(i);
    // A position without a text, or an integer label, ends the comparison as a mismatch.
    if (!text || label.is_integer() || label.as_string() != *text) return false;
  }
  return true;
}

}  // namespace

SharedLabelValues listed_label_set(std::span<const support::Symbol> texts) {
  std::vector<CategoryLabelValue> labels;
  labels.reserve(texts.size());
  support::InterruptCountdown countdown;
  for (support::Symbol text : texts) {
    countdown.tick();
    labels.emplace_back().value.emplace<std::string>(text.text());
  }
  return category_label_values(std::move(labels));
}

SharedLabelValues ListedLabelSets::of(std::span<const support::Symbol> texts) const {
  const auto text_at = [&](std::size_t i) { return std::optional(texts[i].text()); };
  std::lock_guard lock(mutex_);
  for (const SharedLabelValues& set : sets_)
    if (labels_are(*set, texts.size(), text_at)) return set;
  // Still under the lock of the search, so two threads asking for the same texts cannot both add a
  // set.
  return sets_.emplace_back(listed_label_set(texts));
}

const CategoryLabelValues* ListedLabelSets::find(std::size_t count, const TextAt& text_at) const {
  std::lock_guard lock(mutex_);
  return find_locked(count, text_at);
}

const CategoryLabelValues* ListedLabelSets::find_for(const std::shared_ptr<const void>& list,
                                                     std::size_t count,
                                                     const TextAt& text_at) const {
  std::lock_guard lock(mutex_);
  // A remembered null is an answer too and is returned without comparing again.
  if (auto known = found_.find(list.get()); known != found_.end()) return known->second.second;
  const CategoryLabelValues* set = find_locked(count, text_at);
  // Keeping `list` alive keeps its address from being reused by another list, which would be given
  // this answer.
  found_.emplace(list.get(), std::pair(list, set));
  return set;
}

const CategoryLabelValues* ListedLabelSets::find_locked(std::size_t count,
                                                        const TextAt& text_at) const {
  for (const SharedLabelValues& set : sets_)
    if (labels_are(*set, count, text_at)) return set.get();
  return nullptr;
}

}  // namespace bq::model
