// Small values dropped on the main thread while the user waits join a batch that dies on the
// release thread; otherwise, and once the embedding's safe point has come, they die in place.
#include "support/awaited_drops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/main_thread.h"
#include "support/user_waits.h"

namespace bq::support {
namespace {

// Reports the thread it dies on.
struct DeathReport {
  explicit DeathReport(std::shared_ptr<std::promise<std::thread::id>> died)
      : died(std::move(died)) {}
  ~DeathReport() { died->set_value(std::this_thread::get_id()); }
  std::shared_ptr<std::promise<std::thread::id>> died;
};

struct WatchedValue {
  std::shared_ptr<const void> value;
  std::future<std::thread::id> where;
};

WatchedValue watched_value() {
  auto died = std::make_shared<std::promise<std::thread::id>>();
  std::future<std::thread::id> where = died->get_future();
  return {std::make_shared<const DeathReport>(std::move(died)), std::move(where)};
}

int safe_points_asked = 0;
bool count_safe_point() noexcept {
  ++safe_points_asked;
  return true;
}
bool refuse_safe_point() noexcept { return false; }

// The drops counted until the next one asks whether the user waits.
std::size_t drops_until_question_due() {
  std::size_t drops = 1;
  while (!awaited_drop_question_due()) ++drops;
  return drops;
}

class AwaitedDrops : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_main_thread()) GTEST_SKIP() << "the batch is the main thread's";
    safe_points_asked = 0;
    set_safe_point_hook(&count_safe_point);
  }
  void TearDown() override {
    release_awaited_batch();
    set_safe_point_hook(nullptr);
  }
};

TEST_F(AwaitedDrops, NoOneWaitingTheValueDiesWhereItIs) {
  drops_until_question_due();
  WatchedValue probed = watched_value();
  release_with_others_if_awaited(probed.value);
  ASSERT_NE(probed.value, nullptr);
  probed.value.reset();
  ASSERT_EQ(probed.where.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(probed.where.get(), std::this_thread::get_id());
  EXPECT_EQ(safe_points_asked, 0);
  // Asked again only some hundreds of drops later.
  EXPECT_GT(drops_until_question_due(), 100u);
}

TEST_F(AwaitedDrops, AfterASignalEachDropJoinsTheBatchUntilTheSafePoint) {
  drops_until_question_due();
  note_interrupt_signal();
  std::vector<WatchedValue> probed;
  for (int i = 0; i < 10; ++i) {
    probed.push_back(watched_value());
    if (i > 0) {
      ASSERT_TRUE(awaited_drop_question_due());  // each drop asks while batching
    }
    release_with_others_if_awaited(probed.back().value);
    EXPECT_EQ(probed.back().value, nullptr);
  }
  EXPECT_EQ(safe_points_asked, 1);
  for (WatchedValue& p : probed)
    EXPECT_EQ(p.where.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release_awaited_batch();
  for (WatchedValue& p : probed) {
    ASSERT_EQ(p.where.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(p.where.get(), std::this_thread::get_id());
  }
  // The batching ended with the safe point, and the signal was answered by it: the next
  // question, some hundreds of drops later, leaves the value in place.
  EXPECT_GT(drops_until_question_due(), 100u);
  WatchedValue after = watched_value();
  release_with_others_if_awaited(after.value);
  EXPECT_NE(after.value, nullptr);
}

TEST_F(AwaitedDrops, ASignalSeenLongAgoIsNoWait) {
  note_interrupt_signal();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  drops_until_question_due();
  std::shared_ptr<const void> value = std::make_shared<const int>(1);
  release_with_others_if_awaited(value);
  EXPECT_NE(value, nullptr);
  EXPECT_EQ(safe_points_asked, 0);
}

TEST_F(AwaitedDrops, AFullBatchGoesBeforeTheSafePoint) {
  drops_until_question_due();
  note_interrupt_signal();
  std::vector<std::shared_ptr<const void>> values(5000);
  for (auto& v : values) v = std::make_shared<const int>(1);
  WatchedValue first = watched_value();
  release_with_others_if_awaited(first.value);
  ASSERT_EQ(first.value, nullptr);
  for (auto& v : values) {
    ASSERT_TRUE(awaited_drop_question_due());
    release_with_others_if_awaited(v);
  }
  // A batch holds a few thousand values: the first left with its batch long before the end.
  ASSERT_EQ(first.where.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(first.where.get(), std::this_thread::get_id());
}

TEST_F(AwaitedDrops, WithoutASafePointNothingIsBatched) {
  set_safe_point_hook(&refuse_safe_point);
  drops_until_question_due();
  note_interrupt_signal();
  std::shared_ptr<const void> value = std::make_shared<const int>(1);
  release_with_others_if_awaited(value);
  EXPECT_NE(value, nullptr);
}

TEST_F(AwaitedDrops, AnotherThreadsDropsDieWhereTheyAre) {
  note_interrupt_signal();
  bool kept = true;
  std::thread([&] {
    drops_until_question_due();
    std::shared_ptr<const void> value = std::make_shared<const int>(1);
    release_with_others_if_awaited(value);
    kept = value != nullptr;
  }).join();
  EXPECT_TRUE(kept);
  EXPECT_EQ(safe_points_asked, 0);
  // The signal is left for the main thread's next question.
  drops_until_question_due();
  std::shared_ptr<const void> value = std::make_shared<const int>(1);
  release_with_others_if_awaited(value);
  EXPECT_EQ(value, nullptr);
}

}  // namespace
}  // namespace bq::support
