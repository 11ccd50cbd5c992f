// A hash map that remembers insertion order: entries live in a dense vector (iteration,
// positions), a HashIndex finds them by key in O(1) on average.
//
// Removal: erase() shift-removes, keeping the order of the remaining entries (O(n));
// swap_erase() moves the last entry into the hole (O(1), changes the order).
// Inserting an existing key keeps its position and its stored key.
// Equality (==) compares as maps, ignoring order; equal_in_order() also compares the order.
// Keys must not be changed through the container; values may be.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "support/hash_index.h"
#include "support/internal_error.h"

namespace bq::support {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<>>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) insert(e.first, e.second);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) {
    index_.reserve(n);
    entries_.reserve(n);
  }
  void clear() {
    index_.clear();
    entries_.clear();
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

  const Entry& entry_at(std::size_t i) const { return entries_.at(i); }
  const K& key_at(std::size_t i) const { return entries_.at(i).first; }
  V& value_at(std::size_t i) { return entries_.at(i).second; }
  const V& value_at(std::size_t i) const { return entries_.at(i).second; }

  template <class Q = K>
  std::size_t index_of(const Q& key) const {
    return index_.find(hash_(key), [&](std::size_t i) { return eq_(entries_[i].first, key); });
  }
  // The same, trying the positions `near` and `near + 1` first (see OrderedSet::index_near).
  template <class Q = K>
  std::size_t index_near(const Q& key, std::size_t near) const {
    for (std::size_t i = near; i < near + 2 && i < entries_.size(); ++i)
      if (eq_(entries_[i].first, key)) return i;
    return index_of(key);
  }
  template <class Q = K>
  bool contains(const Q& key) const {
    return index_of(key) != HashIndex::npos;
  }
  template <class Q = K>
  V* find(const Q& key) {
    const std::size_t i = index_of(key);
    return i == HashIndex::npos ? nullptr : &entries_[i].second;
  }
  template <class Q = K>
  const V* find(const Q& key) const {
    const std::size_t i = index_of(key);
    return i == HashIndex::npos ? nullptr : &entries_[i].second;
  }
  // The value of a key that must be present (a missing key is an internal error).
  template <class Q = K>
  const V& at(const Q& key) const {
    const V* v = find(key);
    if (!v) throw_internal_error("key missing from an ordered map");
    return *v;
  }

  // Inserts or replaces the value; returns the entry's position and whether it is new.
  // A map of entries with distinct keys whose hashes (by Hash) `index` already holds in the
  // entries' order, as the container the entries were read from indexed them.
  static OrderedMap adopt(std::vector<Entry> entries, HashIndex index) {
    check_invariant(index.size() == entries.size(), "an adopted index of another size");
    OrderedMap map;
    map.entries_ = std::move(entries);
    map.index_ = std::move(index);
    return map;
  }

  std::pair<std::size_t, bool> insert(K key, V value) {
    auto [i, added] = slot_for(key);
    if (added)
      entries_.emplace_back(std::move(key), std::move(value));
    else
      entries_[i].second = std::move(value);
    return {i, added};
  }
  // Inserts only when the key is absent; an existing entry is left untouched.
  template <class... Args>
  std::pair<std::size_t, bool> try_emplace(K key, Args&&... args) {
    auto [i, added] = slot_for(key);
    if (added)
      entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
    return {i, added};
  }
  V& operator[](K key) { return entries_[try_emplace(std::move(key)).first].second; }

  template <class Q = K>
  bool erase(const Q& key) {
    const std::size_t i = index_of(key);
    if (i == HashIndex::npos) return false;
    index_.shift_remove(i);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  template <class Q = K>
  bool swap_erase(const Q& key) {
    const std::size_t i = index_of(key);
    if (i == HashIndex::npos) return false;
    index_.swap_remove(i);
    if (i + 1 != entries_.size()) entries_[i] = std::move(entries_.back());
    entries_.pop_back();
    return true;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.entries_) {
      const V* other = b.find(key);
      if (!other || !(*other == value)) return false;
    }
    return true;
  }
  bool equal_in_order(const OrderedMap& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
      if (!eq_(entries_[i].first, other.entries_[i].first) ||
          !(entries_[i].second == other.entries_[i].second))
        return false;
    return true;
  }

 private:
  std::pair<std::size_t, bool> slot_for(const K& key) {
    return index_.find_or_append(hash_(key),
                                 [&](std::size_t i) { return eq_(entries_[i].first, key); });
  }

  std::vector<Entry> entries_;
  HashIndex index_;
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
};

}  // namespace bq::support
