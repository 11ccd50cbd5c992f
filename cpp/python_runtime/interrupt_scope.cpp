#include <Python.h>

#include "python_runtime/interrupt_scope.h"

#include <signal.h>

#include <mutex>

#include "support/interrupt.h"

namespace bq::python {
namespace {

std::mutex scope_lock;
int open_scopes = 0;
bool installed = false;
// The handler found when the outermost scope opened; read by the forwarding handler, written
// only while it is not installed.
struct sigaction previous_action;

void call_previous(int signal, siginfo_t* info, void* context) {
  if (previous_action.sa_flags & SA_SIGINFO) {
    previous_action.sa_sigaction(signal, info, context);
  } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal);
  }
}

void forward_interrupt(int signal, siginfo_t* info, void* context) {
  support::request_interrupt();
  call_previous(signal, info, context);
}

// On the polling thread, which holds the interpreter lock: the interpreter runs the handlers
// of the signals it recorded; the work stops when one of them raised.
bool run_python_signal_handlers() { return PyErr_CheckSignals() != 0; }

bool is_a_function(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

}  // namespace

InterruptScope::InterruptScope() {
  std::lock_guard guard(scope_lock);
  if (open_scopes++ != 0) return;
  support::set_interrupt_handler(&run_python_signal_handlers);
  // A signal that came before the scope (while the arguments were read) was recorded by the
  // interpreter only: the first poll asks it.
  support::request_interrupt();
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) != 0 || !is_a_function(current)) return;
  previous_action = current;
  struct sigaction forwarding = current;
  forwarding.sa_flags = (current.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
  forwarding.sa_sigaction = &forward_interrupt;
  installed = sigaction(SIGINT, &forwarding, nullptr) == 0;
}

InterruptScope::~InterruptScope() {
  std::lock_guard guard(scope_lock);
  if (--open_scopes != 0) return;
  if (installed) {
    struct sigaction current;
    // Put back only our own handler: one installed meanwhile stays.
    if (sigaction(SIGINT, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
        current.sa_sigaction == &forward_interrupt)
      sigaction(SIGINT, &previous_action, nullptr);
    installed = false;
  }
  // A signal that came after the last poll was recorded by the interpreter too, which acts on
  // it once the call returns; it must not stop the next call's work.
  support::clear_interrupt_request();
}

}  // namespace bq::python
