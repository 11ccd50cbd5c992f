#include "support/lookup_hint.h"

#include <array>
#include <atomic>

namespace bq::support {
namespace {

// Hints made one after the other (a family's dictionaries and variables) take slots side by
// side.
constexpr std::size_t kSlots = 64;

std::uint64_t next_hint_number() {
  static std::atomic<std::uint64_t> made{0};
  return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

LookupHint::LookupHint() : id_(next_hint_number()) {}

LookupHint::Slot& LookupHint::slot_of(std::uint64_t id) {
  thread_local std::array<Slot, kSlots> slots{};
  return slots[id % kSlots];
}

}  // namespace bq::support
