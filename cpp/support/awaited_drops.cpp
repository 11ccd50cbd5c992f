#include "support/awaited_drops.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/background_release.h"
#include "support/main_thread.h"
#include "support/user_waits.h"

namespace bq::support {

namespace {

// At 250 ns a drop on a loaded machine, a question every 64 microseconds; asking costs a few
// dozen instructions, a tenth of an instruction a drop.
constexpr std::uint32_t kDropsBetweenQuestions = 256;
// A bundle the release thread frees in a millisecond or two; the main thread's share of it is a
// lock and a wake-up.
constexpr std::size_t kBatchValues = 4096;

std::atomic<SafePointHook> safe_point_hook{nullptr};

// The main thread's batch (under the embedding's lock, as every drop that reaches it).
struct AwaitedBatch {
  std::vector<std::shared_ptr<const void>> values;
  bool batching = false;
};
constinit AwaitedBatch* main_thread_batch = nullptr;

AwaitedBatch& batch_of_main_thread() {
  // Never destroyed: a drop may come after the library's static destructors ran.
  if (main_thread_batch == nullptr) main_thread_batch = new AwaitedBatch;
  return *main_thread_batch;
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
      if (!user_waits_for_release() || !safe_point_scheduled()) return;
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
  note_signals_answered();  // the interpreter's handlers ran before its pending calls
  if (main_thread_batch == nullptr) return;
  AwaitedBatch& batch = *main_thread_batch;
  if (!batch.values.empty()) hand_on(batch);
  batch.batching = false;
  detail::drops_until_question = kDropsBetweenQuestions;
}

}  // namespace bq::support
