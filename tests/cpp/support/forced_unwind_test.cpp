// rethrow_forced_unwind: a thread's forced unwind goes on through a catch-all that calls it
// (the thread ends, the process goes on); any other exception stays the handler's.
#include "support/forced_unwind.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>

namespace bq::support {
namespace {

struct Seen {
  std::atomic<bool> handled{false};
  std::atomic<bool> swallowed{false};
  std::atomic<bool> unwound{false};
};

struct SetOnUnwind {
  std::atomic<bool>* flag;
  ~SetOnUnwind() { *flag = true; }
};

void* ended_in_a_catch_all(void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  const SetOnUnwind outer{&seen->unwound};
  try {
    pthread_exit(nullptr);
  } catch (...) {
    seen->handled = true;
    rethrow_forced_unwind();
    seen->swallowed = true;
  }
  return nullptr;
}

TEST(ForcedUnwind, GoesOnThroughACatchAll) {
  Seen seen;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, &ended_in_a_catch_all, &seen), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_TRUE(seen.handled);
  EXPECT_FALSE(seen.swallowed);
  EXPECT_TRUE(seen.unwound);
}

TEST(ForcedUnwind, OtherExceptionsStayTheHandlers) {
  try {
    try {
      throw std::runtime_error("kept");
    } catch (...) {
      rethrow_forced_unwind();
      throw;
    }
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "kept");
    return;
  }
  FAIL() << "the exception was lost";
}

}  // namespace
}  // namespace bq::support
