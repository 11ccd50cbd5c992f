#include "support/helper_thread.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace bq::support {

namespace {

// Made once and never destroyed: the thread waits on it until the process ends.
struct Helper {
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> job;  // under mutex: the job to run, empty when none waits
  bool busy = false;          // under mutex: a job is handed over or running
  pid_t process = 0;          // the process whose thread this is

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

std::mutex helpers_mutex;
// Of this process, or of the parent of a fork; made when first needed, the first ones first.
Helper* helpers[kHelperThreads] = {};

}  // namespace

bool run_on_helper_thread(std::function<void()> job) {
  const std::lock_guard guard(helpers_mutex);
  for (Helper*& slot : helpers) {
    if (slot == nullptr || slot->process != getpid()) {
      // None yet, or the one of the process this one was forked from, whose thread is not
      // here: a new one (the old one is left as it is).
      try {
        auto made = std::make_unique<Helper>();
        made->process = getpid();
        std::thread([h = made.get()] { h->work(); }).detach();
        slot = made.release();
      } catch (...) {
        return false;
      }
    }
    Helper* h = slot;
    {
      const std::lock_guard lock(h->mutex);
      if (h->busy) continue;
      h->busy = true;
      h->job = std::move(job);
    }
    h->wake.notify_one();
    return true;
  }
  return false;
}

}  // namespace bq::support
