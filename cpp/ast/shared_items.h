// An append-only list of immutable items that its copies share: the templates of compact sums'
// records, the additions and wraps of compact trees' steps.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ast/cell_pool.h"

namespace bq::ast {

// An item never moves (a reference to one outlives later appends), a copy of the list copies a
// pointer per item, and an empty list holds no allocation: a compact tree of a few terms, made
// by the ten thousand from the pairs of a long list, holds three such lists of an item or two.
// Past its first few items a list takes room for several at once, each item's pointer sharing
// the room: a sum scaled by a new factor at every level adds a wrap or a template a level, one
// allocation each otherwise, and as many given back with the sum.
template <class T>
class SharedItems {
 public:
  SharedItems() = default;
  // A copy shares the items, not the room the list fills next: only this list appends there.
  SharedItems(const SharedItems& other) : items_(other.items_) {}
  SharedItems& operator=(const SharedItems& other) {
    items_ = other.items_;
    room_.reset();
    return *this;
  }
  SharedItems(SharedItems&&) noexcept = default;
  SharedItems& operator=(SharedItems&&) noexcept = default;
  ~SharedItems() = default;

  std::size_t size() const { return items_.size(); }
  const T& operator[](std::size_t k) const { return *items_[k]; }
  void push_back(const T& item) { add(item); }
  void push_back(T&& item) { add(std::move(item)); }

 private:
  // Items allocated one by one, then kRoomItems at a time.
  static constexpr std::size_t kItemsAlone = 4;
  static constexpr std::size_t kRoomItems = 16;
  struct Room {
    std::vector<T> items;  // reserved once: never reallocated, so that items never move
  };

  template <class U>
  void add(U&& item) {
    // In pooled blocks (cell_pool.h): the trees of a list's pairs each hold an item or two, made
    // and dropped by the thousand.
    if (items_.size() < kItemsAlone) {
      items_.push_back(make_cell<T>(std::forward<U>(item)));
      return;
    }
    if (room_ == nullptr || room_->items.size() == kRoomItems) {
      room_ = std::allocate_shared<Room>(CellAllocator<Room>());
      room_->items.reserve(kRoomItems);
    }
    // An item whose pointer fails to be kept stays in the room unread.
    room_->items.push_back(std::forward<U>(item));
    items_.push_back(std::shared_ptr<const T>(room_, &room_->items.back()));
  }

  std::vector<std::shared_ptr<const T>> items_;
  std::shared_ptr<Room> room_;  // where the next items go, when it has room
};

}  // namespace bq::ast
