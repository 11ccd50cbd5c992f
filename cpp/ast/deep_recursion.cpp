#include "ast/deep_recursion.h"
#include "ast/stack_restart.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <ucontext.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "support/background_release.h"
#include "support/forced_unwind.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/main_thread.h"
#include "support/nesting_too_deep.h"
#include "support/out_of_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define BQ_ANNOTATE_STACK_SWITCHES 1
#endif
// The thread sanitizer keeps a shadow stack per thread: a switch it is not told of corrupts it.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define BQ_ANNOTATE_FIBERS 1
// The large stack's entry ends by switching back to the caller's fiber: an exit the sanitizer
// recorded after that switch would pop a frame off the caller's shadow stack, one more at each
// deep run, until a report walks below its start.
#define BQ_FIBER_ENTRY __attribute__((no_sanitize_thread))
#else
#define BQ_FIBER_ENTRY
#endif

namespace bq::ast {

namespace {

// Levels a traversal may take on the caller's stack: about 1 MiB of frames in an optimised
// build. The frame-address check below also applies, whatever the frames weigh.
constexpr std::uint32_t kOrdinaryLevels = 1500;
// Room left free below the deepest step of the ordinary stack: the rest of a step, throwing
// the exception that abandons the traversal, signal handlers.
constexpr std::size_t kOrdinaryReserve = 256 * 1024;
// The large stack (kDeepStackBytes at most): reserved without committing memory (pages are
// touched only as used), first this much, which the traversals of all but the deepest trees fit
// in. A frame at its floor grows it downwards, in place; what a run grew it by is given back
// when the run ends, so that the address space a thread holds follows the trees it meets.
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer is told the stack's bounds as a run starts: the stack keeps its size.
constexpr std::size_t kFirstDeepStack = kDeepStackBytes;
#else
constexpr std::size_t kFirstDeepStack = std::size_t{16} << 20;
#endif
constexpr std::size_t kGuardBytes = 64 * 1024;
constexpr std::size_t kDeepReserve = 1024 * 1024;
// Pages of the large stack kept between runs, from its top: what the traversals of ordinary
// trees touch. Below, pages a run touched are given back when it ends.
constexpr std::size_t kWarmDeepStack = std::size_t{8} << 20;
// Where large stacks are placed: slots of kDeepStackBytes each, one below the other, the
// highest kPlacementGap below the process's other mappings. A stack sits at the top of its
// slot and grows down into it, so that no thread's stack is ever placed in the room another's
// grows into (stacks of threads started together were placed right below one another, and
// the upper one could not grow). The kernel puts a new mapping into the highest gap that holds
// it, going down from the top, so the process's own mappings fill the gap above the slots
// before they reach them. Smaller gaps, down to the last, are tried where the address space is
// smaller. A thread past the last slot gets a stack of the largest size at once, where the
// kernel places it (under an address-space limit, of the size asked, growing while the room
// below is free).
constexpr std::uintptr_t kPlacementGap = std::uintptr_t{256} << 30;
constexpr std::uintptr_t kSmallestPlacementGap = std::uintptr_t{4} << 30;
constexpr std::size_t kStackSlots = 256;

thread_local RecursionState state{.limit = kOrdinaryLevels};
// The main thread's, reached without the thread-local lookup (support/main_thread.h).
constinit RecursionState main_thread_state{.limit = kOrdinaryLevels};

// The calling thread's stack: [low, high). Both 0 when it cannot be read.
struct ThreadStack {
  bool known = false;
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

thread_local ThreadStack thread_stack;
thread_local bool thread_stack_read = false;

const ThreadStack& calling_thread_stack() {
  if (!thread_stack_read) {
    thread_stack_read = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr && size != 0) {
        thread_stack.low = reinterpret_cast<std::uintptr_t>(addr);
        thread_stack.high = thread_stack.low + size;
        thread_stack.known = true;
      }
      pthread_attr_destroy(&attr);
    }
  }
  return thread_stack;
}

void* map_stack_pages(void* at, std::size_t bytes, int flags) {
  return mmap(at, bytes, PROT_READ | PROT_WRITE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK | flags, -1, 0);
}

// `bytes` mapped at `at` and nowhere else; MAP_FAILED with errno EEXIST when something is there.
void* map_stack_pages_at(std::uintptr_t at, std::size_t bytes) {
  void* const wanted = reinterpret_cast<void*>(at);
  void* const p = map_stack_pages(wanted, bytes, MAP_FIXED_NOREPLACE);
  if (p == MAP_FAILED || p == wanted) return p;
  munmap(p, bytes);  // a kernel that takes the address as a hint only
  errno = EEXIST;
  return MAP_FAILED;
}

constexpr const char* kDeepStackPurpose = "the stack of a deeply nested expression";

enum class Growth { grown, taken, no_memory };

// The slots' place, fixed by the process's first large stack (a forked child keeps its
// parent's, and the slots of its parent's other threads stay taken: their pages are there too).
struct StackSlots {
  std::uintptr_t top = 0;  // the top of the first slot
  std::size_t count = 0;   // 0 where the address space has no room for them
  std::atomic<bool> taken[kStackSlots] = {};
};

StackSlots& stack_slots() {
  static StackSlots* const slots = [] {
    auto* made = new StackSlots;  // never destroyed: threads may end after the process's exit
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* const p = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return made;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    munmap(p, page);
    for (std::uintptr_t gap = kPlacementGap; gap >= kSmallestPlacementGap; gap /= 8) {
      if (at < gap + kSmallestPlacementGap + kDeepStackBytes) continue;
      made->top = (at - gap) / kDeepStackBytes * kDeepStackBytes;
      made->count = std::min(kStackSlots, (made->top - kSmallestPlacementGap) / kDeepStackBytes);
      break;
    }
    return made;
  }();
  return *slots;
}

constexpr std::size_t kNoSlot = kStackSlots;

// The first free slot from `from` on, taken; kNoSlot when every one is taken.
std::size_t take_stack_slot(std::size_t from) {
  StackSlots& slots = stack_slots();
  for (std::size_t i = from; i < slots.count; ++i) {
    bool free = false;
    if (!slots.taken[i].load(std::memory_order_relaxed) &&
        slots.taken[i].compare_exchange_strong(free, true, std::memory_order_acq_rel))
      return i;
  }
  return kNoSlot;
}

void give_back_stack_slot(std::size_t slot) {
  if (slot != kNoSlot) stack_slots().taken[slot].store(false, std::memory_order_release);
}

// [base, top): a guard at the bottom, then the pages a traversal's frames use, from the top.
class StackMapping {
 public:
  explicit StackMapping(std::size_t bytes) : first_(bytes) {
    void* p = MAP_FAILED;
    bool limited = false;
    // At the top of the first free slot where nothing else is.
    for (std::size_t from = 0; from < kNoSlot;) {
      const std::size_t slot = take_stack_slot(from);
      if (slot == kNoSlot) break;
      p = map_stack_pages_at(stack_slots().top - slot * kDeepStackBytes - bytes, bytes);
      if (p != MAP_FAILED) {
        slot_ = slot;
        break;
      }
      const int error = errno;
      give_back_stack_slot(slot);
      limited = error == ENOMEM;
      if (limited) break;  // under a limit: where the kernel finds room, if anywhere
      from = slot + 1;
    }
    if (p == MAP_FAILED && !limited && bytes < kDeepStackBytes) {
      // No slot: what is mapped next lands right below, so the stack never needs to grow.
      p = map_stack_pages(nullptr, kDeepStackBytes, 0);
      if (p != MAP_FAILED) bytes = first_ = kDeepStackBytes;
    }
    if (p == MAP_FAILED) p = map_stack_pages(nullptr, bytes, 0);
    // No room (an address-space limit, overcommitting switched off) is an allocation no memory
    // holds, as is a guard page the kernel has no mapping left for.
    if (p == MAP_FAILED) support::throw_allocation_failure(bytes, kDeepStackPurpose);
    base_ = static_cast<char*>(p);
    top_ = base_ + bytes;
    // Overflow faults instead of corrupting memory.
    if (mprotect(base_, kGuardBytes, PROT_NONE) != 0) {
      munmap(base_, bytes);
      give_back_stack_slot(slot_);
      support::throw_allocation_failure(bytes, kDeepStackPurpose);
    }
  }
  ~StackMapping() {
    munmap(base_, size());
    give_back_stack_slot(slot_);
  }
  StackMapping(const StackMapping&) = delete;
  StackMapping& operator=(const StackMapping&) = delete;

