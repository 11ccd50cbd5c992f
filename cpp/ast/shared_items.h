// An append-only list of immutable items that its copies share: the templates of compact sums'
// records, the additions and wraps of compact trees' steps.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace bq::ast {

// An item never moves (a reference to one outlives later appends), a copy of the list copies a
// pointer per item, and an empty list holds no allocation: a compact tree of a few terms, made
// by the ten thousand from the pairs of a long list, holds three such lists of an item or two.
template <class T>
class SharedItems {
 public:
  std::size_t size() const { return items_.size(); }
  const T& operator[](std::size_t k) const { return *items_[k]; }
  void push_back(const T& item) { items_.push_back(std::make_shared<const T>(item)); }
  void push_back(T&& item) { items_.push_back(std::make_shared<const T>(std::move(item))); }

 private:
  std::vector<std::shared_ptr<const T>> items_;
};

}  // namespace bq::ast
