// A few threads kept for work a caller hands off and waits for later (a compile's detection run
// beside the compile, the parts of a long encoding). A thread made for each call would pay
// every time for what a thread builds as it works: its allocator arena, its thread-local state,
// its large stack for deep expressions. Each runs one job at a time; a job that finds every
// thread busy, or no thread to be had, is refused and the caller does the work itself. A
// thread is made only when the ones before it are busy, and never joined (it waits for the next
// job until the process ends); after a fork the child, which has no copy of them, makes its own
// when first asked.
//
// On a loaded machine a woken helper may wait milliseconds for a processor: a caller that
// needs the work done before any thread has started it takes the job back (HandedJob) and does
// the work itself rather than wait for the helper to come round.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace bq::support {

// At most this many helper threads.
inline constexpr std::size_t kHelperThreads = 16;

struct HelperThread;

// A job handed to a helper thread (or refused), which the caller may take back while no thread
// has started it.
class HandedJob {
 public:
  HandedJob() = default;
  HandedJob(HelperThread* helper, std::uint64_t ticket) : helper_(helper), ticket_(ticket) {}

  // A helper thread took the job.
  bool handed() const { return helper_ != nullptr; }
  // True when the job was handed and no thread has started it yet: it is dropped unrun (the
  // caller does its work itself) and the helper is free again. False once it has started, or
  // when it was never handed.
  bool take_back() noexcept;

 private:
  HelperThread* helper_ = nullptr;
  std::uint64_t ticket_ = 0;
};

// Runs `job` on a free helper thread; not handed when no thread took it. The job must not
// throw; the caller learns that it ended through what the job does (it outlives nothing it
// refers to).
HandedJob hand_to_helper_thread(std::function<void()> job);
// The same, for a caller that never takes the job back.
inline bool run_on_helper_thread(std::function<void()> job) {
  return hand_to_helper_thread(std::move(job)).handed();
}

// Waits until `ended()`, which the caller's jobs make true under the mutex `lock` holds and
// signal through `finished`, answering Ctrl-C meanwhile (a poll every 20 ms). When `thrown` is
// given, or a poll throws, the jobs (whose HelperPolls watch `stopped`) are stopped and waited
// for, and that exception is returned; null when the jobs ended by themselves.
std::exception_ptr wait_for_handed_jobs(std::unique_lock<std::mutex>& lock,
                                        std::condition_variable& finished,
                                        const std::function<bool()>& ended,
                                        std::atomic<bool>& stopped, std::exception_ptr thrown);

}  // namespace bq::support
