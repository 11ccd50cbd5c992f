// Items run by the helpers while their owner goes on: each runs once, whichever thread takes
// it; parts split by the owner start only after its stream's items; a failure reaches the
// owner once nothing runs any more; Ctrl-C while the owner waits stops the helpers' items; a
// stream dropped with items under way waits for them.
#include "support/streamed_items.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/interrupt.h"
#include "support/parallel_parts.h"

#include "polling_work.h"

namespace bq::support {
namespace {

constexpr std::size_t kHeavy = std::size_t{1} << 20;  // past the weight a helper is handed at

TEST(StreamedItems, EveryItemRunsOnceWhicheverThreadTakesIt) {
  struct Case {
    std::size_t items;
    std::size_t weight;
    std::size_t helpers;
  };
  for (const Case& c : {Case{0, 1, 3}, Case{1, 1, 3}, Case{500, 1, 3}, Case{500, kHeavy, 3},
                        Case{200, kHeavy, 0}, Case{3000, 4096, 7}}) {
    std::vector<std::atomic<int>> runs(c.items);
    std::atomic<std::size_t> off_owner{0};
    const std::thread::id owner = std::this_thread::get_id();
    StreamedItems stream(c.helpers);
    for (std::size_t i = 0; i < c.items; ++i) {
      stream.add(
          [&, i] {
            ++runs[i];
            if (std::this_thread::get_id() != owner) ++off_owner;
          },
          c.weight);
    }
    EXPECT_EQ(stream.size(), c.items);
    stream.finish();
    EXPECT_EQ(stream.size(), 0u);
    for (std::size_t i = 0; i < c.items; ++i) EXPECT_EQ(runs[i].load(), 1) << c.items << " " << i;
    if (c.helpers == 0) {
      EXPECT_EQ(off_owner.load(), 0u);
    }
  }
}

// The owner's items run on the helpers while it goes on: a stream of heavy items started
// before the owner waits has items done when it comes to finish (unless no helper was free).
TEST(StreamedItems, HelpersRunItemsWhileTheOwnerGoesOn) {
  std::atomic<std::size_t> done{0};
  StreamedItems stream(2);
  for (int i = 0; i < 4; ++i) stream.add([&] { ++done; }, kHeavy);
  const auto start = std::chrono::steady_clock::now();
  while (done.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    std::this_thread::yield();
  EXPECT_GE(done.load(), 1u);
  stream.finish();
  EXPECT_EQ(done.load(), 4u);
}

// Parts split by the owner find the stream's items run: the helpers are theirs.
TEST(StreamedItems, PartsSplitByTheOwnerComeAfterItsItems) {
  std::atomic<int> ran{0};
  std::atomic<int> seen_in_parts{-1};
  StreamedItems stream(3);
  for (int i = 0; i < 50; ++i) {
    stream.add(
        [&] {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          ++ran;
        },
        kHeavy);
  }
  run_parts(4, [&](std::size_t part) {
    if (part == 0) seen_in_parts = ran.load();
  });
  EXPECT_EQ(seen_in_parts.load(), 50);
  stream.finish();
  EXPECT_EQ(ran.load(), 50);
}

TEST(StreamedItems, AFailureReachesTheOwnerOnceNothingRuns) {
  for (std::size_t failing : {std::size_t{0}, std::size_t{40}}) {
    std::atomic<int> inside{0};
    StreamedItems stream(3);
    for (std::size_t i = 0; i < 100; ++i) {
      stream.add(
          [&, i] {
            ++inside;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            --inside;
            if (i == failing) throw std::runtime_error("item " + std::to_string(i));
          },
          kHeavy);
    }
    try {
      stream.finish();
      ADD_FAILURE() << "no failure from item " << failing;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "item " + std::to_string(failing));
    }
    EXPECT_EQ(inside.load(), 0) << failing;
  }
}

// Ctrl-C answered by the owner while it waits stops the items the helpers run.
TEST(StreamedItems, AnInterruptStopsTheHelpersItems) {
  set_interrupt_handler(nullptr);  // a flagged poll on the owner stops
  clear_interrupt_request();
  std::atomic<int> stopped{0};
  std::atomic<int> started{0};
  auto endless = [&] {
    ++started;
    testing::poll_until_stopped(stopped);
  };
  StreamedItems stream(2);
  stream.add(endless, kHeavy);
  stream.add(endless, kHeavy);
  const auto start = std::chrono::steady_clock::now();
  // Both items started somewhere: on helpers, or the first on this thread, which the flag
  // raised now stops at its first poll.
  while (started.load() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
    std::this_thread::yield();
  request_interrupt();
  EXPECT_THROW(stream.finish(), Interrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(stopped.load(), started.load());
  clear_interrupt_request();
}

// Dropped by an owner that unwinds (its own Ctrl-C), the stream stops the items under way and
// waits for them before what they write dies.
TEST(StreamedItems, ADroppedStreamWaitsForItsItems) {
  auto alive = std::make_unique<std::atomic<int>>(0);
  std::atomic<int>* const written = alive.get();
  std::atomic<int> started{0};
  {
    StreamedItems stream(2);
    for (int i = 0; i < 2; ++i) {
      stream.add(
          [written, &started] {
            ++started;
            for (int k = 0; k < 200; ++k) {
              poll_interrupt();
              ++*written;
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          },
          kHeavy);
    }
    const auto start = std::chrono::steady_clock::now();
    while (started.load() == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
      std::this_thread::yield();
  }
  const int at_drop = written->load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(written->load(), at_drop);  // nothing runs after the stream died
  EXPECT_LT(at_drop, 400);              // the items were stopped, not waited out
}

}  // namespace
}  // namespace bq::support
