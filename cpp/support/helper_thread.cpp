#include "support/helper_thread.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "support/forced_unwind.h"
#include "support/interrupt.h"
#include "support/memory_budget.h"
#include "support/process_signals.h"

namespace bq::support {

// Made once and never destroyed: the thread waits on it until the process ends.
struct HelperThread {
  std::mutex mutex;
  std::condition_variable wake;
  bool ready = false;         // under mutex: the thread holds what it first allocates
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

// A helper's stack: address space each thread holds for as long as the process lives (the
// system's default is the main thread's limit, often 8 MiB). Its jobs' traversals of deep trees
// go on on a large stack of their own (ast/deep_recursion.h), which bounds what they take here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kHelperStackBytes = std::size_t{8} << 20;  // frames several times larger
#else
constexpr std::size_t kHelperStackBytes = std::size_t{4} << 20;
#endif

// A thread's first allocation gives it an allocator arena of its own, 64 MiB of address space
// however little it holds, up to eight arenas for each processor: the helpers of a large
// machine would hold a gigabyte of address space they barely use. Past this many arenas (what
// the allocator allows a machine of one processor) threads share them, which costs a compile's
// parts nothing measurable. Set before the first helper starts, unless the user has set it.
constexpr int kAllocatorArenas = 8;

void bound_allocator_arenas() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::strstr(tunables, "arena_max") != nullptr) return;
  (void)mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

// Written first on a helper, so that its thread-local storage is allocated while the room it
// was started in is there, not in a job that may come when memory is short (the loader ends the
// process when that allocation fails).
thread_local volatile bool on_helper_thread = false;

// Its starter waits until the thread has mapped what it maps for itself first.
void* run_helper_thread(void* helper) {
  auto& h = *static_cast<HelperThread*>(helper);
  on_helper_thread = true;
  (void)std::uncaught_exceptions();  // the C++ runtime's, which a job's first exception takes
  map_thread_allocator();
  {
    const std::lock_guard lock(h.mutex);
    h.ready = true;
  }
  h.wake.notify_all();
  h.work();
  return nullptr;
}

// Starts `h`'s thread, detached; false when the system has none to give.
bool start_helper_thread(HelperThread& h) {
  static const bool arenas_bounded = (bound_allocator_arenas(), true);
  (void)arenas_bounded;
  if (!room_for_a_thread(kHelperStackBytes)) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool started = pthread_attr_setstacksize(&attributes, kHelperStackBytes) == 0 &&
                       pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&h.thread, &attributes, &run_helper_thread, &h) == 0;
  pthread_attr_destroy(&attributes);
  // Not waited for here: on a loaded machine a new thread may wait many milliseconds for a
  // processor (a process's first compile waited for its detection helper so, off the processor,
  // then waited for one again). Its first job runs after it has mapped its arena, and a job taken
  // back before it ran waits for that (HandedJob::take_back): either way the call that started
  // it returns only once it has.
  return started;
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
        if (!start_helper_thread(*made)) return {};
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
    std::unique_lock lock(helper_->mutex);
    // Still in its slot: the thread has not taken it (a job handed after it cannot be there
    // before this one has left the slot, and it carries another ticket).
    if (!helper_->job || helper_->ticket != ticket_) return false;
    dropped = std::move(helper_->job);
    helper_->job = nullptr;
    helper_->busy = false;
    // A thread just started maps its arena before the caller goes on, so that it is never
    // mapped in a later call, which may run under an address-space limit set in between.
    helper_->wake.wait(lock, [h = helper_] { return h->ready; });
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
