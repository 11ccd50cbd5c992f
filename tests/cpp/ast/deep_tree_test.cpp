// Trees far deeper than the ordinary stack: traversals move to a large stack and succeed,
// and only absurd depths end in an internal error, never in a crash.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ast/binders.h"
#include "deep_levels.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/nesting_too_deep.h"
#include "support/out_of_memory.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// ((leaf + x) + x) + ... with `levels` additions.
Ref chain(Ref leaf, const Ref& x, int levels) {
  Ref e = std::move(leaf);
  for (int i = 0; i < levels; ++i) e = add(e, x);
  return e;
}

TEST(DeepTrees, TraversalsSucceedFarBeyondTheOrdinaryStack) {
  constexpr int kLevels = kManyLevels;
  const Ref x = fvar("x");
  const Ref a = chain(bvar(0, 0), x, kLevels);
  const Ref b = chain(bvar(0, 0, span_at(4)), x, kLevels);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(hash_value(a->inner), hash_value(b->inner));
  EXPECT_FALSE(*a == *chain(bvar(0, 1), x, kLevels));

  const std::vector<Ref> args = {fvar("y")};
  const Ref opened = instantiate_bound_vars<L>(*a, 0, args);
  EXPECT_EQ(*opened, *chain(fvar("y"), x, kLevels));
  const std::vector<support::Symbol> names = {sym("y")};
  EXPECT_EQ(*abstract_free_vars_located<L>(*opened, 0, names), *a);
}

// Comparing or hashing a tree of millions of nodes stops on Ctrl-C from the traversal's own
// steps, on the large stack too, and leaves the thread's depth count as it was.
TEST(DeepTrees, TraversalsStopOnAnInterruptFromTheirSteps) {
  const Ref x = fvar("x");
  const Ref a = chain(bvar(0, 0), x, kManyLevels);
  const Ref b = chain(bvar(0, 0), x, kManyLevels);
  const std::vector<std::function<void()>> traversals = {[&] { (void)(*a == *b); },
                                                         [&] { (void)hash_value(a->inner); }};
  support::set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  for (const auto& traverse : traversals) {
    support::request_interrupt();
    EXPECT_THROW(traverse(), support::Interrupted);
    EXPECT_FALSE(support::interrupt_requested());
    EXPECT_EQ(recursion_state().depth, 0u);
  }
  EXPECT_EQ(*a, *b);  // nothing flagged: the traversal runs to its end
}

TEST(DeepTrees, InternalErrorsRaisedOnTheLargeStackReachTheCaller) {
  const Ref deep = chain(bvar(0, 3), fvar("x"), 5000);
  const std::vector<Ref> args = {fvar("y")};
  EXPECT_THROW(instantiate_bound_vars<L>(*deep, 0, args), support::InternalError);
}

// A static is destroyed at exit after the thread's thread_local objects; the tree it holds
// must still be released without touching them (a fault here aborts the test program).
TEST(DeepTrees, TreeHeldByAStaticIsReleasedAtExit) {
  { const Ref dropped = chain(bvar(0, 0), fvar("x"), 100); }  // gives the queue a buffer
  static const Ref parked = chain(bvar(0, 0), fvar("x"), 100);
  EXPECT_NE(parked.get(), nullptr);
}

// Past the large stack's budget a traversal ends with NestingTooDeep (a RecursionError in
// Python), not a crash and not the panic of a broken invariant.
TEST(DeepTrees, AbsurdDepthIsNestingTooDeepNotACrash) {
  const Ref deep = chain(bvar(0, 0), fvar("x"), static_cast<int>(ast::kDeepLevels) + 1000);
  EXPECT_THROW((void)hash_value(deep->inner), support::NestingTooDeep);
  // The thread's own stack is usable again afterwards.
  EXPECT_EQ(*add(fvar("a"), fvar("b")), *add(fvar("a"), fvar("b")));
}

