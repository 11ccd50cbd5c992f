#pragma once
// Ids by a hash of the values they name, open addressing with linear probing (at most half
// full): a slot holds the hash's upper half beside the id, so a probe reads one word and
// compares a value only when the halves match. A lookup allocates nothing, the index holds
// no copy of the values, and copying it is copying its slots.
//
// Growing moves the slots over a few at a time, on the inserts that follow: a term DAG of
// millions of terms would otherwise stop for a tenth of a second at each doubling, with
// nothing polled for a stop request. Until every slot has moved, a lookup reads both tables.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace eqsat {

class HashIndex {
 public:
  HashIndex() = default;
  HashIndex(const HashIndex&) = default;
  HashIndex& operator=(const HashIndex& other);
  HashIndex(HashIndex&&) noexcept = default;
  HashIndex& operator=(HashIndex&&) noexcept = default;

  template <class Same>
  std::optional<uint32_t> find(uint64_t hash, Same&& same) const {
    const uint64_t tag = tag_of(hash);
    if (std::optional<uint32_t> id = current_.find(tag, same)) return id;
    return retiring_.find(tag, same);
  }
  void insert(uint64_t hash, uint32_t id);

 private:
  // Slots allocated zeroed (calloc): the pages of a large table are zeroed by the system as
  // they are first written, not all at once when it is made.
  class Slots {
   public:
    Slots() = default;
    explicit Slots(size_t size);
    Slots(const Slots& other);
    Slots(Slots&&) noexcept = default;
    Slots& operator=(Slots&&) noexcept = default;

    size_t size() const { return size_; }
    uint64_t operator[](size_t i) const { return data_[i]; }
    template <class Same>
    std::optional<uint32_t> find(uint64_t tag, Same& same) const {
      if (size_ == 0) return std::nullopt;
      const size_t mask = size_ - 1;
      for (size_t i = start(tag, mask);; i = (i + 1) & mask) {
        const uint64_t slot = data_[i];
        if (slot == 0) return std::nullopt;
        if ((slot >> 32) == tag && same(static_cast<uint32_t>(slot) - 1))
          return static_cast<uint32_t>(slot) - 1;
      }
    }
    void place(uint64_t slot);

   private:
    struct Free {
      void operator()(uint64_t* p) const;
    };
    std::unique_ptr<uint64_t[], Free> data_;
    size_t size_ = 0;
  };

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
  void grow();
  void move_retiring(size_t slots);

  Slots current_;     // tag << 32 | (id + 1); 0 is empty
  Slots retiring_;    // the table before the last growth, while its slots are being moved
  size_t moved_ = 0;  // slots of retiring_ moved so far
  size_t count_ = 0;  // ids held, in either table
};

}  // namespace eqsat
