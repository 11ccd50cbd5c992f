// An interning table of node payloads: every distinct key is stored once and named by a
// dense 32-bit id in order of first insertion. Keys compare and hash structurally (spans never
// take part); each table mixes a seed of its own into the hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "compiler_ir/ids.h"
#include "support/hash.h"
#include "support/hash_index.h"

namespace bq::compiler_ir {

// A fresh seed per table from a process-wide sequence; ids never depend on it.
std::uint64_t next_table_seed();

// `Traits` gives `static std::size_t hash(const Key&)` and `static bool equal(const Key&,
// const Key&)`; equal keys must hash equally.
template <class Key, class Traits>
class SideTable {
 public:
  SideTable() : seed_(next_table_seed()) {}

  TableId intern(Key key) {
    const std::size_t h = support::hash_combine(seed_, Traits::hash(key));
    const TableId id = checked_u32(entries_.size(), "IR side table overflow");
    const auto [at, fresh] =
        index_.find_or_append(h, [&](std::size_t at) { return Traits::equal(entries_[at], key); });
    if (!fresh) return static_cast<TableId>(at);
    entries_.push_back(std::move(key));
    return id;
  }

  // The entry of an id; an id the table never gave aborts.
  const Key& at(TableId id) const {
    support::check_invariant(id < entries_.size(), "IR side table id out of range");
    return entries_[id];
  }
  std::size_t size() const { return entries_.size(); }

 private:
  std::uint64_t seed_;
  std::vector<Key> entries_;
  support::HashIndex index_;
};

}  // namespace bq::compiler_ir
