/*
 * Walks the added expressions in turn, opening each one's variable walk only when next() reaches
 * it, so parts without free variables are passed over.
 */
#include "model/part_identifiers.h"

namespace bq::model {

PartIdentifiers& PartIdentifiers::add(const typing::Expr* part) {
  if (part != nullptr) parts_.push_back(part);
  return *this;
}

std::optional<support::Symbol> PartIdentifiers::next() {
  for (;;) {
    if (current_) {
      if (const auto* var = current_->next()) return var->name;
      current_.reset();
    }
    if (next_part_ == parts_.size()) return std::nullopt;
    current_.emplace(*parts_[next_part_++], ast::SharedCells::Once);
  }
}

}  // namespace bq::model
