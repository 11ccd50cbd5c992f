// Whether the user waits for what dies now: a signal come lately and not yet answered at a safe
// point, or an exception on its way; never on the release thread.
#include "support/user_waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/background_release.h"

namespace bq::support {
namespace {

bool exception_told = false;
bool tell_exception() noexcept { return exception_told; }

class UserWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    note_signals_answered();
    exception_told = false;
    set_awaited_release_hook(&tell_exception);
  }
  void TearDown() override {
    note_signals_answered();
    set_awaited_release_hook(nullptr);
  }
};

// Asks the question on the release thread, as a value handed to it dies there.
struct AskedWhenDropped {
  std::shared_ptr<std::promise<bool>> answer = std::make_shared<std::promise<bool>>();
  ~AskedWhenDropped() {
    if (answer) answer->set_value(user_waits_for_release());
  }
  AskedWhenDropped() = default;
  AskedWhenDropped(AskedWhenDropped&&) = default;
};

TEST_F(UserWaits, ASignalWaitsUntilItIsAnsweredAtTheSafePoint) {
  EXPECT_FALSE(user_waits_for_release());
  note_interrupt_signal();
  EXPECT_TRUE(user_waits_for_release());
  // Asked again, and on another thread (a tree dropped past the poll that answered the
  // native flag): still waiting.
  EXPECT_TRUE(user_waits_for_release());
  bool elsewhere = false;
  std::thread([&] { elsewhere = user_waits_for_release(); }).join();
  EXPECT_TRUE(elsewhere);
  note_signals_answered();
  EXPECT_FALSE(user_waits_for_release());
}

TEST_F(UserWaits, ASignalLongAgoIsNoWaitButTheNextOneIs) {
  note_interrupt_signal();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(user_waits_for_release());
  note_interrupt_signal();
  EXPECT_TRUE(user_waits_for_release());
}

TEST_F(UserWaits, AnExceptionOnItsWayWaits) {
  exception_told = true;
  EXPECT_TRUE(user_waits_for_release());
  exception_told = false;
  EXPECT_FALSE(user_waits_for_release());
}

TEST_F(UserWaits, NoOneWaitsOnTheReleaseThread) {
  note_interrupt_signal();
  exception_told = true;
  AskedWhenDropped asked;
  std::future<bool> answer = asked.answer->get_future();
  release_in_background(asked);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(answer.get());
}

}  // namespace
}  // namespace bq::support