  std::size_t size() const { return static_cast<std::size_t>(top_ - base_); }
  void* usable_base() const { return base_ + kGuardBytes; }
  std::size_t usable_size() const { return size() - kGuardBytes; }
  std::uintptr_t floor() const {
    return reinterpret_cast<std::uintptr_t>(usable_base()) + kDeepReserve;
  }

  // What grow() adds: the stack doubles, to kDeepStackBytes at most.
  std::size_t growth() const { return std::min(size(), kDeepStackBytes - size()); }
  // Grows by pages mapped right below; the guard moves to their bottom. Taken when something
  // else is there.
  Growth grow() {
    const std::size_t added = growth();
    const auto base = reinterpret_cast<std::uintptr_t>(base_);
    if (added == 0 || base < added) return Growth::taken;
    void* const p = map_stack_pages_at(base - added, added);
    if (p == MAP_FAILED) return errno == ENOMEM ? Growth::no_memory : Growth::taken;
    if (mprotect(p, kGuardBytes, PROT_NONE) != 0 ||
        mprotect(base_, kGuardBytes, PROT_READ | PROT_WRITE) != 0) {
      munmap(p, added);
      return Growth::no_memory;
    }
    base_ = static_cast<char*>(p);
    return Growth::grown;
  }

  // Back to the first size: the pages a run grew it by are unmapped.
  void shrink() {
    char* const first_base = top_ - first_;
    if (base_ == first_base) return;
    if (mprotect(first_base, kGuardBytes, PROT_NONE) != 0) return;  // stays as large
    munmap(base_, static_cast<std::size_t>(first_base - base_));
    base_ = first_base;
  }

