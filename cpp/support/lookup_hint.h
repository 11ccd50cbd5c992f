// Where a walk of lookups last found a key, for a container's `index_near`: a sum or a family
// over the labels a variable is keyed by looks the keys up in their order, and finds each next
// one by a comparison. Shared by the copies of a lookup: each thread keeps its hint in a lane of
// its own (threads that share a lane, or a hint read while another thread writes it, only spoil
// each other's hints, never a result), so that the parts of a family evaluated at once each
// walk their own run of keys without writing to one cache line.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace bq::support {

// This thread's lane of a LookupHint: the order in which the threads first asked, modulo the
// lanes.
std::size_t lookup_hint_lane();

class LookupHint {
 public:
  std::size_t near() const {
    return lanes_[lookup_hint_lane()].last.load(std::memory_order_relaxed);
  }
  // The position found; npos (not found) leaves the hint as it was.
  void found(std::size_t position) {
    if (position != static_cast<std::size_t>(-1))
      lanes_[lookup_hint_lane()].last.store(position, std::memory_order_relaxed);
  }

  static constexpr std::size_t kLanes = 8;

 private:
  struct alignas(64) Lane {
    std::atomic<std::size_t> last{0};
  };
  std::array<Lane, kLanes> lanes_{};
};

}  // namespace bq::support
