#include "support/background_release.h"

#include <thread>

namespace bq::support {

namespace {
thread_local bool releasing = false;
}  // namespace

bool on_release_thread() noexcept { return releasing; }

void detail::drop_detached(std::unique_ptr<Garbage> garbage) noexcept {
  try {
    std::thread([owned = std::move(garbage)]() mutable {
      releasing = true;
      owned.reset();
    }).detach();
  } catch (...) {
    // No thread to be had (std::system_error, or no memory for its state): the bundle died
    // with the thread object's callable, here.
  }
}

}  // namespace bq::support
