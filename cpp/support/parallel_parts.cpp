#include "support/parallel_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "support/fast_roads.h"
#include "support/forced_unwind.h"
#include "support/helper_thread.h"
#include "support/interrupt.h"
#include "support/streamed_items.h"

namespace bq::support {

namespace {

// What the parts of one call share; it lives on the caller's stack until every helper's part
// has ended.
struct PartsRun {
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = 0;           // under mutex: parts handed to helpers and not ended
  std::exception_ptr helper_thrown;  // under mutex: the first a helper's part threw
};

thread_local bool parts_on_this_thread = false;

std::size_t processors() {
  static const std::size_t count = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return count;
}

}  // namespace

PartsOnThisThread::PartsOnThisThread() : previous_(parts_on_this_thread) {
  parts_on_this_thread = true;
}

PartsOnThisThread::~PartsOnThisThread() { parts_on_this_thread = previous_; }

std::size_t parallel_parts(std::size_t count, std::size_t min_per_part) {
  if (parts_on_this_thread || general_road_only()) return 1;
  const std::size_t most = std::min(kHelperThreads, processors());
  const std::size_t parts =
      std::clamp<std::size_t>(min_per_part == 0 ? most : count / min_per_part, 1, most);
  if (parts > 1 && min_per_part > 0) count_fast_road(FastRoad::kInParts);
  return parts;
}

std::size_t part_begin(std::size_t count, std::size_t parts, std::size_t part) {
  const std::size_t each = count / parts;
  const std::size_t longer = count % parts;  // the first parts take one more
  return part * each + std::min(part, longer);
}

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (parts == 0) return;
  // The helpers a stream of this thread's holds are this work's once the stream has run.
  if (parts > 1)
    if (StreamedItems* stream = current_stream()) stream->settle();
  PartsRun run;
  std::vector<std::size_t> here;  // the parts no helper took
  std::vector<std::pair<std::size_t, HandedJob>> handed;
  handed.reserve(parts - 1);
  for (std::size_t k = 1; k < parts; ++k) {
    {
      const std::lock_guard lock(run.mutex);
      ++run.running;
    }
    HandedJob job = hand_to_helper_thread([&run, &part, k] {
      std::exception_ptr thrown;
      {
        const HelperPolls polls(run.stopped);
        try {
          part(k);
        } catch (...) {  // an interrupt, memory, a broken invariant: handed on by the caller
          rethrow_forced_unwind();
          thrown = std::current_exception();
        }
      }
      // The last this job does with `run`: the caller may return right after.
      const std::lock_guard lock(run.mutex);
      if (thrown && !run.helper_thrown) run.helper_thrown = thrown;
      --run.running;
      run.finished.notify_one();
    });
    if (job.handed()) {
      handed.emplace_back(k, job);
    } else {
      const std::lock_guard lock(run.mutex);
      --run.running;
      here.push_back(k);
    }
  }
  std::exception_ptr thrown;
  try {
    part(0);
    for (std::size_t k : here) part(k);
    // Parts no helper has started yet (each helper still waiting for a processor) are done
    // here rather than waited for.
    for (auto& [k, job] : handed) {
      if (!job.take_back()) continue;
      {
        const std::lock_guard lock(run.mutex);
        --run.running;
      }
      part(k);
    }
  } catch (...) {
    rethrow_forced_unwind();
    thrown = std::current_exception();
  }
  std::unique_lock lock(run.mutex);
  thrown = wait_for_handed_jobs(
      lock, run.finished, [&] { return run.running == 0; }, run.stopped, thrown);
  if (thrown) std::rethrow_exception(thrown);
  if (run.helper_thrown) std::rethrow_exception(run.helper_thrown);
}

void run_items(std::size_t items, std::size_t workers,
               const std::function<void(std::size_t, std::size_t)>& item) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  run_parts(std::min(workers, items), [&](std::size_t worker) {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t at = next.fetch_add(1, std::memory_order_relaxed);
      if (at >= items) return;
      // Items may be small (a constraint's side of two terms) and their own polls count
      // thousands of steps first: each is polled, on the caller as on the helpers.
      try {
        poll_interrupt();
        item(at, worker);
      } catch (...) {
        rethrow_forced_unwind();
        failed.store(true, std::memory_order_relaxed);
        throw;
      }
    }
  });
}

}  // namespace bq::support
