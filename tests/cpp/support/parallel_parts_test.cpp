// Work in parts at once: every part runs exactly once whether or not a helper thread takes it,
// the parts cover the items in order, items go to whichever part is free, a failure anywhere
// reaches the caller after every part has ended, and Ctrl-C on the caller stops the helpers'
// parts.
#include "support/parallel_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/helper_thread.h"
#include "support/interrupt.h"

#include "polling_work.h"

namespace bq::support {
namespace {

TEST(ParallelParts, PartsCoverTheItemsInOrder) {
  struct Case {
    std::size_t count;
    std::size_t parts;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{7, 3}, Case{8, 4}, Case{1000003, 4}}) {
    EXPECT_EQ(part_begin(c.count, c.parts, 0), 0u);
    EXPECT_EQ(part_begin(c.count, c.parts, c.parts), c.count);
    for (std::size_t p = 0; p < c.parts; ++p) {
      const std::size_t length =
          part_begin(c.count, c.parts, p + 1) - part_begin(c.count, c.parts, p);
      EXPECT_LE(length, c.count / c.parts + 1) << c.count << " " << p;
      EXPECT_GE(length, c.count / c.parts) << c.count << " " << p;
    }
  }
  EXPECT_EQ(parallel_parts(10, 100), 1u);  // too short to split
  EXPECT_EQ(parallel_parts(0, 100), 1u);
  EXPECT_LE(parallel_parts(1u << 30, 1), kHelperThreads);
  EXPECT_GE(parallel_parts(1u << 30, 1), 1u);
}

// Work a helper does beside its caller splits into no parts while it says so, on its own
// thread only, and splits again once the last of its nested scopes has ended.
TEST(ParallelParts, WorkBesideItsCallerKeepsItsParts) {
  const std::size_t most = parallel_parts(1u << 30, 1);
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  std::size_t inside = 0, nested = 0, after_nested = 0, after = 0;
  ASSERT_TRUE(run_on_helper_thread([&] {
    {
      const PartsOnThisThread own;
      inside = parallel_parts(1u << 30, 1);
      {
        const PartsOnThisThread again;
        nested = parallel_parts(1u << 30, 1);
      }
      after_nested = parallel_parts(1u << 30, 1);
      held = true;
      while (!done) std::this_thread::yield();
    }
    after = parallel_parts(1u << 30, 1);
    held = false;
  }));
  while (!held) std::this_thread::yield();
  EXPECT_EQ(parallel_parts(1u << 30, 1), most);  // the caller's own parts are untouched
  done = true;
  while (held) std::this_thread::yield();
  EXPECT_EQ(inside, 1u);
  EXPECT_EQ(nested, 1u);
  EXPECT_EQ(after_nested, 1u);
  EXPECT_EQ(after, most);
}

// Each part runs once, on whatever thread takes it, also when every helper is busy.
TEST(ParallelParts, EveryPartRunsOnceWhetherAHelperTakesItOrNot) {
  for (bool helpers_busy : {false, true}) {
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    // Counted as they are handed over, not as they start: a job handed over may start only
    // after the others have ended, and must find the mutex it waits on still there.
    std::size_t handed = 0;
    std::atomic<std::size_t> ended{0};
    if (helpers_busy) {
      // Every helper thread waits until the parts have run.
      while (run_on_helper_thread([&] {
        {
          std::unique_lock lock(mutex);
          release.wait(lock, [&] { return released; });
        }
        ++ended;  // the last this job does with the test's state
      }))
        ++handed;
    }
    std::vector<std::atomic<int>> runs(7);
    run_parts(runs.size(), [&](std::size_t part) { ++runs[part]; });
    for (std::size_t p = 0; p < runs.size(); ++p) EXPECT_EQ(runs[p].load(), 1) << p;
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    release.notify_all();
    while (ended.load() != handed) std::this_thread::yield();
  }
}

// A job handed to a helper runs exactly when it is not taken back (taking back races with the
// helper's start: either may win, never both or neither), and a handle whose job has run takes
// back nothing, not even a later job waiting on the same helper.
TEST(HelperThread, AJobRunsExactlyWhenItIsNotTakenBack) {
  for (int round = 0; round < 2000; ++round) {
    std::atomic<bool> ran{false};
    std::atomic<bool> ended{false};
    HandedJob job = hand_to_helper_thread([&] {
      ran = true;
      ended = true;  // the last this job does with the test's state
    });
    ASSERT_TRUE(job.handed());
    if (job.take_back()) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      ASSERT_FALSE(ran.load()) << round;
    } else {
      while (!ended.load()) std::this_thread::yield();
      ASSERT_TRUE(ran.load()) << round;
    }
    EXPECT_FALSE(job.take_back()) << round;  // gone either way
  }
  EXPECT_FALSE(HandedJob().take_back());

