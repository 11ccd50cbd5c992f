#include "compiler/namespace/constraint/compact_subscripts.h"

#include <utility>

namespace bq::compiler {

void CompactSubscripts::add_item(SubscriptItem item) {
  if (item_cells_.empty()) item_cells_.assign(cells_.size(), 0);
  cells_.push_back(static_cast<std::int64_t>(items_.size()));
  item_cells_.push_back(1);
  items_.push_back(std::move(item));
  item_components_.push_back(0);
}

ConstraintSubscript CompactSubscripts::subscript(std::size_t k) const {
  ConstraintSubscript out;
  out.reserve(arity_);
  for (std::size_t i = 0; i < arity_; ++i)
    out.push_back(is_integer(k, i) ? SubscriptItem::integer(integer(k, i)) : item(k, i));
  return out;
}

bool CompactSubscripts::equals(std::size_t k, const ConstraintSubscript& subscript) const {
  if (subscript.size() != arity_) return false;
  for (std::size_t i = 0; i < arity_; ++i) {
    const bool same = is_integer(k, i) ? subscript[i] == SubscriptItem::integer(integer(k, i))
                                       : subscript[i] == item(k, i);
    if (!same) return false;
  }
  return true;
}

}  // namespace bq::compiler
