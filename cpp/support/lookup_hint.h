// Where a walk of lookups last found a key, for a container's `index_near`: a sum or a family
// over the labels a variable is keyed by looks the keys up in their order, and finds each next
// one by a comparison. Shared by the copies of a lookup and read and written relaxed: lookups
// from two threads only spoil each other's hints, never a result.
#pragma once

#include <atomic>
#include <cstddef>

namespace bq::support {

class LookupHint {
 public:
  std::size_t near() const { return last_.load(std::memory_order_relaxed); }
  // The position found; npos (not found) leaves the hint as it was.
  void found(std::size_t position) {
    if (position != static_cast<std::size_t>(-1)) last_.store(position, std::memory_order_relaxed);
  }

 private:
  std::atomic<std::size_t> last_{0};
};

}  // namespace bq::support
