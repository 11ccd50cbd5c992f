// The JSON texts of a category label's labels, made once per label set and shared by whatever
// names instances by those labels: a constraint family over the labels (its subscripts kept as
// positions in the set) and a variable keyed by them (its "subscripts" parameter). A label's
// text is the same in both places, so a million instances copy a prepared text instead of
// escaping their label again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "model/instance_data/category_label_values.h"
#include "model/instance_data/resolved_dtype.h"

namespace bq::compiler {

class LabelTexts {
 public:
  explicit LabelTexts(model::SharedLabelValues labels);

  std::size_t size() const { return starts_.size() - 1; }
  // The JSON text of the label at `position` (an integer's digits, a text quoted and escaped).
  std::string_view text(std::size_t position) const {
    return std::string_view(texts_).substr(starts_[position],
                                           starts_[position + 1] - starts_[position]);
  }
  // The label as a constraint's subscript item.
  SubscriptItem item(std::size_t position) const;

  // Every text one after the other, text i at [starts()[i], starts()[i + 1]), followed by
  // kPadding bytes more: a writer may copy kPadding bytes from any text's start.
  const char* data() const { return texts_.data(); }
  std::span<const std::size_t> starts() const { return starts_; }
  static constexpr std::size_t kPadding = 32;
  // The longest text's bytes.
  std::size_t longest() const { return longest_; }

 private:
  model::SharedLabelValues labels_;
  std::string texts_;
  std::vector<std::size_t> starts_;  // text i is [starts_[i], starts_[i + 1])
  std::size_t longest_ = 0;
};

// The label texts of every category label of a compiled instance, each made at its first use
// (on whichever thread asks first) and kept for the instance's life.
class LabelTextTable {
 public:
  explicit LabelTextTable(const model::CategoryLabelTable& labels);

  // The texts of the label set, when it is one of the instance's category labels.
  std::shared_ptr<const LabelTexts> find(const model::CategoryLabelValues* labels) const;
  // The same only when they were made already (by an earlier find).
  std::shared_ptr<const LabelTexts> find_made(const model::CategoryLabelValues* labels) const;

 private:
  struct Entry {
    model::SharedLabelValues labels;
    mutable std::mutex mutex;
    mutable std::shared_ptr<const LabelTexts> texts;  // made by the first find
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace bq::compiler
