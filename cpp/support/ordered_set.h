// A hash set that remembers insertion order (see ordered_map.h for the removal policy and
// equality: == ignores order, equal_in_order() does not).
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "support/hash_index.h"
#include "support/internal_error.h"

namespace bq::support {

template <class K, class Hash = std::hash<K>, class Eq = std::equal_to<>>
class OrderedSet {
 public:
  using const_iterator = typename std::vector<K>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<K> keys) {
    for (const K& k : keys) insert(k);
  }

  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  void reserve(std::size_t n) {
    index_.reserve(n);
    keys_.reserve(n);
  }
  void clear() {
    index_.clear();
    keys_.clear();
  }

  const_iterator begin() const { return keys_.begin(); }
  const_iterator end() const { return keys_.end(); }
  const std::vector<K>& keys() const { return keys_; }
  // The index of the keys by Hash, positions in their order.
  const HashIndex& index() const { return index_; }
  const K& operator[](std::size_t i) const { return keys_.at(i); }

  template <class Q = K>
  std::size_t index_of(const Q& key) const {
    return index_.find(hash_(key), [&](std::size_t i) { return eq_(keys_[i], key); });
  }
  // The same, trying the positions `near` and `near + 1` first: a walk over the keys in their
  // order finds each next one by a comparison instead of a probe of the index.
  template <class Q = K>
  std::size_t index_near(const Q& key, std::size_t near) const {
    for (std::size_t i = near; i < near + 2 && i < keys_.size(); ++i)
      if (eq_(keys_[i], key)) return i;
    return index_of(key);
  }
  template <class Q = K>
  bool contains(const Q& key) const {
    return index_of(key) != HashIndex::npos;
  }

  // Adds a key that is absent; returns its position and whether it was added. A key already
  // present keeps its position (and the stored key stays).
  std::pair<std::size_t, bool> insert(K&& key) {
    auto result =
        index_.find_or_append(hash_(key), [&](std::size_t i) { return eq_(keys_[i], key); });
    if (result.second) keys_.push_back(std::move(key));
    return result;
  }
  // The same, copying the key only when it is added.
  std::pair<std::size_t, bool> insert(const K& key) {
    auto result =
        index_.find_or_append(hash_(key), [&](std::size_t i) { return eq_(keys_[i], key); });
    if (result.second) keys_.push_back(key);
    return result;
  }

  // Loads the start of a lookup of `key` into the cache ahead of its insert or lookup.
  template <class Q = K>
  void prefetch(const Q& key) const {
    index_.prefetch(hash_(key));
  }

  // Inserts the keys in order, as insert of each would, `hashes[k]` being the set's hash of
  // keys[k] (made by the caller, for many keys at once on several threads); prefetches the
  // index a few keys ahead (a large index misses the cache at every key); `each` runs before
  // every key. Into an empty set the keys are taken where they lie, without a move of each;
  // many keys of distinct hashes are indexed at once on several threads, whose parts poll for
  // Ctrl-C in place of `each`.
  template <class Each>
  void insert_all(std::vector<K>&& keys, std::span<const std::size_t> hashes, Each&& each) {
    check_invariant(hashes.size() == keys.size(), "a hash for each key inserted");
    const auto hash_of = [&](std::size_t k) { return hashes[k]; };
    if (keys_.empty() && index_.index_distinct_at_once(hashes)) {
      keys_ = std::move(keys);
      return;
    }
    if (keys_.empty()) {
      keys_ = std::move(keys);
      index_.index_in_place(
          keys_, hash_of, [&](const K& a, const K& b) { return eq_(a, b); },
          [](const K&, const K&) {}, each);
      return;
    }
    index_.find_or_append_all(
        keys.size(), hash_of,
        [&](std::size_t k, std::size_t at) { return eq_(keys_[at], keys[k]); },
        [&](std::size_t k, std::size_t, bool fresh) {
          if (fresh) keys_.push_back(std::move(keys[k]));
        },
        each);
  }

  template <class Q = K>
  bool erase(const Q& key) {
    const std::size_t i = index_of(key);
    if (i == HashIndex::npos) return false;
    index_.shift_remove(i);
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  template <class Q = K>
  bool swap_erase(const Q& key) {
    const std::size_t i = index_of(key);
    if (i == HashIndex::npos) return false;
    index_.swap_remove(i);
    if (i + 1 != keys_.size()) keys_[i] = std::move(keys_.back());
    keys_.pop_back();
    return true;
  }

  const Hash& hash_function() const { return hash_; }

  friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
    if (a.size() != b.size()) return false;
    for (const K& k : a.keys_)
      if (!b.contains(k)) return false;
    return true;
  }
  bool equal_in_order(const OrderedSet& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
      if (!eq_(keys_[i], other.keys_[i])) return false;
    return true;
  }

 private:
  std::vector<K> keys_;
  HashIndex index_;
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
};

}  // namespace bq::support
