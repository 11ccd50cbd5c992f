// The library's threads leave Ctrl-C to the interpreter's: a helper or a release thread that
// took it would leave a main thread asleep in a system call unwoken.
#include "support/process_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>

#include "support/background_release.h"
#include "support/helper_thread.h"

namespace bq::support {
namespace {

bool blocked_here(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

// Whether SIGINT was blocked on the thread it dies on.
struct MaskProbe {
  explicit MaskProbe(std::shared_ptr<std::promise<bool>> seen) : seen(std::move(seen)) {}
  MaskProbe(MaskProbe&&) = default;
  ~MaskProbe() {
    if (seen) seen->set_value(blocked_here(SIGINT));
  }
  std::shared_ptr<std::promise<bool>> seen;
};

TEST(ProcessSignals, TheScopeBlocksAsynchronousSignalsOnlyAndRestoresTheMask) {
  ASSERT_FALSE(blocked_here(SIGINT));
  {
    const ProcessSignalsBlocked blocked;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGCHLD, SIGUSR1})
      EXPECT_TRUE(blocked_here(signal)) << signal;
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      EXPECT_FALSE(blocked_here(fault)) << fault;
  }
  EXPECT_FALSE(blocked_here(SIGINT));
  EXPECT_FALSE(blocked_here(SIGTERM));
}

TEST(ProcessSignals, HelperAndReleaseThreadsNeverTakeThem) {
  auto on_helper = std::make_shared<std::promise<bool>>();
  std::future<bool> helper_blocked = on_helper->get_future();
  ASSERT_TRUE(run_on_helper_thread([on_helper] { on_helper->set_value(blocked_here(SIGINT)); }));
  ASSERT_EQ(helper_blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(helper_blocked.get());

  auto on_release = std::make_shared<std::promise<bool>>();
  std::future<bool> release_blocked = on_release->get_future();
  {
    MaskProbe probe(on_release);
    release_in_background(probe);
  }
  ASSERT_EQ(release_blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(release_blocked.get());
  EXPECT_FALSE(blocked_here(SIGINT));  // the caller's own mask is untouched
}

}  // namespace
}  // namespace bq::support
