// The interrupt flag: a poll lets the handler decide, lowers the flag either way, and costs a
// tick of a countdown in tight loops.
#include "support/interrupt.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bq::support
