#include "support/user_waits.h"

#include <time.h>

#include <atomic>
#include <cstdint>

#include "support/background_release.h"

namespace bq::support {

namespace {

// A signal older than this at a question was seen by the interpreter's handler long ago (the
// interpreter runs its handlers between any two lines of Python, and native work polls every
// few microseconds): a drop of 10^6 terms asks every 64 microseconds.
constexpr std::int64_t kFreshSignalNanoseconds = 100'000'000;

std::atomic<std::uint32_t> interrupt_signals{0};
std::atomic<std::int64_t> last_signal_nanoseconds{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "written in a signal handler");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "written in a signal handler");
// The signals counted up to which none asks a drop to leave: answered at a safe point, or found
// stale by a question (which then reads no clock until the next one comes).
std::atomic<std::uint32_t> settled_signals{0};

std::atomic<AwaitedReleaseHook> awaited_hook{nullptr};

// The monotonic clock, read in a signal handler too (clock_gettime is async-signal-safe).
std::int64_t monotonic_nanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool unanswered_signal_lately() noexcept {
  const std::uint32_t signals = interrupt_signals.load(std::memory_order_relaxed);
  if (signals == settled_signals.load(std::memory_order_relaxed)) return false;
  const std::int64_t came = last_signal_nanoseconds.load(std::memory_order_relaxed);
  if (monotonic_nanoseconds() - came < kFreshSignalNanoseconds) return true;
  // Stale: only a later signal counts (a race with another question at worst sends one more
  // drop to the release thread within the window).
  settled_signals.store(signals, std::memory_order_relaxed);
  return false;
}

bool exception_on_its_way() noexcept {
  const AwaitedReleaseHook hook = awaited_hook.load(std::memory_order_acquire);
  return hook != nullptr && hook();
}

}  // namespace

bool user_waits_for_release() noexcept {
  if (on_release_thread()) return false;
  return unanswered_signal_lately() || exception_on_its_way();
}

void note_interrupt_signal() noexcept {
  last_signal_nanoseconds.store(monotonic_nanoseconds(), std::memory_order_relaxed);
  interrupt_signals.fetch_add(1, std::memory_order_relaxed);
}

void note_signals_answered() noexcept {
  settled_signals.store(interrupt_signals.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
}

void set_awaited_release_hook(AwaitedReleaseHook hook) noexcept {
  awaited_hook.store(hook, std::memory_order_release);
}

}  // namespace bq::support
