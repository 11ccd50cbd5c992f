#include "support/background_release.h"

#include <thread>

namespace bq::support::detail {

void drop_detached(std::unique_ptr<Garbage> garbage) noexcept {
  try {
    std::thread([owned = std::move(garbage)]() mutable { owned.reset(); }).detach();
  } catch (...) {
    // No thread to be had (std::system_error, or no memory for its state): the bundle died
    // with the thread object's callable, here.
  }
}

}  // namespace bq::support::detail
