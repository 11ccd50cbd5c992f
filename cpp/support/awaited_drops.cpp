#include "support/awaited_drops.h"

#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/background_release.h"
#include "support/main_thread.h"

namespace bq::support {

namespace {

// At 250 ns a drop on a loaded machine, a question every 64 microseconds; asking costs a few
// dozen instructions, a tenth of an instruction a drop.
constexpr std::uint32_t kDropsBetweenQuestions = 256;
// A bundle the release thread frees in a millisecond or two; the main thread's share of it is a
// lock and a wake-up.
constexpr std::size_t kBatchValues = 4096;

// A signal older than this at the first question after it was seen by the interpreter's handler
// long ago (the interpreter runs its handlers between any two lines of Python): a drop of 10^6
// terms asks every 64 microseconds.
constexpr std::int64_t kFreshSignalNanoseconds = 100'000'000;

std::atomic<std::uint32_t> interrupt_signals{0};
std::atomic<std::int64_t> last_signal_nanoseconds{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "written in a signal handler");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "written in a signal handler");

// The monotonic clock, read in a signal handler too (clock_gettime is async-signal-safe).
std::int64_t monotonic_nanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::atomic<SafePointHook> safe_point_hook{nullptr};

// The main thread's batch (under the embedding's lock, as every drop that reaches it).
struct AwaitedBatch {
  std::vector<std::shared_ptr<const void>> values;
  bool batching = false;
  std::uint32_t signals_seen = 0;
};
constinit AwaitedBatch* main_thread_batch = nullptr;

AwaitedBatch& batch_of_main_thread() {
  // Never destroyed: a drop may come after the library's static destructors ran.
  if (main_thread_batch == nullptr) main_thread_batch = new AwaitedBatch;
  return *main_thread_batch;
}

// A SIGINT come since the last question, and lately: the interpreter has recorded it and runs
// its handler once the drops in hand are done.
bool signal_since_last_question(AwaitedBatch& batch) {
  const std::uint32_t signals = interrupt_signals.load(std::memory_order_relaxed);
  if (signals == batch.signals_seen) return false;
  batch.signals_seen = signals;
  const std::int64_t came = last_signal_nanoseconds.load(std::memory_order_relaxed);
  return monotonic_nanoseconds() - came < kFreshSignalNanoseconds;
}

// Not the native work's interrupt flag: each call raises it as it opens, until its first poll.
bool user_waits(AwaitedBatch& batch) {
  return signal_since_last_question(batch) || release_awaited();
}

bool safe_point_scheduled() {
  const SafePointHook hook = safe_point_hook.load(std::memory_order_acquire);
  return hook != nullptr && hook();
}

void hand_on(AwaitedBatch& batch) {
  std::vector<std::shared_ptr<const void>> values;
  values.swap(batch.values);
  release_in_background(values);  // when no bundle can be had, they die here
}

}  // namespace

constinit std::uint32_t detail::drops_until_question = kDropsBetweenQuestions;

void note_interrupt_signal() noexcept {
  last_signal_nanoseconds.store(monotonic_nanoseconds(), std::memory_order_relaxed);
  interrupt_signals.fetch_add(1, std::memory_order_relaxed);
}

void set_safe_point_hook(SafePointHook hook) noexcept {
  safe_point_hook.store(hook, std::memory_order_release);
}

void release_with_others_if_awaited(std::shared_ptr<const void>& value) noexcept {
  if (!on_main_thread()) {
    detail::drops_until_question = kDropsBetweenQuestions;
    return;
  }
  try {
    AwaitedBatch& batch = batch_of_main_thread();
    if (!batch.batching) {
      detail::drops_until_question = kDropsBetweenQuestions;
      if (!user_waits(batch) || !safe_point_scheduled()) return;
      batch.batching = true;
    }
    detail::drops_until_question = 1;
    if (batch.values.capacity() == 0) batch.values.reserve(kBatchValues);
    batch.values.push_back(std::move(value));
    if (batch.values.size() == kBatchValues) hand_on(batch);
  } catch (...) {  // an allocation only: no thread is ended here (support/forced_unwind.h)
    // No memory for the batch: the value dies where it is.
  }
}

void release_awaited_batch() noexcept {
  if (main_thread_batch == nullptr) return;
  AwaitedBatch& batch = *main_thread_batch;
  if (!batch.values.empty()) hand_on(batch);
  batch.batching = false;
  detail::drops_until_question = kDropsBetweenQuestions;
}

}  // namespace bq::support
