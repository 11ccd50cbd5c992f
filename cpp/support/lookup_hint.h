// Where a walk of lookups last found a key, for a container's `index_near`: a sum or a family
// over the labels a variable is keyed by looks the keys up in their order, and finds each next
// one by a comparison. Shared by the copies of a lookup. Each thread keeps the hints it uses in
// slots of its own, so the parts of a family evaluated at once, on however many threads, each
// walk their own run of keys without writing to a shared cache line or spoiling each other's
// hints (lanes of the hint shared by threads did, past a few threads). Two hints one thread
// uses at once share a slot only when their numbers meet modulo the slots: they then spoil
// each other's hints, never a result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bq::support {

class LookupHint {
 public:
  LookupHint();

  std::size_t near() const {
    const Slot& slot = slot_of(id_);
    return slot.owner == id_ ? slot.last : 0;
  }
  // The position found; npos (not found) leaves the hint as it was.
  void found(std::size_t position) {
    if (position == static_cast<std::size_t>(-1)) return;
    Slot& slot = slot_of(id_);
    slot.owner = id_;
    slot.last = position;
  }

 private:
  struct Slot {
    std::uint64_t owner = 0;  // the hint whose position this is; hints are numbered from 1
    std::size_t last = 0;
  };
  // This thread's slot for the hint numbered `id`.
  static Slot& slot_of(std::uint64_t id);

  std::uint64_t id_;
};

}  // namespace bq::support
