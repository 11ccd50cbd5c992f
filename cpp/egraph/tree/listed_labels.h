// Labels written in a model as a long Python list (a kept `TextList`), taken by a detection run
// as a category label of their own: the list converts as the labels of a category whose name
// no model can write, and the literal type of its texts as that category's label type, so that
// the engine holds one small term in place of a million literals. The run that uses it reads
// the records back with the list in place of the category
// (`restore_listed_labels` in constraint_detection/listed_labels_road.h), and gives up whenever the
// table was in doubt: another long list, or the same texts in another order, met beside the listed
// ones.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/interner.h"

namespace bq::egraph {

class ListedLabels {
 public:
  // The name the labels take as a category: no identifier of a model has its first character.
  static constexpr const char* kStandIn = "#listed-labels";

  explicit ListedLabels(std::vector<support::Symbol> texts)
      : texts_(std::make_shared<const std::vector<support::Symbol>>(std::move(texts))) {}

  const std::vector<support::Symbol>& texts() const { return *texts_; }
  const std::shared_ptr<const std::vector<support::Symbol>>& shared_texts() const { return texts_; }

  // Whether a list written with `texts` is the listed one (same texts in the same order);
  // any other is noted as a doubt.
  bool is_listed_list(std::span<const support::Symbol> texts);
  // Whether a literal type of `names` (in the order its type keeps them) is the listed labels'
  // type: the labels in their order, or last to first as a list's type joins them. Any other
  // literal type (a label written alone, a short list) is noted as a doubt: the engine would
  // compare it with a category it knows nothing of.
  bool is_listed_type(std::span<const support::Symbol> names);

  // Whether something was met that the stand-in may not be equivalent for.
  bool in_doubt() const { return doubt_; }

 private:
  std::shared_ptr<const std::vector<support::Symbol>> texts_;
  bool doubt_ = false;
};

}  // namespace bq::egraph
