// A thread ended by the system (pthread_exit, as the interpreter ends one at exit) while a
// traversal runs on its large stack: the thread ends, the process goes on, and the frames of
// both stacks are unwound.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "ast/deep_recursion.h"
#include "support/forced_unwind.h"

namespace bq::ast {
namespace {

struct Unwound {
  std::atomic<int>* count;
  ~Unwound() { count->fetch_add(1); }
};

struct Frames {
  std::atomic<int> deep{0};
  std::atomic<int> ordinary{0};
  std::atomic<int> caught{0};  // catch-alls of the caller's stack that saw the unwind
  std::atomic<bool> swallowed{false};
  std::atomic<bool> returned{false};
};

void* end_on_deep_stack(void* arg) {
  auto* frames = static_cast<Frames*>(arg);
  const Unwound ordinary{&frames->ordinary};
  try {
    run_on_deep_stack(
        [](void* context) {
          auto* f = static_cast<Frames*>(context);
          const Unwound deep{&f->deep};
          pthread_exit(nullptr);
        },
        frames, /*may_run_again=*/false);
  } catch (...) {
    const Unwound handler{&frames->caught};
    support::rethrow_forced_unwind();
    frames->swallowed = true;
  }
  frames->returned = true;
  return nullptr;
}

TEST(ThreadEndedOnTheLargeStack, UnwindsBothStacksAndEndsTheThread) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's pthread_exit refuses to run on a fiber of its own";
#endif
  Frames frames;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, &end_on_deep_stack, &frames), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_FALSE(frames.returned);
  EXPECT_FALSE(frames.swallowed);
  EXPECT_EQ(frames.deep, 1);
  EXPECT_EQ(frames.ordinary, 1);
  EXPECT_EQ(frames.caught, 1);
}

}  // namespace
}  // namespace bq::ast
