#include "compiler/namespace/constraint/compact_subscripts.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "support/parallel_parts.h"

namespace bq::compiler {

void CompactSubscripts::add_item(SubscriptItem item) {
  if (item_cells_.empty()) {
    // The first item: room for one per instance the cells have room for (a family over a
    // category label's labels has one each), in place of growing a copy at a time.
    const std::size_t instances = arity_ == 0 ? 0 : cells_.capacity() / arity_;
    item_cells_.reserve(cells_.capacity());
    item_cells_.assign(cells_.size(), 0);
    items_.reserve(instances);
    item_components_.reserve(instances);
    support::advise_huge_pages(items_.data(), items_.capacity() * sizeof(SubscriptItem));
    support::advise_huge_pages(item_components_.data(),
                               item_components_.capacity() * sizeof(std::int64_t));
  }
  cells_.push_back(static_cast<std::int64_t>(items_.size()));
  item_cells_.push_back(1);
  items_.push_back(std::move(item));
  item_components_.push_back(0);
}

void CompactSubscripts::add_integer_run(std::span<const std::int64_t> first, std::size_t count) {
  if (count == 0) return;
  const std::size_t at = cells_.size();
  cells_.resize(at + count * arity_);
  std::int64_t* out = cells_.data() + at;
  for (std::size_t t = 0; t < count; ++t, out += arity_) {
    std::copy(first.begin(), first.end(), out);
    out[arity_ - 1] += static_cast<std::int64_t>(t);
  }
  if (!item_cells_.empty()) item_cells_.resize(cells_.size(), 0);
  count_ += count;
}

namespace {
// From this many cells the parts' cells are copied at once.
constexpr std::size_t kCellsCopiedAtOnce = std::size_t{1} << 16;
}  // namespace

void CompactSubscripts::append(std::span<CompactSubscripts* const> parts) {
  std::vector<std::size_t> at(parts.size() + 1, cells_.size());
  bool integers_only = item_cells_.empty();
  for (std::size_t p = 0; p < parts.size(); ++p) {
    at[p + 1] = at[p] + parts[p]->cells_.size();
    integers_only = integers_only && parts[p]->item_cells_.empty();
  }
  const std::size_t copied = at.back() - at.front();
  if (!integers_only || parts.size() < 2 || copied < kCellsCopiedAtOnce) {
    for (CompactSubscripts* part : parts) append(std::move(*part));
    return;
  }
  cells_.resize(at.back());
  support::run_items(parts.size(), support::parallel_parts(copied, kCellsCopiedAtOnce),
                     [&](std::size_t p, std::size_t /*worker*/) {
                       std::copy(parts[p]->cells_.begin(), parts[p]->cells_.end(),
                                 cells_.begin() + static_cast<std::ptrdiff_t>(at[p]));
                     });
  for (CompactSubscripts* part : parts) count_ += part->count_;
}

void CompactSubscripts::append(CompactSubscripts&& part) {
  const std::size_t at = cells_.size();
  const std::size_t items_before = items_.size();
  cells_.insert(cells_.end(), part.cells_.begin(), part.cells_.end());
  if (!part.item_cells_.empty() || !item_cells_.empty()) {
    if (item_cells_.empty()) item_cells_.assign(at, 0);
    if (part.item_cells_.empty()) {
      item_cells_.resize(cells_.size(), 0);
    } else {
      item_cells_.insert(item_cells_.end(), part.item_cells_.begin(), part.item_cells_.end());
      for (std::size_t c = 0; c < part.item_cells_.size(); ++c)  // the part's items move up
        if (part.item_cells_[c] != 0) cells_[at + c] += static_cast<std::int64_t>(items_before);
    }
  }
  items_.insert(items_.end(), std::make_move_iterator(part.items_.begin()),
                std::make_move_iterator(part.items_.end()));
  item_components_.insert(item_components_.end(), part.item_components_.begin(),
                          part.item_components_.end());
  count_ += part.count_;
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
