#include "eqsat/hash_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace eqsat {
namespace {

// Slots of the retiring table moved per insert. A table grows when half full and the next
// growth comes after as many inserts again as half the retiring table's size, so any rate
// above 2 finishes in time; a higher one keeps the window in which lookups read both short.
constexpr size_t kMovedPerInsert = 8;

}  // namespace

HashIndex::Slots::Slots(size_t size)
    : data_(static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t)))), size_(size) {
  if (!data_) throw std::bad_alloc();
}

HashIndex::Slots::Slots(const Slots& other) : Slots() {
  if (other.size_ == 0) return;
  Slots copy(other.size_);
  std::memcpy(copy.data_.get(), other.data_.get(), other.size_ * sizeof(uint64_t));
  *this = std::move(copy);
}

void HashIndex::Slots::Free::operator()(uint64_t* p) const { std::free(p); }

void HashIndex::Slots::place(uint64_t slot) {
  const size_t mask = size_ - 1;
  size_t i = start(slot >> 32, mask);
  while (data_[i] != 0) i = (i + 1) & mask;
  data_[i] = slot;
}

HashIndex& HashIndex::operator=(const HashIndex& other) {
  if (this != &other) *this = HashIndex(other);
  return *this;
}

void HashIndex::insert(uint64_t hash, uint32_t id) {
  if ((count_ + 1) * 2 > current_.size()) grow();
  current_.place(tag_of(hash) << 32 | (uint64_t{id} + 1));
  ++count_;
  if (retiring_.size() != 0) move_retiring(kMovedPerInsert);
}

void HashIndex::grow() {
  // Never reached while slots are still moving (see kMovedPerInsert); were it, they finish
  // first, so that at most two tables exist.
  if (retiring_.size() != 0) move_retiring(retiring_.size());
  Slots larger(std::max<size_t>(16, current_.size() * 2));
  retiring_ = std::move(current_);
  current_ = std::move(larger);
  moved_ = 0;
}

// A slot moved is left in place in the retiring table too: clearing it would cut the probe
// runs of the slots after it. An id found in both tables is the same id.
void HashIndex::move_retiring(size_t slots) {
  const size_t end = std::min(retiring_.size(), moved_ + slots);
  for (; moved_ < end; ++moved_)
    if (const uint64_t slot = retiring_[moved_]; slot != 0) current_.place(slot);
  if (moved_ == retiring_.size()) {
    retiring_ = Slots();
    moved_ = 0;
  }
}

}  // namespace eqsat
