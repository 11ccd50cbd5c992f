// Values left by work that an exception abandons, or by long work, are dropped on another
// thread; on a normal exit from short work they die where they live.
#include "support/background_release.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bq::support {
namespace {

// Reports the thread it dies on; a moved-from probe reports nothing.
struct Probe {
  explicit Probe(std::shared_ptr<std::promise<std::thread::id>> died) : died(std::move(died)) {}
  Probe(Probe&&) = default;
  ~Probe() {
    if (died) died->set_value(std::this_thread::get_id());
  }
  std::shared_ptr<std::promise<std::thread::id>> died;
};

TEST(BackgroundRelease, AnUnwindHandsTheWatchedValuesToAnotherThread) {
  auto died = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> where = died->get_future();
  std::vector<int> big(1000, 7);
  auto work = [&] {
    Probe probe(died);
    ReleaseInBackgroundOnUnwind abandoned(probe, big);
    throw std::runtime_error("stopped");
  };
  EXPECT_THROW(work(), std::runtime_error);
  EXPECT_TRUE(big.empty());  // moved away before its own teardown
  ASSERT_EQ(where.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(where.get(), std::this_thread::get_id());
}

TEST(BackgroundRelease, ANormalExitDropsThemInPlace) {
  auto died = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> where = died->get_future();
  {
    Probe probe(died);
    ReleaseInBackgroundOnUnwind kept(probe);
  }
  ASSERT_EQ(where.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(where.get(), std::this_thread::get_id());
}

TEST(BackgroundRelease, AnUnwindUnderwayWhenTheGuardIsMadeIsNotItsOwn) {
  // A guard made by a destructor that runs during an unwind: only an exception thrown past
  // the guard itself hands the values over.
  auto died = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> where = died->get_future();
  struct DuringUnwind {
    std::shared_ptr<std::promise<std::thread::id>> died;
    ~DuringUnwind() {
      Probe probe(died);
      ReleaseInBackgroundOnUnwind kept(probe);
    }
  };
  try {
    DuringUnwind d{died};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(where.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(where.get(), std::this_thread::get_id());
}

TEST(BackgroundRelease, BundlesHandedOverInABurstDieOnOneThreadOfItsOwn) {
  // An unwind through a deep tree hands over a bundle at each level it leaves: one thread
  // takes them all, rather than a thread started for each.
  constexpr int kBundles = 200;
  std::vector<std::future<std::thread::id>> where;
  for (int i = 0; i < kBundles; ++i) {
    auto died = std::make_shared<std::promise<std::thread::id>>();
    where.push_back(died->get_future());
    Probe probe(died);
    release_in_background(probe);
  }
  std::set<std::thread::id> threads;
  for (std::future<std::thread::id>& w : where) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    threads.insert(w.get());
  }
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(BackgroundRelease, WorkThatTookLongFreesItsValuesOnAnotherThread) {
  using std::chrono::steady_clock;
  struct Case {
    const char* what;
    steady_clock::duration took;
    bool elsewhere;
  } cases[] = {
      {"short work", std::chrono::milliseconds(0), false},
      {"work past the bound", std::chrono::milliseconds(50), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto died = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> where = died->get_future();
    {
      Probe probe(died);
      ReleaseInBackgroundWhenLong release(steady_clock::now() - c.took, probe);
    }
    ASSERT_EQ(where.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(where.get() != std::this_thread::get_id(), c.elsewhere);
  }
}

}  // namespace
}  // namespace bq::support
