// An interning table of node payloads: every distinct key is stored once and named by a
// dense 32-bit id in order of first insertion. Keys compare and hash structurally (spans never
// take part); each table mixes a seed of its own into the hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "compiler_ir/ids.h"
#include "support/hash.h"
#include "support/hash_index.h"

namespace bq::compiler_ir {

// A fresh seed per table from a process-wide sequence; ids never depend on it.
std::uint64_t next_table_seed();

// `Traits` gives `static std::size_t hash(const Key&)` and `static bool equal(const Key&,
// const Key&)`; equal keys must hash equally. A `Traits::identity(const Key&)` (a shared cell's
// address) makes the table remember the last key interned: the nodes of a loop's terms share
// their typing dictionaries, which would otherwise be hashed and compared in full at every node.
template <class Key, class Traits>
class SideTable {
 public:
  SideTable() : seed_(next_table_seed()) {}

  TableId intern(const Key& key) { return intern_key(key); }
  TableId intern(Key&& key) { return intern_key(std::move(key)); }

  // The entry of an id; an id the table never gave aborts.
  const Key& at(TableId id) const {
    support::check_invariant(id < entries_.size(), "IR side table id out of range");
    return entries_[id];
  }
  std::size_t size() const { return entries_.size(); }

 private:
  static constexpr bool kRemembersLast = requires(const Key& k) { Traits::identity(k); };

  template <class K>
  TableId intern_key(K&& key) {
    if constexpr (kRemembersLast) {
      if (last_ && Traits::identity(*last_) == Traits::identity(key)) return last_id_;
    }
    const std::size_t h = support::hash_combine(seed_, Traits::hash(key));
    const TableId id = checked_u32(entries_.size(), "IR side table overflow");
    const auto [at, fresh] =
        index_.find_or_append(h, [&](std::size_t at) { return Traits::equal(entries_[at], key); });
    if constexpr (kRemembersLast) {
      last_ = key;
      last_id_ = static_cast<TableId>(at);
    }
    if (!fresh) return static_cast<TableId>(at);
    entries_.push_back(std::forward<K>(key));
    return id;
  }

  std::uint64_t seed_;
  // The last key interned, kept alive so that its address names no other key, and its id.
  std::optional<Key> last_;
  TableId last_id_ = 0;
  std::vector<Key> entries_;
  support::HashIndex index_;
};

}  // namespace bq::compiler_ir
