#include "support/helper_thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "support/forced_unwind.h"
#include "support/interrupt.h"
#include "support/process_signals.h"

namespace bq::support {

// Made once and never destroyed: the thread waits on it until the process ends.
struct HelperThread {
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> job;  // under mutex: the job to run, empty when none waits
  bool busy = false;          // under mutex: a job is handed over or running
  std::uint64_t ticket = 0;   // under mutex: counts the jobs handed over
  pid_t process = 0;          // the process whose thread this is
  pthread_t thread{};
  // Under helpers_mutex: the caller's processors and the one kept off when last steered.
  cpu_set_t steered_from{};
  int steered_off = -1;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return static_cast<bool>(job); });
      std::function<void()> next = std::move(job);
      job = nullptr;
      lock.unlock();
      next();
      next = nullptr;
      lock.lock();
      busy = false;
    }
  }
};

namespace {

// A woken thread is queued where its waker runs when the scheduler finds no idle processor
// (on a loaded machine): the caller, who goes on with its own work, then shares its processor
// with the job it handed off, and each runs half the time. Before it is woken, the helper is
// allowed the caller's processors but the one the caller is on, so that it shares another one
// instead; alone on a single processor it is allowed that one. Set only when either changed
// since the last job, and only a hint: nothing changes where the system refuses it.
void steer_off_caller(HelperThread& h) {
  const int here = sched_getcpu();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (here < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  if (here == h.steered_off && CPU_EQUAL(&allowed, &h.steered_from)) return;
  h.steered_from = allowed;
  h.steered_off = here;
  if (CPU_COUNT(&allowed) > 1) CPU_CLR(here, &allowed);
  (void)pthread_setaffinity_np(h.thread, sizeof allowed, &allowed);
}

std::mutex helpers_mutex;
// Of this process, or of the parent of a fork; made when first needed, the first ones first.
HelperThread* helpers[kHelperThreads] = {};

}  // namespace

HandedJob hand_to_helper_thread(std::function<void()> job) {
  const std::lock_guard guard(helpers_mutex);
  std::uint64_t ticket = 0;
  const pid_t process = getpid();  // a system call: once, not once for each busy helper
  for (HelperThread*& slot : helpers) {
    if (slot == nullptr || slot->process != process) {
      // None yet, or the one of the process this one was forked from, whose thread is not
      // here: a new one (the old one is left as it is).
      try {
        auto made = std::make_unique<HelperThread>();
        made->process = process;
        const ProcessSignalsBlocked inherited_by_the_thread;
        std::thread thread([h = made.get()] { h->work(); });
        made->thread = thread.native_handle();
        thread.detach();
        slot = made.release();
      } catch (...) {
        rethrow_forced_unwind();
        return {};
      }
    }
    HelperThread* h = slot;
    {
      const std::lock_guard lock(h->mutex);
      if (h->busy) continue;
      h->busy = true;
      h->job = std::move(job);
      ticket = ++h->ticket;
    }
    steer_off_caller(*h);
    h->wake.notify_one();
    return HandedJob(h, ticket);
  }
  return {};
}

bool HandedJob::take_back() noexcept {
  if (helper_ == nullptr) return false;
  std::function<void()> dropped;
  {
    const std::lock_guard lock(helper_->mutex);
    // Still in its slot: the thread has not taken it (a job handed after it cannot be there
    // before this one has left the slot, and it carries another ticket).
    if (!helper_->job || helper_->ticket != ticket_) return false;
    dropped = std::move(helper_->job);
    helper_->job = nullptr;
    helper_->busy = false;
  }
  helper_ = nullptr;
  return true;  // `dropped` dies here, outside the helper's lock
}

std::exception_ptr wait_for_handed_jobs(std::unique_lock<std::mutex>& lock,
                                        std::condition_variable& finished,
                                        const std::function<bool()>& ended,
                                        std::atomic<bool>& stopped, std::exception_ptr thrown) {
  while (!thrown && !finished.wait_for(lock, std::chrono::milliseconds(20), ended)) {
    lock.unlock();
    try {
      poll_interrupt();
    } catch (...) {
      rethrow_forced_unwind();
      thrown = std::current_exception();
    }
    lock.lock();
  }
  if (thrown && !ended()) {
    stopped.store(true, std::memory_order_release);
    stop_helper();
    finished.wait(lock, ended);
    helper_stopped();
  }
  return thrown;
}

}  // namespace bq::support
