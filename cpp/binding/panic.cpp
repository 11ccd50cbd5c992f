#include "binding/panic.h"

#include <exception>
#include <new>

#include "binding/guard.h"
#include "binding/once_cell.h"
#include "binding/ref.h"

#include "support/internal_error.h"
#include "support/nesting_too_deep.h"

namespace bq::binding {
namespace {

constinit ObjectCell panic_class_cell;

constexpr const char* kPanicDoc =
    "Raised when brevanquist meets a broken internal invariant (a bug in brevanquist, not an "
    "error in the model). The message says which invariant broke.";

[[noreturn]] void fatal_boundary_failure() { Py_FatalError("uncaught panic at ffi boundary"); }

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
  Ref text = Ref::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (cls == nullptr || !text) fatal_boundary_failure();
  Ref exception = Ref::steal(PyObject_CallOneArg(cls, text.get()));
  if (!exception) fatal_boundary_failure();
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

void raise_current_exception() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const support::NestingTooDeep& error) {
      PyErr_SetString(PyExc_RecursionError, error.what());
    } catch (const std::exception& error) {
      raise_panic(error.what());
    } catch (...) {
      raise_panic("a C++ exception of unknown type reached the Python boundary");
    }
  } catch (...) {
    fatal_boundary_failure();
  }
}

void abort_call(const std::string& message) { throw support::InternalError(message); }

void abort_call_with_pending_error() {
  std::string text = "an interpreter call failed without a way to report it";
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  if (type != nullptr) {
    PyErr_NormalizeException(&type, &value, &tb);
    Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value), tb_ref = Ref::steal(tb);
    Ref rendered = Ref::steal(value != nullptr ? PyObject_Str(value) : nullptr);
    const char* message = rendered ? PyUnicode_AsUTF8(rendered.get()) : nullptr;
    PyErr_Clear();
    text = std::string(reinterpret_cast<PyTypeObject*>(type)->tp_name) + ": " +
           (message ? message : "<unprintable>");
  }
  abort_call(text);
}

namespace detail {
void report_unraisable_current_exception() noexcept {
  raise_current_exception();
  PyErr_WriteUnraisable(nullptr);
}
}  // namespace detail

}  // namespace bq::binding