TEST(DeepTrees, KeysMergedInsideADeepTraversalAreComparedOnTheSameLargeStack) {
  // Opening the dict runs at the top of a deep key; building the new entries hashes and
  // compares those deep keys from within the traversal, so the nested traversals start on
  // the large stack too.
  constexpr int kLevels = 5000;
  const Ref x = fvar("x");
  const Ref e = dict(
      {{chain(bvar(0, 0), x, kLevels), int_lit(1)}, {chain(fvar("y"), x, kLevels), int_lit(2)}});
  const std::vector<Ref> args = {fvar("y")};
  const Ref opened = instantiate_bound_vars<L>(*e, 0, args);
  const auto* d = opened->inner.get_if<E::Dict>();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->entries.size(), 1u);
  EXPECT_EQ(*d->entries.entries()[0].second, *int_lit(2));
}

// Runs `job` on a new thread whose stack has `bytes` bytes.
void run_on_thread_with_stack(std::size_t bytes, std::function<void()> job) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A recursion whose every level is a guarded traversal of its own (as typing a child goes
// through an entry point) counts how often its levels run.
int guarded_levels(int levels, int& runs) {
  RecursionStep step;
  ++runs;
  if (levels == 0) return 0;
  return run_guarded([&] { return guarded_levels(levels - 1, runs); }) + 1;
}

TEST(DeepTrees, NestedGuardedTraversalsGoOnOnTheLargeStackWithoutStartingOver) {
  for (const int levels : {5000, kManyLevels}) {
    int runs = 0;
    EXPECT_EQ(run_guarded([&] { return guarded_levels(levels, runs); }), levels);
    EXPECT_EQ(runs, levels + 1);
  }
  // A failure deep down reaches the caller through every level.
  int runs = 0;
  EXPECT_THROW(run_guarded([&] {
                 guarded_levels(kManyLevels, runs);
                 support::throw_internal_error("after the traversal");
                 return 0;
               }),
               support::InternalError);
  struct Deep {};
  std::function<int(int)> throwing = [&](int levels) -> int {
    RecursionStep step;
    if (levels == 0) throw Deep{};
    return run_guarded([&] { return throwing(levels - 1); });
  };
  EXPECT_THROW(run_guarded([&] { return throwing(kManyLevels); }), Deep);
}

TEST(DeepTrees, ThreadsWithSmallStacksMoveToTheLargeStackInTime) {
  // 1000 levels stay under the level budget, but take more room than a 192 KiB stack has:
  // the frame-address check must move the traversals before the stack overflows.
  constexpr int kLevels = 1000;
  const Ref x = fvar("x");
  const Ref a = chain(bvar(0, 0), x, kLevels);
  const Ref b = chain(bvar(0, 0), x, kLevels);
  bool equal = false;
  bool opened_ok = false;
  run_on_thread_with_stack(192 * 1024, [&] {
    equal = *a == *b;
    const std::vector<Ref> args = {fvar("y")};
    opened_ok = *instantiate_bound_vars<L>(*a, 0, args) == *chain(fvar("y"), x, kLevels);
  });
  EXPECT_TRUE(equal);
  EXPECT_TRUE(opened_ok);
}

TEST(DeepTrees, ExceptionsBeingHandledByTheCallerSurviveATraversalOnTheLargeStack) {
  const Ref deep = chain(bvar(0, 3), fvar("x"), 5000);
  const std::vector<Ref> args = {fvar("y")};
  try {
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
    EXPECT_THROW(instantiate_bound_vars<L>(*deep, 0, args), support::InternalError);
    // The exception the caller is handling is still the current one.
    try {
      throw;
    } catch (const std::runtime_error& again) {
      EXPECT_STREQ(again.what(), "outer");
    }
  }
}

volatile std::sig_atomic_t alarms_seen = 0;

TEST(DeepTrees, SignalsArrivingOnTheLargeStackAreHandled) {
  struct sigaction action = {};
  action.sa_handler = [](int) { alarms_seen = alarms_seen + 1; };
  sigemptyset(&action.sa_mask);
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval every_ms = {{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);

  const Ref x = fvar("x");
  const Ref a = chain(bvar(0, 0), x, kManyLevels / 2);
  const Ref b = chain(bvar(0, 0), x, kManyLevels / 2);
  bool all_equal = true;
  for (int round = 0; round < 5; ++round) all_equal = all_equal && *a == *b;

  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_TRUE(all_equal);
  EXPECT_GT(alarms_seen, 0);
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs the address space
// The process's address space, as /proc/self/statm counts it.
std::size_t address_space_bytes() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In a child process: leaves `room` bytes of address space and exits with 0 when the two
// trees compare equal.
[[noreturn]] void compare_with_address_space_left(const Ref& a, const Ref& b, rlim_t room) {
  const rlim_t used = address_space_bytes();
  const rlimit limit{used + room, used + room};
  if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  std::_Exit(*a == *b ? 0 : 1);
}

TEST(DeepTrees, ALimitedAddressSpaceStillGetsALargeStack) {
  // With 400 MiB of address space left the large stack grows within it.
  const Ref x = fvar("x");
  const Ref a = chain(bvar(0, 0), x, 20000);
  const Ref b = chain(bvar(0, 0), x, 20000);
  EXPECT_EXIT(compare_with_address_space_left(a, b, rlim_t{400} << 20),
              ::testing::ExitedWithCode(0), "");
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A recursion of `levels` steps, each with a frame of over 2 KiB; `at_bottom` runs at the
// deepest.
int heavy_levels(int levels, const std::function<void()>& at_bottom) {
  RecursionStep step;
  volatile char room[2048];
  room[0] = static_cast<char>(levels);
  if (levels == 0) {
    at_bottom();
    return 0;
  }
  return heavy_levels(levels - 1, at_bottom) + 1 + (room[0] - room[0]);
}

// About 40 MiB of frames: more than the large stack's first reservation.
constexpr int kHeavyLevels = 20000;

TEST(DeepTrees, TheLargeStackHoldsTheAddressSpaceItsTraversalsNeed) {
  run_on_thread_with_stack(std::size_t{8} << 20, [] {
    const std::size_t before = address_space_bytes();
    // A traversal that needs little of the large stack holds little of it.
    std::size_t shallow = 0;
    auto read_shallow = [&] { shallow = address_space_bytes(); };
    detail::run_deep(read_shallow);
    EXPECT_LT(shallow, before + 64 * kMiB);
    // A deep one grows it as far as its frames go, and gives that back when it ends.
    std::size_t deepest = 0;
    const int levels = run_guarded(
        [&] { return heavy_levels(kHeavyLevels, [&] { deepest = address_space_bytes(); }); });
    EXPECT_EQ(levels, kHeavyLevels);
    EXPECT_GT(deepest, before + kHeavyLevels * std::size_t{2048});
    EXPECT_LT(address_space_bytes(), before + 64 * kMiB);
  });
}

// Maps the pages right below the calling thread's large stack (found from a frame on it and
// the process's mappings), so that it cannot grow in place; returns them for munmap.
std::pair<void*, std::size_t> take_the_room_below_the_large_stack() {
  std::uintptr_t frame = 0;
  auto read_frame = [&] { frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); };
  detail::run_deep(read_frame);
  std::uintptr_t start = 0;
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    unsigned long low = 0, high = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
      if (std::sscanf(line, "%lx-%lx", &low, &high) == 2 && low <= frame && frame < high) {
        start = low;
        break;
      }
    }
    std::fclose(maps);
  }
  if (start == 0) return {nullptr, 0};
  // Below the usable pages, the guard (a mapping of its own), then the room taken here.
  constexpr std::size_t kTaken = 8 * kMiB;
  const std::uintptr_t guard_pages = 64 * 1024;
  void* const at = reinterpret_cast<void*>(start - guard_pages - kTaken);
  void* const p =
      mmap(at, kTaken, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p != at) {
    if (p != MAP_FAILED) munmap(p, kTaken);
    return {nullptr, 0};
  }
  return {p, kTaken};
}

TEST(DeepTrees, AStackThatCannotGrowInPlaceRunsATraversalAgainOnALargerOne) {
  run_on_thread_with_stack(std::size_t{8} << 20, [] {
    const auto [taken, bytes] = take_the_room_below_the_large_stack();
    ASSERT_NE(taken, nullptr);
    int starts = 0;
    const int levels = run_guarded([&] {
      ++starts;
      return heavy_levels(kHeavyLevels, [] {});
    });
    EXPECT_EQ(levels, kHeavyLevels);
    // On the ordinary stack, on the large one that could not grow, on one placed anew.
    EXPECT_EQ(starts, 3);
    munmap(taken, bytes);
  });
}

TEST(DeepTrees, AWalkThatMustNotRunAgainEndsWhenItsStackCannotGrow) {
  run_on_thread_with_stack(std::size_t{8} << 20, [] {
    const auto [taken, bytes] = take_the_room_below_the_large_stack();
    ASSERT_NE(taken, nullptr);
    int starts = 0;
    auto walk = [&] {
      ++starts;
      return heavy_levels(kHeavyLevels, [] {});
    };
    EXPECT_THROW(detail::run_deep(walk, /*may_run_again=*/false), support::NestingTooDeep);
    EXPECT_EQ(starts, 1);
    munmap(taken, bytes);
  });
}

// `threads` threads take their large stacks one after another while the others are alive;
// then the last `walkers` of them run, at once, walks deeper than a stack's first size that
// must not run again. The levels each walker reached, -1 where its stack could not hold them.
std::vector<int> walks_of_threads_placed_in_turn(int threads, int walkers) {
  std::mutex mutex;
  std::condition_variable changed;
  int placed = 0;  // under mutex: threads whose large stack is there, in turn
  std::vector<int> levels(walkers, 0);
  std::vector<std::thread> started;
  for (int t = 0; t < threads; ++t) {
    started.emplace_back([&, t] {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return placed == t; });
        auto touch = [] {};
        detail::run_deep(touch);
        ++placed;
        changed.notify_all();
        changed.wait(lock, [&] { return placed == threads; });
      }
      const int walker = t - (threads - walkers);
      if (walker < 0) return;
      auto walk = [] { return heavy_levels(kHeavyLevels, [] {}); };
      try {
        levels[walker] = detail::run_deep(walk, /*may_run_again=*/false);
      } catch (const support::NestingTooDeep&) {
        levels[walker] = -1;
      }
    });
  }
  for (std::thread& thread : started) thread.join();
  return levels;
}

