/*
 * Stores the subscripts of many instances as one flat array of 64-bit cells, arity_ cells to an
 * instance. A cell holds an integer itself, a label's position in the table kept for its place in
 * the subscript, or the index of an item stored in chunks. A parallel array of marks tells the
 * kinds apart and stays empty while all cells are integers. Parts built separately are joined by
 * append, which shifts their item indices past the items already held, while label positions stay
 * valid because the parts share one table.
 */
#include "compiler/namespace/constraint/compact_subscripts.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "support/internal_error.h"
#include "support/parallel_parts.h"

namespace bq::compiler {

// Starts the marks at the first cell that is no integer, marking the cells so far as integers.
// Callers must do this before adding their own cell: with two integers held, a label first yields
// two integer marks and then pushes its own, which keeps both arrays equally long.
void CompactSubscripts::mark_cells() {
  if (!item_cells_.empty()) return;
  item_cells_.reserve(cells_.capacity());
  item_cells_.assign(cells_.size(), kIntegerCell);
}

// The first label at place i fixes the table for that place. Tables are compared by pointer, and a
// label from another one is stored as an item, since its position would name a different text in
// the table kept.
void CompactSubscripts::add_label(std::size_t i, const std::shared_ptr<const LabelTexts>& labels,
                                  std::size_t position) {
  if (labels_.empty()) labels_.resize(arity_);
  PositionLabels& at = labels_[i];
  if (!at.texts) {
    at.texts = labels;
    at.components.assign(labels->size(), kNoComponent);
  } else if (at.texts != labels) {
    add_item(labels->item(position));
    return;
  }
  mark_cells();
  cells_.push_back(static_cast<std::int64_t>(position));
  item_cells_.push_back(kLabelCell);
  ++label_cells_;
  label_text_bytes_ += labels->text(position).size();
}

// Adds count instances whose label positions agree except at the last place, which counts up:
// first {2, 5} with count 3 gives (2, 5), (2, 6) and (2, 7). Needs an arity of at least 1.
void CompactSubscripts::add_label_run(std::span<const std::shared_ptr<const LabelTexts>> texts,
                                      std::span<const std::size_t> first, std::size_t count) {
  if (count == 0) return;
  if (labels_.empty()) labels_.resize(arity_);
  // Tested before anything is written, so the cell by cell road starts from an unchanged state.
  for (std::size_t i = 0; i < arity_; ++i)
    if (labels_[i].texts && labels_[i].texts != texts[i]) {
      // A label of another set than its position's: cell by cell, which keeps it as an item.
      for (std::size_t t = 0; t < count; ++t) {
        for (std::size_t j = 0; j < arity_; ++j)
          add_label(j, texts[j], first[j] + (j + 1 == arity_ ? t : 0));
        end_instance();
      }
      return;
    }
  std::size_t row_bytes = 0;  // the texts of the positions but the last, in every instance
  for (std::size_t i = 0; i < arity_; ++i) {
    PositionLabels& at = labels_[i];
    if (!at.texts) {
      at.texts = texts[i];
      at.components.assign(texts[i]->size(), kNoComponent);
    }
    if (i + 1 < arity_) row_bytes += texts[i]->text(first[i]).size();
  }
  // Must precede the resize of cells_: marking afterwards would cover the new cells too, as
  // integers, and the resize of the marks would add no label marks.
  mark_cells();
  const std::size_t begin = cells_.size();
  cells_.resize(begin + count * arity_);
  item_cells_.resize(cells_.size(), kLabelCell);
  std::int64_t* out = cells_.data() + begin;
  const LabelTexts& last = *texts[arity_ - 1];
  for (std::size_t t = 0; t < count; ++t, out += arity_) {
    for (std::size_t i = 0; i + 1 < arity_; ++i) out[i] = static_cast<std::int64_t>(first[i]);
    out[arity_ - 1] = static_cast<std::int64_t>(first[arity_ - 1] + t);
    label_text_bytes_ += row_bytes + last.text(first[arity_ - 1] + t).size();
  }
  label_cells_ += count * arity_;
  count_ += count;
}

void CompactSubscripts::add_item(SubscriptItem item) {
  if (item_components_.capacity() == 0) {
    // The first item: room for one per instance the cells have room for (a family over a
    // category label's labels has one each), in place of growing a copy at a time.
    const std::size_t instances = arity_ == 0 ? 0 : cells_.capacity() / arity_;
    mark_cells();
    item_components_.reserve(instances);
    support::advise_huge_pages(item_components_.data(),
                               item_components_.capacity() * sizeof(std::int64_t));
  }
  if (item_chunks_.empty()) {
    std::vector<SubscriptItem>& first = item_chunks_.emplace_back();
    item_starts_.push_back(0);
    first.reserve(arity_ == 0 ? 0 : cells_.capacity() / arity_);
    support::advise_huge_pages(first.data(), first.capacity() * sizeof(SubscriptItem));
  }
  mark_cells();
  // The count before the push is the index the item gets below.
  cells_.push_back(static_cast<std::int64_t>(item_count()));
  item_cells_.push_back(kItemCell);
  if (const auto* text = std::get_if<SubscriptItem::String>(&item.value)) {
    ++text_items_;
    text_bytes_ += text->text.size();
  }
  item_chunks_.back().push_back(std::move(item));
  item_components_.push_back(0);
}

// Moves whole chunks, so no item is copied one by one. Each start is the item count before its
// chunk: with 3 items held, chunks of 2 and 4 start at 3 and 5. Empty chunks are skipped, as they
// would share a start with the next.
void CompactSubscripts::take_items(CompactSubscripts& part) {
  text_items_ += part.text_items_;
  text_bytes_ += part.text_bytes_;
  part.text_items_ = 0;
  part.text_bytes_ = 0;
  for (std::size_t c = 0; c < part.item_chunks_.size(); ++c) {
    if (part.item_chunks_[c].empty()) continue;
    const std::size_t start = item_count();
    item_chunks_.push_back(std::move(part.item_chunks_[c]));
    item_starts_.push_back(start);
  }
  part.item_chunks_.clear();
  part.item_starts_.clear();
}

// Label cells are copied unchanged by append, so both sides must use the same table at a place;
// otherwise a position would name another text.
void CompactSubscripts::take_labels(CompactSubscripts& part) {
  label_cells_ += part.label_cells_;
  label_text_bytes_ += part.label_text_bytes_;
  if (part.labels_.empty()) return;
  if (labels_.empty()) labels_.resize(arity_);
  for (std::size_t i = 0; i < arity_; ++i) {
    if (!part.labels_[i].texts) continue;
    if (!labels_[i].texts) {
      labels_[i] = std::move(part.labels_[i]);
      continue;
    }
    // The parts' builders take a set's texts from one table: one set, one texts.
    support::check_invariant(labels_[i].texts == part.labels_[i].texts,
                             "the parts of a family name other label sets at one position");
  }
  part.labels_.clear();
}

// The last place counts up as in add_label_run: first {4, 7} with count 3 gives (4, 7), (4, 8) and
// (4, 9).
void CompactSubscripts::add_integer_run(std::span<const std::int64_t> first, std::size_t count) {
  if (count == 0) return;
  const std::size_t at = cells_.size();
  cells_.resize(at + count * arity_);
  std::int64_t* out = cells_.data() + at;
  for (std::size_t t = 0; t < count; ++t, out += arity_) {
    std::copy(first.begin(), first.end(), out);
    out[arity_ - 1] += static_cast<std::int64_t>(t);
  }
  // Without marks everything is an integer already, so none are started here.
  if (!item_cells_.empty()) item_cells_.resize(cells_.size(), 0);
  count_ += count;
}

namespace {
// From this many cells the parts' cells are copied at once.
constexpr std::size_t kCellsCopiedAtOnce = std::size_t{1} << 16;
}  // namespace

void CompactSubscripts::append(std::span<CompactSubscripts* const> parts) {
  // Running offsets of each part's cells and items: with 10 cells held, parts of 6 and 8 cells
  // give 10, 16 and 24.
  std::vector<std::size_t> at(parts.size() + 1, cells_.size());
  std::vector<std::size_t> items_at(parts.size() + 1, item_count());
  bool integers_only = item_cells_.empty();
  for (std::size_t p = 0; p < parts.size(); ++p) {
    at[p + 1] = at[p] + parts[p]->cells_.size();
    items_at[p + 1] = items_at[p] + parts[p]->item_count();
    integers_only = integers_only && parts[p]->item_cells_.empty();
  }
  const std::size_t copied = at.back() - at.front();
  // A single part, or fewer than 65536 cells in all, is appended one part after another.
  if (parts.size() < 2 || copied < kCellsCopiedAtOnce) {
    for (CompactSubscripts* part : parts) append(std::move(*part));
    return;
  }
  // All arrays get their final size before the parallel copy, so no worker causes a reallocation
  // and each writes a range of its own.
  cells_.resize(at.back());
  if (!integers_only) {
    if (item_cells_.empty()) item_cells_.assign(at.front(), 0);
    item_cells_.resize(at.back(), 0);
    item_components_.resize(items_at.back());
  }
  // Each part's cells at their place, its items' cells moved up past the items before it.
  support::run_items(parts.size(), support::parallel_parts(copied, kCellsCopiedAtOnce),
                     [&](std::size_t p, std::size_t /*worker*/) {
                       const CompactSubscripts& part = *parts[p];
                       const auto cells_at = cells_.begin() + static_cast<std::ptrdiff_t>(at[p]);
                       std::copy(part.cells_.begin(), part.cells_.end(), cells_at);
                       if (integers_only || part.item_cells_.empty()) return;
                       std::copy(part.item_cells_.begin(), part.item_cells_.end(),
                                 item_cells_.begin() + static_cast<std::ptrdiff_t>(at[p]));
                       std::copy(
                           part.item_components_.begin(), part.item_components_.end(),
                           item_components_.begin() + static_cast<std::ptrdiff_t>(items_at[p]));
                       // An item cell 2 in a part with 5 items before it becomes 7; integer and
                       // label cells keep their values.
                       const auto moved = static_cast<std::int64_t>(items_at[p]);
                       for (std::size_t c = 0; c < part.item_cells_.size(); ++c)
                         if (part.item_cells_[c] == kItemCell)
                           cells_at[static_cast<std::ptrdiff_t>(c)] += moved;
                     });
  // Done in the order of the parts, so that the chunks' starts agree with the offsets in items_at
  // already added to the cells.
  for (CompactSubscripts* part : parts) {
    take_items(*part);
    take_labels(*part);
    count_ += part->count_;
  }
}

void CompactSubscripts::append(CompactSubscripts&& part) {
  const std::size_t at = cells_.size();
  // Read before take_items, which raises the count.
  const std::size_t items_before = item_count();
  cells_.insert(cells_.end(), part.cells_.begin(), part.cells_.end());
  if (!part.item_cells_.empty() || !item_cells_.empty()) {
    if (item_cells_.empty()) item_cells_.assign(at, 0);
    if (part.item_cells_.empty()) {
      item_cells_.resize(cells_.size(), 0);
    } else {
      item_cells_.insert(item_cells_.end(), part.item_cells_.begin(), part.item_cells_.end());
      for (std::size_t c = 0; c < part.item_cells_.size(); ++c)  // the part's items move up
        if (part.item_cells_[c] == kItemCell)
          cells_[at + c] += static_cast<std::int64_t>(items_before);
    }
  }
  take_items(part);
  take_labels(part);
  // Appended in the same order as the chunks, so an item's index also finds its component.
  item_components_.insert(item_components_.end(), part.item_components_.begin(),
                          part.item_components_.end());
  count_ += part.count_;
}

ConstraintSubscript CompactSubscripts::subscript(std::size_t k) const {
  ConstraintSubscript out;
  out.reserve(arity_);
  for (std::size_t i = 0; i < arity_; ++i)
    out.push_back(is_integer(k, i) ? SubscriptItem::integer(integer(k, i)) : item_value(k, i));
  return out;
}

// Compares place by place without building the whole subscript, and stops at the first difference.
// Labels are compared as the items they stand for.
bool CompactSubscripts::equals(std::size_t k, const ConstraintSubscript& subscript) const {
  if (subscript.size() != arity_) return false;
  for (std::size_t i = 0; i < arity_; ++i) {
    const bool same = is_integer(k, i) ? subscript[i] == SubscriptItem::integer(integer(k, i))
                                       : subscript[i] == item_value(k, i);
    if (!same) return false;
  }
  return true;
}

}  // namespace bq::compiler
