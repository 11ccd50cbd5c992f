// The subscripts of one registration's instances in a few flat arrays: an integer item is kept
// as its value, any other item as an entry of a list of items. A family of a million instances
// over integer domains keeps one number per subscript position instead of a vector of
// variants per instance, and the namespace reads them back as subscripts only when a lookup
// needs them. A label of a category label (an element of a product of labels) is kept as its
// position in the label set, whose prepared texts (compiler/state/label_texts.h) the encoder
// copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "compiler/state/label_texts.h"
#include "containers/byte_hasher.h"
#include "support/grown_unwritten.h"
#include "support/huge_pages.h"
#include "support/reserve_count.h"

namespace bq::compiler {

class CompactSubscripts {
 public:
  explicit CompactSubscripts(std::size_t arity) : arity_(arity) {}

  std::size_t arity() const { return arity_; }
  std::size_t size() const { return count_; }
  // Room for a count of instances a model can make as large as it likes (a lazy array's):
  // beyond what memory holds, std::bad_alloc.
  void reserve(std::size_t instances) {
    support::reserve_count(cells_, arity_ != 0 && instances > cells_.max_size() / arity_
                                       ? UINT64_MAX
                                       : instances * arity_);
    support::advise_huge_pages(cells_.data() + cells_.size(),
                               (cells_.capacity() - cells_.size()) * sizeof(std::int64_t));
  }

  // An instance's items, one cell at a time, in position order; `end_instance` closes it.
  void add_integer(std::int64_t value) {
    cells_.push_back(value);
    if (!item_cells_.empty()) item_cells_.push_back(0);
  }
  void add_item(SubscriptItem item);
  // The label at `position` of the label set whose texts are `labels`, at position `i` of the
  // instance. Every label cell of a position names the same set; a label of another set than
  // the position's is kept as an item.
  void add_label(std::size_t i, const std::shared_ptr<const LabelTexts>& labels,
                 std::size_t position);
  void end_instance() { ++count_; }
  // `count` instances of labels only, the labels at positions `first` (one for each position
  // of the instance, of the set whose texts are texts[i]) and the next ones along the last
  // position: as add_label for each cell and end_instance for each instance.
  void add_label_run(std::span<const std::shared_ptr<const LabelTexts>> texts,
                     std::span<const std::size_t> first, std::size_t count);
  // `count` instances of integers only, of `first` with its last integer one more each time
  // (the elements along a grid's last factor); `first` has the arity's length.
  void add_integer_run(std::span<const std::int64_t> first, std::size_t count);
  // The instances of `part` (of the same arity) after these, its items moved.
  void append(CompactSubscripts&& part);
  // The instances of each part in turn, as appending them one by one; the cells of many parts
  // are copied at once on several threads, and their items taken in as they are.
  void append(std::span<CompactSubscripts* const> parts);

  // Whether no two instances share a subscript, as the way they were made guarantees (the
  // elements of a range or a product of ranges); false says nothing.
  bool known_distinct() const { return known_distinct_; }
  void set_known_distinct(bool distinct) { known_distinct_ = distinct; }

  // Cell i of instance k.
  bool is_integer(std::size_t k, std::size_t i) const {
    return item_cells_.empty() || item_cells_[k * arity_ + i] == kIntegerCell;
  }
  bool is_label(std::size_t k, std::size_t i) const {
    return !item_cells_.empty() && item_cells_[k * arity_ + i] == kLabelCell;
  }
  std::int64_t integer(std::size_t k, std::size_t i) const { return cells_[k * arity_ + i]; }
  // Every instance's cells one after the other (the integers, while item_count() is 0).
  std::span<const std::int64_t> cells() const { return cells_; }
  // The item of an item cell.
  const SubscriptItem& item(std::size_t k, std::size_t i) const {
    return item_at(static_cast<std::size_t>(cells_[k * arity_ + i]));
  }
  // The item of any cell that is no integer (a label's made from its set).
  SubscriptItem item_value(std::size_t k, std::size_t i) const {
    const auto cell = static_cast<std::size_t>(cells_[k * arity_ + i]);
    return is_label(k, i) ? labels_[i].texts->item(cell) : item_at(cell);
  }
  // The prepared JSON text of a label cell.
  std::string_view label_text(std::size_t k, std::size_t i) const {
    return labels_[i].texts->text(static_cast<std::size_t>(cells_[k * arity_ + i]));
  }
  // The component of the OMMX subscript: the integer, or the component its item (or label)
  // received.
  std::int64_t component(std::size_t k, std::size_t i) const {
    const std::int64_t cell = cells_[k * arity_ + i];
    if (is_integer(k, i)) return cell;
    if (is_label(k, i)) return labels_[i].components[static_cast<std::size_t>(cell)];
    return item_components_[static_cast<std::size_t>(cell)];
  }
  // The component of a cell that is no integer, for the registration to set; every cell of
  // one label takes the one given last.
  void set_component(std::size_t k, std::size_t i, std::int64_t component) {
    const auto cell = static_cast<std::size_t>(cells_[k * arity_ + i]);
    if (is_label(k, i))
      labels_[i].components[cell] = component;
    else
      item_components_[cell] = component;
  }
  // Whether the label of a label cell has received its component.
  bool label_component_set(std::size_t k, std::size_t i) const {
    return labels_[i].components[static_cast<std::size_t>(cells_[k * arity_ + i])] != kNoComponent;
  }
  // Whether some cell holds no integer (an item or a label).
  bool has_non_integers() const {
    return !item_cells_.empty() && (item_count() > 0 || label_cells_ > 0);
  }
  // The label set of position i's label cells, and each of its labels' component; none at a
  // position without label cells.
  const LabelTexts* position_labels(std::size_t i) const {
    return labels_.empty() ? nullptr : labels_[i].texts.get();
  }
  std::span<const std::int64_t> label_components(std::size_t i) const {
    return labels_[i].components;
  }
  // Whether every cell is an integer or a label, each instance holding a label at every
  // position that has a label set.
  bool labels_only() const {
    if (item_count() > 0) return false;
    std::size_t positions = 0;
    for (const PositionLabels& at : labels_) positions += at.texts ? 1 : 0;
    return label_cells_ == count_ * positions;
  }
  // The label cells and their texts' bytes (quotes and escapes included).
  std::size_t label_cell_count() const { return label_cells_; }
  std::size_t label_text_bytes() const { return label_text_bytes_; }

