#include <Python.h>

#include "python_runtime/interrupt_scope.h"

#include <signal.h>

#include <atomic>
#include <mutex>

#include "binding/ref.h"
#include "support/awaited_drops.h"
#include "support/interrupt.h"
#include "support/user_waits.h"

namespace bq::python {
namespace {

std::mutex scope_lock;
int open_scopes = 0;
// Whether a scope is open: outside one the installed forwarding handler only calls the previous.
std::atomic<bool> forwarding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
// The handler found when the forwarding one was installed over it; read by the forwarding
// handler, written only while it is not installed.
struct sigaction previous_action;

void call_previous(int signal, siginfo_t* info, void* context) {
  if (previous_action.sa_flags & SA_SIGINFO) {
    previous_action.sa_sigaction(signal, info, context);
  } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal);
  }
}

// Outside a scope too, each signal is noted: the interpreter's drop of a list of 10^6 terms,
// which runs no handler until the list is gone, then hands the rest of it to another thread.
void forward_interrupt(int signal, siginfo_t* info, void* context) {
  support::note_interrupt_signal();
  if (forwarding.load(std::memory_order_relaxed)) support::request_interrupt();
  call_previous(signal, info, context);
}

// Whether this thread opened a scope: a thread of the interpreter's.
thread_local bool opens_scopes = false;

// On any thread: whether it holds the interpreter with an exception on its way, whose frames
// drop what the stopped call left them (a list of 10^6 labels converted to an expression).
// Threads of no scope's, and the interpreter before and after its life, are asked nothing.
bool exception_on_its_way() noexcept {
  if (!opens_scopes || !Py_IsInitialized()) return false;
  if (!binding::this_thread_holds_interpreter()) return false;
  return PyErr_Occurred() != nullptr;
}

// The batch of drops made while the user waits goes to the release thread at the interpreter's
// next pending call: past the drop in hand (the interpreter runs pending calls where it runs its
// signal handlers, after them), never held for longer than that.
int release_awaited_batch_now(void*) {
  support::release_awaited_batch();
  return 0;
}

bool release_awaited_batch_at_next_pending_call() noexcept {
  return Py_AddPendingCall(&release_awaited_batch_now, nullptr) == 0;
}

bool is_a_function(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Installs the forwarding handler over a Python-installed one, unless it is there already. It
// stays once installed: the one found is read, and installed over only when it is no longer
// ours.
void install_forwarding_handler() {
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &forward_interrupt) return;
  if (!is_a_function(current)) return;
  previous_action = current;
  struct sigaction forwarder = current;
  forwarder.sa_flags = (current.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
  forwarder.sa_sigaction = &forward_interrupt;
  sigaction(SIGINT, &forwarder, nullptr);
}

// Whether the outermost scope open has seen to the forwarding handler. Its first poll does,
// answering the interrupt the scope requests as it opens: a call that never polls is too short
// for Ctrl-C to matter, and a Python loop declaring 10^3 constraints opens a scope per call,
// where the system call reading the handler cost a microsecond each.
std::atomic<bool> handler_checked{false};

// On the polling thread, which holds the interpreter lock: the interpreter runs the handlers
// of the signals it recorded; the work stops when one of them raised. A thread the ending
// interpreter unwinds (binding/ref.h) asks it nothing: the work it may still do is cleanup.
bool run_python_signal_handlers() {
  if (!binding::interpreter_usable_here()) return false;
  if (!handler_checked.exchange(true, std::memory_order_relaxed)) {
    std::lock_guard guard(scope_lock);
    install_forwarding_handler();
  }
  return PyErr_CheckSignals() != 0;
}

}  // namespace

InterruptScope::InterruptScope() {
  opens_scopes = true;
  std::lock_guard guard(scope_lock);
  if (open_scopes++ != 0) return;
  support::set_interrupt_handler(&run_python_signal_handlers);
  support::set_awaited_release_hook(&exception_on_its_way);
  support::set_safe_point_hook(&release_awaited_batch_at_next_pending_call);
  handler_checked.store(false, std::memory_order_relaxed);
  // A signal that came before the scope (while the arguments were read) was recorded by the
  // interpreter only: the first poll asks it.
  support::request_interrupt();
  forwarding.store(true, std::memory_order_relaxed);
}

InterruptScope::~InterruptScope() {
  std::lock_guard guard(scope_lock);
  if (--open_scopes != 0) return;
  forwarding.store(false, std::memory_order_relaxed);
  // A signal that came after the last poll was recorded by the interpreter too, which acts on
  // it once the call returns; it must not stop the next call's work.
  support::clear_interrupt_request();
}

}  // namespace bq::python
