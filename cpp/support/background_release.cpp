#include "support/background_release.h"

#include <atomic>
#include <cstdint>
#include <thread>

#include "support/memory_budget.h"
#include "support/process_signals.h"

namespace bq::support {

namespace {
thread_local bool releasing = false;
}  // namespace

bool on_release_thread() noexcept { return releasing; }

namespace {
std::atomic<AwaitedReleaseHook> awaited_hook{nullptr};
}  // namespace

void set_awaited_release_hook(AwaitedReleaseHook hook) noexcept {
  awaited_hook.store(hook, std::memory_order_release);
}

bool release_awaited() noexcept {
  const AwaitedReleaseHook hook = awaited_hook.load(std::memory_order_acquire);
  return hook != nullptr && hook();
}

void detail::drop_detached(std::unique_ptr<Garbage> garbage) noexcept {
  // At the edge of an address-space limit (the failure being unwound may be that), here.
  if (!room_for_a_thread(std::uint64_t{8} << 20)) return;
  try {
    const ProcessSignalsBlocked inherited_by_the_thread;
    std::thread([owned = std::move(garbage)]() mutable {
      releasing = true;
      owned.reset();
    }).detach();
  } catch (...) {  // starting a thread: no thread is ended here (support/forced_unwind.h)
    // No thread to be had (std::system_error, or no memory for its state): the bundle died
    // with the thread object's callable, here.
  }
}

}  // namespace bq::support