  // The items in the order they were added, with their components (set by the registration).
  std::size_t item_count() const {
    return item_chunks_.empty() ? 0 : item_starts_.back() + item_chunks_.back().size();
  }
  const SubscriptItem& item_at(std::size_t n) const {
    // A few chunks (one for each part taken in): the one whose start is the last not after n.
    const std::size_t c = item_chunks_.size() == 1
                              ? 0
                              : static_cast<std::size_t>(
                                    std::upper_bound(item_starts_.begin(), item_starts_.end(), n) -
                                    item_starts_.begin()) -
                                    1;
    return item_chunks_[c][n - item_starts_[c]];
  }
  // How many items are texts, and their bytes: counted as items are added, so that a
  // registration of a million labels and the encoder's estimate need not read them again.
  std::size_t text_item_count() const { return text_items_; }
  std::size_t text_item_bytes() const { return text_bytes_; }
  // `each(item)` for every item in order.
  template <class Each>
  void for_each_item(Each&& each) const {
    for (const std::vector<SubscriptItem>& chunk : item_chunks_)
      for (const SubscriptItem& item : chunk) each(item);
  }
  void set_item_component(std::size_t n, std::int64_t component) {
    item_components_[n] = component;
  }
  // Cell i of instance k holds item `item_index(k, i)` (when it is an item).
  std::size_t item_index(std::size_t k, std::size_t i) const {
    return static_cast<std::size_t>(cells_[k * arity_ + i]);
  }

  ConstraintSubscript subscript(std::size_t k) const;
  // Whether instance k's subscript is `subscript`, by the subscripts' equality.
  bool equals(std::size_t k, const ConstraintSubscript& subscript) const;

 private:
  static constexpr std::uint8_t kIntegerCell = 0;
  static constexpr std::uint8_t kItemCell = 1;
  static constexpr std::uint8_t kLabelCell = 2;
  static constexpr std::int64_t kNoComponent = -1;  // no label's rank is negative

  // The label set of a position's label cells: its texts, and each label's component.
  struct PositionLabels {
    std::shared_ptr<const LabelTexts> texts;
    std::vector<std::int64_t> components;
  };

  // The part's items as chunks after these, the part left with none.
  void take_items(CompactSubscripts& part);
  // The part's label sets where these have none; its label cells keep their positions.
  void take_labels(CompactSubscripts& part);
  // Every cell marked as an integer or not, from the first that is not on.
  void mark_cells();

  std::size_t arity_;
  std::size_t count_ = 0;
  bool known_distinct_ = false;
  // An integer, or the index of an item; grown without writing its room, which parts' cells
  // are copied into at once.
  std::vector<std::int64_t, support::GrownUnwritten<std::int64_t>> cells_;
  // Empty while every cell is an integer; else each cell's kind (kIntegerCell, ...).
  std::vector<std::uint8_t> item_cells_;
  // The items in the order they were added, in chunks: a part's items are taken in as their
  // own chunk rather than moved one by one. Chunk c's first item is item item_starts_[c].
  std::vector<std::vector<SubscriptItem>> item_chunks_;
  std::vector<std::size_t> item_starts_;
  std::vector<std::int64_t, support::GrownUnwritten<std::int64_t>> item_components_;
  std::size_t text_items_ = 0;
  std::size_t text_bytes_ = 0;
  std::vector<PositionLabels> labels_;  // by position; empty until the first label cell
  std::size_t label_cells_ = 0;
  std::size_t label_text_bytes_ = 0;
};

}  // namespace bq::compiler
