// One thread kept for work a caller hands off and waits for later (a compile's detection run
// beside the compile). A thread made for each call would pay every time for what a thread
// builds as it works: its allocator arena, its thread-local state, its large stack for deep
// expressions. Jobs run one at a time; a job that finds the thread busy, or no thread to be had,
// is refused and the caller does the work itself. The thread is never joined (it waits for the
// next job until the process ends); after a fork the child, which has no copy of it, makes one
// of its own when first asked.
#pragma once

#include <functional>

namespace bq::support {

// Runs `job` on the helper thread; false when it was not taken. The job must not throw; the
// caller learns that it ended through what the job does (it outlives nothing it refers to).
bool run_on_helper_thread(std::function<void()> job);

}  // namespace bq::support
