#include "support/lookup_hint.h"

namespace bq::support {

std::size_t lookup_hint_lane() {
  static std::atomic<std::size_t> threads{0};
  thread_local const std::size_t lane =
      threads.fetch_add(1, std::memory_order_relaxed) % LookupHint::kLanes;
  return lane;
}

}  // namespace bq::support
