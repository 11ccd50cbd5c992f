#include "support/process_signals.h"

#include <pthread.h>

namespace bq::support {

ProcessSignalsBlocked::ProcessSignalsBlocked() noexcept {
  sigset_t asynchronous;
  sigfillset(&asynchronous);
  // Raised by a fault on the thread that made it: blocked, the kernel would kill the process
  // without running the handlers that report it.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
    sigdelset(&asynchronous, fault);
  blocked_ = pthread_sigmask(SIG_BLOCK, &asynchronous, &previous_) == 0;
}

ProcessSignalsBlocked::~ProcessSignalsBlocked() {
  if (blocked_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace bq::support
