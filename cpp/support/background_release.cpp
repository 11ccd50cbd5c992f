#include "support/background_release.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "support/memory_budget.h"
#include "support/process_signals.h"

namespace bq::support {

namespace {
thread_local bool releasing = false;
}  // namespace

bool on_release_thread() noexcept { return releasing; }

namespace {

// The process's release thread and the bundles handed to it, which it drops in turn. An unwind
// through a tree 10^5 levels deep hands over a bundle at each level it leaves (what that level
// had built so far): a thread started for each, after a look at the memory left, made the
// unwind last seconds. Made once per process and never destroyed (the thread may be inside a
// bundle's teardown when the process exits); a forked child, which has no copy of the thread
// and may have copied the mutex locked, makes its own.
struct ReleaseQueue {
  explicit ReleaseQueue(pid_t p) : process(p) {}
  const pid_t process;
  std::mutex mutex;
  std::condition_variable handed;
  std::condition_variable ready;
  std::vector<std::unique_ptr<detail::Garbage>> bundles;  // under mutex
  bool started = false;                                   // under mutex: the thread runs
  bool allocator_mapped = false;  // under mutex: the thread has mapped its allocator arena
};

std::atomic<ReleaseQueue*> process_queue{nullptr};

ReleaseQueue& queue_of_this_process() {
  const pid_t here = getpid();
  ReleaseQueue* queue = process_queue.load(std::memory_order_acquire);
  while (queue == nullptr || queue->process != here) {
    auto made = std::make_unique<ReleaseQueue>(here);  // the parent's, if any, is left as it is
    if (process_queue.compare_exchange_strong(queue, made.get(), std::memory_order_acq_rel))
      return *made.release();
  }
  return *queue;
}

void drain(ReleaseQueue& queue) {
  releasing = true;
  map_thread_allocator();  // its first free would, when it comes round to it
  std::vector<std::unique_ptr<detail::Garbage>> taken;
  std::unique_lock lock(queue.mutex);
  queue.allocator_mapped = true;
  queue.ready.notify_all();
  for (;;) {
    queue.handed.wait(lock, [&] { return !queue.bundles.empty(); });
    taken.swap(queue.bundles);
    lock.unlock();
    taken.clear();  // off the lock: the callers hand on meanwhile
    lock.lock();
  }
}

}  // namespace

void detail::drop_detached(std::unique_ptr<Garbage> garbage) noexcept {
  try {
    ReleaseQueue& queue = queue_of_this_process();
    {
      std::unique_lock lock(queue.mutex);
      if (!queue.started) {
        // At the edge of an address-space limit (the failure being unwound may be that), here.
        if (!room_for_a_thread(std::uint64_t{8} << 20)) return;
        const ProcessSignalsBlocked inherited_by_the_thread;
        std::thread([&queue] { drain(queue); }).detach();
        queue.started = true;
        queue.ready.wait(lock, [&] { return queue.allocator_mapped; });
      }
      queue.bundles.push_back(std::move(garbage));
    }
    queue.handed.notify_one();
  } catch (...) {  // starting a thread, allocating: no thread is ended here (forced_unwind.h)
    // No thread to be had (std::system_error) or no memory for the queue: the bundle dies
    // here, past the lock.
  }
}

}  // namespace bq::support