  // Gives back the pages between the lowest frame a run had (less the room below a frame that
  // its non-recursive callees use) and the warm top.
  void release_below_warm_top(std::uintptr_t lowest_frame) const {
    const std::uintptr_t low = lowest_touched(lowest_frame);
    const std::uintptr_t warm = warm_top();
    if (low < warm) madvise(reinterpret_cast<void*>(low), warm - low, MADV_DONTNEED);
  }

  // The bytes of the pages a run, its lowest frame given, touched below the warm top (those it
  // grew the stack by among them): what is given back after it.
  std::size_t touched_past_warm_top(std::uintptr_t lowest_frame) const {
    const std::uintptr_t low = lowest_touched(lowest_frame);
    const std::uintptr_t warm = warm_top();
    return low < warm ? static_cast<std::size_t>(warm - low) : 0;
  }

 private:
  std::uintptr_t warm_top() const {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(usable_base());
    if (usable_size() <= kWarmDeepStack) return base;
    return (base + usable_size() - kWarmDeepStack) / page * page;
  }
  std::uintptr_t lowest_touched(std::uintptr_t lowest_frame) const {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(usable_base());
    if (lowest_frame == UINTPTR_MAX) return UINTPTR_MAX;
    // A frame below the base was on pages the run grew the stack by.
    return lowest_frame > base + kDeepReserve ? (lowest_frame - kDeepReserve) / page * page : base;
  }

  std::size_t first_;
  std::size_t slot_ = kNoSlot;
  char* base_ = nullptr;
  char* top_ = nullptr;
};

struct DeepRun {
  void (*body)(void*);
  void* context;
  StackMapping* stack;
  // The body may be abandoned and run again from its start (ast::run_guarded's traversals).
  bool may_run_again;
  std::exception_ptr error;
  // Abandoned because its stack could not grow where it is.
  bool wants_larger_stack = false;
  ucontext_t caller{};
  ucontext_t callee{};
  // Address-sanitizer bookkeeping of the switch back to the caller's stack.
  const void* caller_stack_bottom = nullptr;
  std::size_t caller_stack_size = 0;
  // Thread-sanitizer fibers of the two stacks.
  void* caller_fiber = nullptr;
  void* callee_fiber = nullptr;
  // The thread was ended on the large stack: it is ended again on the caller's.
  bool thread_ended = false;
};

thread_local DeepRun* current_run = nullptr;

// Entry of the large stack. Exceptions never cross the stack switch: they are carried back.
thread_local bool restarting = false;

// Leaves the large stack for the caller's, where the run returns (abandoning the frames left
// on this one).
[[noreturn]] BQ_FIBER_ENTRY void resume_caller(DeepRun* run) {
#ifdef BQ_ANNOTATE_STACK_SWITCHES
  // This stack is left for good: its fake frames are released.
  __sanitizer_start_switch_fiber(nullptr, run->caller_stack_bottom, run->caller_stack_size);
#endif
#ifdef BQ_ANNOTATE_FIBERS
  __tsan_switch_to_fiber(run->caller_fiber, 0);
#endif
  setcontext(&run->caller);
  std::abort();  // setcontext returns only when the context is unusable, which it is not
}

// A thread ended while it runs on the large stack (support/forced_unwind.h) cannot be unwound
// across the switch, where the unwinder finds the end of this stack and skips the caller's
// frames. This stack's frames are unwound up to here; then the caller's stack takes over and
// the thread is ended again there (run_on_deep_stack), which unwinds the rest.
struct EndedThreadGoesBack {
  DeepRun* run;
  bool returned = false;
  explicit EndedThreadGoesBack(DeepRun* r) : run(r) {}
  EndedThreadGoesBack(const EndedThreadGoesBack&) = delete;
  EndedThreadGoesBack& operator=(const EndedThreadGoesBack&) = delete;
  ~EndedThreadGoesBack() {
    if (returned) return;
    run->thread_ended = true;
    resume_caller(run);
  }
};

BQ_FIBER_ENTRY void deep_entry() {
  restarting = false;
  DeepRun* run = current_run;
#ifdef BQ_ANNOTATE_STACK_SWITCHES
  __sanitizer_finish_switch_fiber(nullptr, &run->caller_stack_bottom, &run->caller_stack_size);
#endif
  {
    EndedThreadGoesBack ended{run};
    try {
      run->body(run->context);
    } catch (const StackBudgetExceeded&) {
      run->wants_larger_stack = true;
    } catch (...) {
      support::rethrow_forced_unwind();
      run->error = std::current_exception();
    }
    ended.returned = true;
  }
  resume_caller(run);
}

}  // namespace

