// Pairs of typing cells (types, dictionaries) found to hold equal records, kept by the cells'
// addresses: the rows of a Python loop are typed from a few kept typings in turn (one per kind
// of subscript, `x[u, c]` with `c` 0, 1 or past 1), so a row's cells are those of one of a few
// rows before it, and each pair is compared once rather than row after row. Each cell is held,
// so that an address kept is never another cell's. The slots are on the heap, made at the first
// pair: a compile keeps several memos, each with one, in a frame that may be on a small stack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace bq::evaluation {

class EqualCellPairs {
 public:
  // Looked up for each typing cell of a row that is not the kept body's own: a probe or two.
  [[gnu::always_inline]] bool contains(const void* a, const void* b) const {
    if (slots_ == nullptr) return false;
    const std::size_t home = slot_of(a, b);
    for (std::size_t k = 0; k < kProbes; ++k) {
      const Key& key = slots_->keys[(home + k) % kSlots];
      if (key.first == a && key.second == b) return true;
      if (key.first == nullptr) return false;
    }
    return false;
  }

  // Kept in an empty slot near its home, else in place of the pair at its home.
  void add(std::shared_ptr<const void> a, std::shared_ptr<const void> b) {
    if (slots_ == nullptr) slots_ = std::make_unique<Slots>();
    const std::size_t home = slot_of(a.get(), b.get());
    std::size_t at = home;
    for (std::size_t k = 0; k < kProbes; ++k)
      if (slots_->keys[(home + k) % kSlots].first == nullptr) {
        at = (home + k) % kSlots;
        break;
      }
    slots_->keys[at] = {a.get(), b.get()};
    slots_->held[at] = {std::move(a), std::move(b)};
  }

 private:
  // A few typings, each with a cell per node of a short side, fit many times over.
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kProbes = 4;
  using Key = std::pair<const void*, const void*>;

  [[gnu::always_inline]] static std::size_t slot_of(const void* a, const void* b) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const std::uint64_t mixed = (x >> 4) * 0x9E3779B97F4A7C15ULL ^ (y >> 4) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(mixed >> 56);  // the top 8 bits: one of kSlots
  }

  // The cells' addresses, searched, and the cells themselves, held: each pair at one slot.
  struct Slots {
    std::array<Key, kSlots> keys{};
    std::array<std::pair<std::shared_ptr<const void>, std::shared_ptr<const void>>, kSlots> held{};
  };
  std::unique_ptr<Slots> slots_;
};

}  // namespace bq::evaluation
