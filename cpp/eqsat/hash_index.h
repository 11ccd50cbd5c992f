#pragma once
// Ids by a hash of the values they name, open addressing with linear probing (at most half
// full): a slot holds the hash's upper half beside the id, so a probe reads one word and
// compares a value only when the halves match. A lookup allocates nothing, the index holds
// no copy of the values, and copying it is copying a vector.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace eqsat {

class HashIndex {
 public:
  template <class Same>
  std::optional<uint32_t> find(uint64_t hash, Same&& same) const {
    if (slots_.empty()) return std::nullopt;
    const uint64_t tag = tag_of(hash);
    const size_t mask = slots_.size() - 1;
    for (size_t i = start(tag, mask);; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      if ((slot >> 32) == tag && same(static_cast<uint32_t>(slot) - 1))
        return static_cast<uint32_t>(slot) - 1;
    }
  }
  void insert(uint64_t hash, uint32_t id);

 private:
  // The upper half of the hash with every bit mixed in: callers' hashes may vary in their low
  // bits only (term ids, small integers).
  static uint64_t tag_of(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h >> 32;
  }
  static size_t start(uint64_t tag, size_t mask) {
    return (tag * 0x9e3779b97f4a7c15ull) >> 7 & mask;
  }
  void place(uint64_t slot);

  std::vector<uint64_t> slots_;  // tag << 32 | (id + 1); 0 is empty
  size_t count_ = 0;
};

}  // namespace eqsat
