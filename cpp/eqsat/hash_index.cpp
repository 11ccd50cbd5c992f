#include "eqsat/hash_index.h"

#include <algorithm>
#include <utility>

namespace eqsat {

void HashIndex::insert(uint64_t hash, uint32_t id) {
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, old.size() * 2), 0);
    for (uint64_t slot : old)
      if (slot != 0) place(slot);
  }
  place(tag_of(hash) << 32 | (uint64_t{id} + 1));
  ++count_;
}

void HashIndex::place(uint64_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = start(slot >> 32, mask);
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = slot;
}

}  // namespace eqsat
