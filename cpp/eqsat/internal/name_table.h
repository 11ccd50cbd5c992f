#pragma once
// A map from names to values for the few variables of one rule: a vector searched in order
// while short, with a hash index once it grows, so that compiling a typical rule allocates
// little and a rule with thousands of variables stays linear. Keeps insertion order. Names
// are views: the strings must outlive the table (they are the names in the expressions being
// compiled, or literals).

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eqsat {

template <class V>
class NameTable {
 public:
  explicit NameTable(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : entries_(memory), index_(memory) {}

  // The value of a name, or null; valid until the next insertion.
  V* find(std::string_view name) {
    if (entries_.size() <= kLinear) {
      for (auto& e : entries_)
        if (e.first == name) return &e.second;
      return nullptr;
    }
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(std::string_view name) { return find(name) != nullptr; }
  // Inserts when absent; false when the name was there (its value unchanged).
  bool emplace(std::string_view name, V value) {
    if (find(name)) return false;
    insert_new(name, std::move(value));
    return true;
  }
  // Inserts a name the caller knows to be absent (it has just looked for it).
  void insert_new(std::string_view name, V value) {
    if (entries_.empty()) entries_.reserve(8);
    entries_.emplace_back(name, std::move(value));
    if (entries_.size() == kLinear + 1)
      for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    else if (entries_.size() > kLinear + 1)
      index_.emplace(name, entries_.size() - 1);
  }
  // The value of a name, inserted as V{} when absent.
  V& operator[](std::string_view name) {
    if (V* v = find(name)) return *v;
    emplace(name, V{});
    return entries_.back().second;
  }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  size_t size() const { return entries_.size(); }

 private:
  static constexpr size_t kLinear = 16;
  std::pmr::vector<std::pair<std::string_view, V>> entries_;
  std::pmr::unordered_map<std::string_view, size_t> index_;  // once past kLinear entries
};

}  // namespace eqsat