RecursionState& recursion_state() { return support::on_main_thread() ? main_thread_state : state; }

void enter_ordinary_stack(RecursionState& s) {
  const ThreadStack& stack = calling_thread_stack();
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!stack.known || frame < stack.low || frame >= stack.high) {
    s.stack_floor = 0;  // a stack we do not know (a coroutine's, say): count levels only
    s.switch_floor = 0;
    return;
  }
  const std::size_t reserve = std::min(kOrdinaryReserve, (stack.high - stack.low) / 4);
  s.stack_floor = stack.low + reserve;
  s.switch_floor = frame > s.stack_floor ? s.stack_floor + (frame - s.stack_floor) / 3 : frame;
}

bool little_stack_left(std::size_t bytes) {
  const ThreadStack& stack = calling_thread_stack();
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!stack.known || frame < stack.low || frame >= stack.high) return false;
  return frame - stack.low < bytes;
}

bool detail::restarting_on_large_stack() { return restarting; }

void RecursionStep::poll_interrupt(RecursionState& s) {
  s.steps_to_poll = RecursionState::kStepsBetweenPolls;
  support::poll_interrupt();
}

void RecursionStep::make_room(RecursionState& s) {
  if (!s.on_deep_stack) {
    restarting = true;  // until the large stack takes the traversal again
    throw StackBudgetExceeded{};
  }
  // Under the level limit, the frame is at the large stack's floor.
  StackMapping& stack = *current_run->stack;
  if (s.depth < s.limit && stack.size() < kDeepStackBytes) {
    switch (stack.grow()) {
      case Growth::grown:
        s.stack_floor = stack.floor();
        return;
      case Growth::no_memory:
        support::throw_allocation_failure(stack.growth(), kDeepStackPurpose);
      case Growth::taken:
        if (current_run->may_run_again) {
          restarting = true;  // as on the ordinary stack
          throw StackBudgetExceeded{};
        }
        break;
    }
  }
  throw support::NestingTooDeep(
      "maximum recursion depth exceeded: expression nesting deeper "
      "than " +
      std::to_string(s.depth) + " levels");
}

