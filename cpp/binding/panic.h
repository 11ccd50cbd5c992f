// The panic exception: what a broken internal invariant becomes at the Python boundary.
// C++ code signals a broken invariant by throwing (support's InternalError, or any
// std::exception); every entry point from the interpreter catches it and raises the panic
// exception with the exception's text, so no C++ exception ever unwinds into the interpreter.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>

namespace bq::binding {

// The class `brevanquist._brevanquist.PanicException` (base `BaseException`, so that a plain
// `except Exception` does not swallow a broken invariant), created once; borrowed.
// It is not an attribute of any module. Returns nullptr with a Python error set on failure.
PyObject* panic_exception_class();

// Sets the panic exception with `message` as the pending Python error. A Python error that
// was already pending becomes its context.
void raise_panic(std::string_view message);

// Call from inside a catch block: turns the exception being handled into the pending Python
// error (an interrupt into the exception the signal handler raised, std::bad_alloc and a text
// refused as too long into MemoryError, everything else into the panic exception). When the
// exception cannot be made (no memory for it), the error its creation left stands, else a
// MemoryError: the process never stops here. Not for a thread's forced unwind, which the
// caller hands on (the exception's creation may run the interpreter's code, which may end the
// thread too: hence not noexcept).
void raise_current_exception();

// Aborts the current call as a broken invariant with `message` (throws support's
// InternalError; the boundary turns it into the panic exception).
[[noreturn]] void abort_call(const std::string& message);

// Aborts the current call with the text of the pending Python error ("<Type>: <message>"),
// clearing it; for interpreter failures that the caller cannot report as an error value.
[[noreturn]] void abort_call_with_pending_error();

}  // namespace bq::binding
