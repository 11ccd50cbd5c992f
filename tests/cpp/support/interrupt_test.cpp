// The interrupt flag: a poll lets the handler decide, lowers the flag either way, and costs a
// tick of a countdown in tight loops.
#include "support/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace bq::support {
namespace {

int handler_calls = 0;
bool stop_answer = false;
bool count_and_answer() {
  ++handler_calls;
  return stop_answer;
}

class InterruptPolls : public ::testing::Test {
 protected:
  void SetUp() override {
    handler_calls = 0;
    clear_interrupt_request();
  }
  void TearDown() override {
    set_interrupt_handler(nullptr);
    clear_interrupt_request();
  }
};

TEST_F(InterruptPolls, TheHandlerDecidesWhetherFlaggedWorkStops) {
  poll_interrupt();  // nothing flagged: no handler call
  set_interrupt_handler(&count_and_answer);
  poll_interrupt();
  EXPECT_EQ(handler_calls, 0);

  stop_answer = false;  // the handler lets the work go on
  request_interrupt();
  EXPECT_NO_THROW(poll_interrupt());
  EXPECT_EQ(handler_calls, 1);
  EXPECT_FALSE(interrupt_requested());
  poll_interrupt();  // lowered: not asked again
  EXPECT_EQ(handler_calls, 1);

  stop_answer = true;
  request_interrupt();
  EXPECT_THROW(poll_interrupt(), Interrupted);
  EXPECT_EQ(handler_calls, 2);
  EXPECT_FALSE(interrupt_requested());

  set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  request_interrupt();
  EXPECT_THROW(poll_interrupt(), Interrupted);
}

TEST_F(InterruptPolls, ACountdownPollsOnceEvery4096Ticks) {
  InterruptCountdown countdown;
  request_interrupt();
  for (int i = 0; i < 4095; ++i) countdown.tick();
  EXPECT_TRUE(interrupt_requested());
  EXPECT_THROW(countdown.tick(), Interrupted);
}

// A helper thread's polls leave an interrupt to the thread it works for, and stop only when its
// owner stops it; the owner's polls are not disturbed by the stop of a helper.
TEST_F(InterruptPolls, HelpersStopOnlyWhenTheirOwnerStopsThem) {
  set_interrupt_handler(&count_and_answer);
  stop_answer = true;
  std::atomic<bool> stopped{false};
  bool thrown_before_stop = false;
  bool thrown_after_stop = false;
  std::thread helper([&] {
    const HelperPolls polls(stopped);
    request_interrupt();
    try {
      poll_interrupt();
    } catch (const Interrupted&) {
      thrown_before_stop = true;
    }
    stopped.store(true, std::memory_order_release);
    stop_helper();
    try {
      poll_interrupt();
    } catch (const Interrupted&) {
      thrown_after_stop = true;
    }
  });
  helper.join();
  EXPECT_FALSE(thrown_before_stop);
  EXPECT_TRUE(thrown_after_stop);
  EXPECT_EQ(handler_calls, 0);         // never on the helper
  EXPECT_TRUE(interrupt_requested());  // the interrupt is still the owner's
  EXPECT_THROW(poll_interrupt(), Interrupted);
  EXPECT_EQ(handler_calls, 1);
  poll_interrupt();  // only the helper's stop is left up: nothing asked of this thread
  EXPECT_EQ(handler_calls, 1);
  helper_stopped();
}

}  // namespace
}  // namespace bq::support
