#include "binding/panic.h"

#include <exception>
#include <new>
#include <string>

#include "binding/extract.h"
#include "binding/guard.h"
#include "binding/once_cell.h"
#include "binding/ref.h"

#include "support/forced_unwind.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/nesting_too_deep.h"
#include "support/out_of_memory.h"
#include "support/text_budget.h"

namespace bq::binding {
namespace {

constinit ObjectCell panic_class_cell;

constexpr const char* kPanicDoc =
    "Raised when brevanquist meets a broken internal invariant (a bug in brevanquist, not an "
    "error in the model). The message says which invariant broke.";

// What stands when the exception meant for the interpreter cannot be made (no memory for its
// text or its object): the error its creation left, else a MemoryError. Nothing is fatal here:
// the call fails with an exception, whatever that exception could be.
void raise_creation_failure() {
  if (!PyErr_Occurred()) PyErr_NoMemory();
}

// A MemoryError (with the refusal's text, if any) noting the steps of the model it happened in,
// as the traceback of other compile errors lists them (outermost first). Without memory for the
// note, the MemoryError alone.
void raise_out_of_memory(const support::OutOfMemory& failure) {
  PyErr_SetString(PyExc_MemoryError,
                  failure.message.empty() ? support::kAllocationFailed : failure.message.c_str());
  if (failure.steps.empty()) return;
  std::string note = "Traceback (most recent last):";
  try {
    for (auto step = failure.steps.rbegin(); step != failure.steps.rend(); ++step) {
      note += '\n';
      note += *step;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    Ref added = Ref::steal(PyObject_CallMethod(value, "add_note", "s", note.c_str()));
    if (!added) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

}  // namespace

PyObject* panic_exception_class() {
  return panic_class_cell.get_or_init([] {
    return Ref::steal(PyErr_NewExceptionWithDoc("brevanquist._brevanquist.PanicException",
                                                kPanicDoc, PyExc_BaseException, nullptr));
  });
}

void raise_panic(std::string_view message) {
  PyObject *context_type, *context_value, *context_tb;
  PyErr_Fetch(&context_type, &context_value, &context_tb);
  PyObject* cls = panic_exception_class();
  Ref text = cls == nullptr
                 ? Ref{}
                 : Ref::steal(PyUnicode_DecodeUTF8(
                       message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  Ref exception = text ? Ref::steal(PyObject_CallOneArg(cls, text.get())) : Ref{};
  if (!exception) {
    Py_XDECREF(context_type);
    Py_XDECREF(context_value);
    Py_XDECREF(context_tb);
    raise_creation_failure();
    return;
  }
  if (context_type != nullptr) {
    PyErr_NormalizeException(&context_type, &context_value, &context_tb);
    if (context_tb != nullptr) PyException_SetTraceback(context_value, context_tb);
    PyException_SetContext(exception.get(), context_value);  // steals context_value
    Py_XDECREF(context_type);
    Py_XDECREF(context_tb);
  }
  Py_INCREF(cls);
  PyErr_Restore(cls, exception.release(), nullptr);
}

void raise_current_exception() {
  try {
    try {
      throw;
    } catch (const support::Interrupted&) {
      // The interpreter's signal handler raised while the work polled (KeyboardInterrupt by
      // default); that exception is the call's.
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const support::TextTooLong& refusal) {
      PyErr_SetString(PyExc_MemoryError, refusal.message.c_str());
    } catch (const support::OutOfMemory& failure) {
      raise_out_of_memory(failure);
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, support::kAllocationFailed);
    } catch (const support::NestingTooDeep& error) {
      PyErr_SetString(PyExc_RecursionError, error.what());
    } catch (const std::exception& error) {
      raise_panic(error.what());
    } catch (...) {
      support::rethrow_forced_unwind();
      raise_panic("a C++ exception of unknown type reached the Python boundary");
    }
  } catch (const std::exception&) {
    // Only an allocation can fail while the exception is translated. (Not a catch-all: the
    // translation may run the interpreter's code, and a thread ended there must not be caught
    // while the exception it translates is still handled, which ends the process.)
    raise_creation_failure();
  }
}

void abort_call(const std::string& message) { throw support::InternalError(message); }

void abort_call_with_pending_error() {
  abort_call(
      take_pending_error_text().value_or("an interpreter call failed without a way to report it"));
}

namespace detail {
void report_unraisable_current_exception() {
  raise_current_exception();
  PyErr_WriteUnraisable(nullptr);
}
}  // namespace detail

}  // namespace bq::binding