namespace {

// The calling thread's large stack, reserved at its first deep traversal. Only one traversal
// runs on it at a time: a guarded traversal on the large stack never switches again.
thread_local std::unique_ptr<StackMapping> thread_deep_stack;

// Pages given back after a run take time in proportion: hundreds of MiB after a million
// levels, a twentieth of a second and more, in which nothing polls for Ctrl-C (a walk that
// returns a stop rather than throwing it, support/returned_stop.h, ends its run normally).
// From this many, or after a run that threw, the stack is given back on another thread.
constexpr std::size_t kGivenBackElsewhere = std::size_t{64} << 20;

// One run of `body` on `*owned`; false when it was abandoned for a larger stack. A stack handed
// to another thread to be given back (kGivenBackElsewhere) leaves `*owned` empty, made anew by
// the next run.
bool run_once(std::unique_ptr<StackMapping>& owned, void (*body)(void*), void* context,
              bool may_run_again) {
  StackMapping& stack = *owned;
  DeepRun run{body, context, &stack, may_run_again, nullptr};
  if (getcontext(&run.callee) != 0) {
    support::throw_internal_error("could not prepare a stack for a deeply nested expression");
  }
  run.callee.uc_stack.ss_sp = stack.usable_base();
  run.callee.uc_stack.ss_size = stack.usable_size();
  run.callee.uc_link = &run.caller;
  makecontext(&run.callee, &deep_entry, 0);

  RecursionState& thread_state = recursion_state();
  const RecursionState saved = thread_state;
  DeepRun* const saved_run = current_run;
  thread_state =
      RecursionState{.limit = kDeepLevels, .on_deep_stack = true, .stack_floor = stack.floor()};
  current_run = &run;
#ifdef BQ_ANNOTATE_STACK_SWITCHES
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, stack.usable_base(), stack.usable_size());
#endif
#ifdef BQ_ANNOTATE_FIBERS
  run.caller_fiber = __tsan_get_current_fiber();
  run.callee_fiber = __tsan_create_fiber(0);
  __tsan_switch_to_fiber(run.callee_fiber, 0);
#endif
  const int rc = swapcontext(&run.caller, &run.callee);
#ifdef BQ_ANNOTATE_STACK_SWITCHES
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
#ifdef BQ_ANNOTATE_FIBERS
  __tsan_destroy_fiber(run.callee_fiber);
#endif
  current_run = saved_run;
  const std::uintptr_t lowest_frame = thread_state.lowest_frame;
  thread_state = saved;
  const std::size_t given_back = stack.touched_past_warm_top(lowest_frame);
  if ((given_back >= kGivenBackElsewhere || (run.error && given_back > 0)) &&
      !support::on_release_thread()) {
    support::release_in_background(owned);
  } else {
    stack.shrink();
    stack.release_below_warm_top(lowest_frame);
  }
  if (rc != 0)
    support::throw_internal_error("could not switch to the stack of a deeply nested expression");
  if (run.thread_ended) pthread_exit(nullptr);
  if (run.error) std::rethrow_exception(run.error);
  return !run.wants_larger_stack;
}

}  // namespace

namespace {

// The calling thread's large stack of the first size, made if it has none; false when the
// address space has no room for it (an address-space limit nearly reached), with the failure
// in `failure`.
bool have_first_deep_stack(std::exception_ptr& failure) {
  if (thread_deep_stack) return true;
  try {
    thread_deep_stack = std::make_unique<StackMapping>(kFirstDeepStack);
    return true;
  } catch (const support::OutOfMemory&) {
    failure = std::current_exception();
  }
  return false;
}

// `body` on the calling thread's own stack, within its ordinary budget: where the large stack
// cannot be mapped, a walk that is shallow still runs (after one compile ran out under an
// address-space limit, the heap keeps the address space it grew to, and every later compile,
// however small, would fail). One that needs more ends with `failure`.
void run_on_ordinary_stack(void (*body)(void*), void* context, const std::exception_ptr& failure) {
  RecursionState& s = recursion_state();
  if (s.depth == 0) enter_ordinary_stack(s);
  try {
    body(context);
    return;
  } catch (const StackBudgetExceeded&) {
    restarting = false;
  }
  std::rethrow_exception(failure);
}

}  // namespace

void run_on_deep_stack(void (*body)(void*), void* context, bool may_run_again) {
  if (std::exception_ptr failure; !have_first_deep_stack(failure)) {
    // A traversal abandoned on the ordinary stack is not tried there again.
    const bool ordinary_stack_used_up = restarting;
    restarting = false;
    if (ordinary_stack_used_up) std::rethrow_exception(failure);
    run_on_ordinary_stack(body, context, failure);
    return;
  }
  if (run_once(thread_deep_stack, body, context, may_run_again)) return;
  // Its stack could not grow where it is: again on a stack placed anew, twice as large as the
  // last (growing in place too), until one holds it or the largest ends it. The thread's next
  // traversal gets a stack of the first size again.
  std::size_t bytes = thread_deep_stack->size();
  thread_deep_stack.reset();  // first: under a limit, room for the next
  restarting = false;  // the abandoned run has unwound: none is pending if none can be mapped
  for (;;) {
    bytes = std::min(2 * bytes, kDeepStackBytes);
    auto larger = std::make_unique<StackMapping>(bytes);
    if (run_once(larger, body, context, bytes < kDeepStackBytes)) return;
  }
}

}  // namespace bq::ast
