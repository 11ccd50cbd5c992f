// A few threads kept for work a caller hands off and waits for later (a compile's detection run
// beside the compile, the parts of a long encoding). A thread made for each call would pay
// every time for what a thread builds as it works: its allocator arena, its thread-local state,
// its large stack for deep expressions. Each runs one job at a time; a job that finds every
// thread busy, or no thread to be had, is refused and the caller does the work itself. A
// thread is made only when the ones before it are busy, and never joined (it waits for the next
// job until the process ends); after a fork the child, which has no copy of them, makes its own
// when first asked.
#pragma once

#include <cstddef>
#include <functional>

namespace bq::support {

// At most this many helper threads.
inline constexpr std::size_t kHelperThreads = 4;

// Runs `job` on a free helper thread; false when it was not taken. The job must not throw; the
// caller learns that it ended through what the job does (it outlives nothing it refers to).
bool run_on_helper_thread(std::function<void()> job);

}  // namespace bq::support
