// The threads this library starts never take the process's asynchronous signals (Ctrl-C
// above all). The kernel hands such a signal to any thread that does not block it, and the
// interpreter acts on a signal only on its own main thread: one taken by a helper while that
// thread sleeps or waits in a system call is noticed only when the wait ends. A thread
// inherits the signal mask of the thread that starts it, so a new thread is started under
// ProcessSignalsBlocked.
#pragma once

#include <signal.h>

namespace bq::support {

// Blocks, on this thread and for the scope's life, every signal but those a fault raises on
// the faulting thread (a segmentation fault, a bus error, an abort...); restores the mask as
// it was when the scope ends. A signal sent meanwhile waits for a thread that takes it.
class ProcessSignalsBlocked {
 public:
  ProcessSignalsBlocked() noexcept;
  ~ProcessSignalsBlocked();
  ProcessSignalsBlocked(const ProcessSignalsBlocked&) = delete;
  ProcessSignalsBlocked& operator=(const ProcessSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
  bool blocked_ = false;
};

}  // namespace bq::support