  std::atomic<bool> first_ended{false};
  HandedJob first = hand_to_helper_thread([&] { first_ended = true; });
  while (!first_ended.load() && !first.take_back()) std::this_thread::yield();
  std::atomic<bool> second_ended{false};
  HandedJob second = hand_to_helper_thread([&] { second_ended = true; });
  EXPECT_FALSE(first.take_back());
  if (!second.take_back())
    while (!second_ended.load()) std::this_thread::yield();
}

// A failure is handed on once every part that started has ended (a part the caller had still
// to run is left out): the caller's own first, else a helper's.
TEST(ParallelParts, FailuresReachTheCaller) {
  std::atomic<int> inside{0};
  auto failing = [&](std::size_t failing_part) {
    return [&, failing_part](std::size_t part) {
      ++inside;
      if (part == failing_part) {
        --inside;
        throw std::runtime_error("part " + std::to_string(part));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      --inside;
    };
  };
  for (std::size_t failing_part : {std::size_t{0}, std::size_t{2}}) {
    try {
      run_parts(4, failing(failing_part));
      ADD_FAILURE() << "no failure from part " << failing_part;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "part " + std::to_string(failing_part));
    }
    EXPECT_EQ(inside.load(), 0) << failing_part;
  }
  EXPECT_THROW(run_parts(3,
                         [](std::size_t part) {
                           if (part == 1) throw std::bad_alloc();
                         }),
               std::bad_alloc);
}

// Items taken by whichever part is free: each runs once, a part held up on one item leaves the
// others to the rest, and once an item throws no part takes a new one.
TEST(ParallelParts, ItemsGoToTheFreeParts) {
  std::vector<std::atomic<int>> runs(64);
  std::atomic<std::size_t> on_held_worker{0};
  std::atomic<std::size_t> held_worker{SIZE_MAX};
  run_items(runs.size(), 4, [&](std::size_t item, std::size_t worker) {
    ++runs[item];
    if (item == 0) {
      held_worker = worker;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else if (worker == held_worker.load()) {
      ++on_held_worker;
    }
  });
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  // Unless no helper was free, the 63 quick items went to the other parts while item 0 slept.
  EXPECT_LT(on_held_worker.load(), runs.size() - 1);

  std::atomic<int> started{0};
  EXPECT_THROW(run_items(1000, 3,
                         [&](std::size_t item, std::size_t) {
                           ++started;
                           if (item == 5) throw std::runtime_error("item 5");
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         }),
               std::runtime_error);
  EXPECT_LT(started.load(), 100);
}

// Ctrl-C, answered on the caller while it waits, stops the parts the helpers run.
TEST(ParallelParts, AnInterruptStopsTheHelpersParts) {
  set_interrupt_handler(nullptr);  // a flagged poll on the caller stops
  clear_interrupt_request();
  std::atomic<int> stopped{0};
  const auto start = std::chrono::steady_clock::now();
  auto endless = [&](std::size_t part) {
    if (part == 0) {
      request_interrupt();
      return;
    }
    testing::poll_until_stopped(stopped);
  };
  EXPECT_THROW(run_parts(3, endless), Interrupted);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(200));
  // The parts no helper took ran on the caller after part 0, and stopped at their first poll.
  EXPECT_GE(stopped.load(), 1);
  clear_interrupt_request();
}

}  // namespace
}  // namespace bq::support
