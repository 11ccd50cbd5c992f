// Ctrl-C during long native work. The interpreter's SIGINT handler only records the signal; the
// handler written in Python (KeyboardInterrupt by default) runs when control is back in the
// interpreter, which a compile of 10^7 terms or of a sum over 10^12 elements does not give it
// until the work ends. While a scope is open, SIGINT also raises the native work's interrupt
// flag (support/interrupt.h), and the work, polling it, lets the interpreter run its handlers
// (PyErr_CheckSignals): when they raise, the work unwinds and the call fails with their
// exception, KeyboardInterrupt by default.
#pragma once

namespace bq::python {

// Open for the duration of a call that may run long native work, on the thread holding the
// interpreter lock. Scopes nest; the first poll of the outermost one installs the forwarding
// handler unless it is there already (only over a Python-installed handler: a default or
// ignored SIGINT is left as it is). The handler stays after the scope closes, then only
// calling the one it was installed over: a call that never polls makes no system call.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

}  // namespace bq::python
