// Work for the tests of parts and streams stopped by Ctrl-C: it polls until a poll stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "support/interrupt.h"

namespace bq::support::testing {

// Polls every millisecond until a poll throws; counts the stop in `stopped` and hands it on.
inline void poll_until_stopped(std::atomic<int>& stopped) {
  try {
    for (;;) {
      poll_interrupt();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } catch (const Interrupted&) {
    ++stopped;
    throw;
  }
}

}  // namespace bq::support::testing
