// The label sets of texts listed in the model (`dict_keys=[...]`, a family's or a sum's domain
// written as a Python list), one per list of texts in its order, kept by a compiler for all its
// compilations: a variable and a placeholder keyed by the texts and a family or a sum over them
// share one set, so that each meets the others' entries by the label's position, as over a
// category label.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/instance_data/category_label_values.h"
#include "support/interner.h"

namespace bq::model {

// A new set of `texts` (distinct) in their order, kept by nobody else.
SharedLabelValues listed_label_set(std::span<const support::Symbol> texts);

class ListedLabelSets {
 public:
  // The text at a position; nothing when the element there is no text.
  using TextAt = std::function<std::optional<std::string_view>(std::size_t)>;

  // The set of `texts` (distinct) in their order: the one kept for the same texts, else a new
  // one, kept.
  SharedLabelValues of(std::span<const support::Symbol> texts) const;
  // The set kept for `count` texts equal, in order, to `text_at(0)`, ..., `text_at(count - 1)`
  // (nothing when one is no text); nothing when no set is kept for them.
  const CategoryLabelValues* find(std::size_t count, const TextAt& text_at) const;
  // The same for the texts of a list that `list` holds (kept alive here), the answer
  // remembered: a sum over the list, evaluated once per instance of a family, compares the
  // texts once. (A set kept after the answer was nothing is not found for the list then: the
  // sets are all kept before a compile evaluates anything over them.)
  const CategoryLabelValues* find_for(const std::shared_ptr<const void>& list, std::size_t count,
                                      const TextAt& text_at) const;

 private:
  const CategoryLabelValues* find_locked(std::size_t count, const TextAt& text_at) const;

  mutable std::mutex mutex_;
  mutable std::vector<SharedLabelValues> sets_;
  mutable std::unordered_map<const void*,
                             std::pair<std::shared_ptr<const void>, const CategoryLabelValues*>>
      found_;
};

}  // namespace bq::model