// Stacks of threads started together were placed right below one another: the upper one could
// not grow. Each grows in place now, none into another, also past the slots stacks are placed
// in (256 of them), where the kernel places a stack.
TEST(DeepTrees, LargeStacksOfLiveThreadsGrowWithoutMeetingEachOther) {
  for (const auto& [threads, walkers] : {std::pair{8, 8}, std::pair{300, 8}}) {
    const std::vector<int> levels = walks_of_threads_placed_in_turn(threads, walkers);
    for (int w = 0; w < walkers; ++w)
      EXPECT_EQ(levels[w], kHeavyLevels) << "walker " << w << " of " << threads << " threads";
  }
}

// In a child process: leaves `room` bytes of address space, runs a traversal that needs more
// stack than that, and exits with 0 when it ends with a MemoryError's text naming the stack.
[[noreturn]] void deep_traversal_with_address_space_left(rlim_t room) {
  const rlim_t used = address_space_bytes();
  const rlimit limit{used + room, used + room};
  if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  try {
    (void)run_guarded([] { return heavy_levels(kHeavyLevels, [] {}); });
  } catch (const support::OutOfMemory& failure) {
    std::_Exit(failure.message.find("for the stack of a deeply nested expression") !=
                       std::string::npos
                   ? 0
                   : 3);
  }
  std::_Exit(1);
}

TEST(DeepTrees, NoRoomToGrowTheLargeStackIsAnAllocationFailureThatSaysSo) {
  EXPECT_EXIT(deep_traversal_with_address_space_left(rlim_t{24} << 20),
              ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace bq::ast
