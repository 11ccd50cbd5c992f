// Boundary guards: wrap a C++ function that the interpreter calls (a method, a module
// function, a type slot) so that an escaping C++ exception becomes the pending Python error
// (the panic exception) and the function returns its error value instead of unwinding.
// The builders of binding/builders.h apply it to everything they define; the one C function the
// extension exports besides its module entry (python/api_description_export.cpp) applies it too.
//
// Error values: nullptr for pointers, -1 for integers, nothing for void (the exception is
// then reported as unraisable, since a void slot has no way to signal an error).
//
// One unwind passes: that of a thread the interpreter ends as it waits for the interpreter
// lock at exit (support/forced_unwind.h). It leaves through the interpreter's frames, which
// hold no cleanups, so the guard is not noexcept.
#pragma once

#include <type_traits>

#include "binding/panic.h"
#include "support/forced_unwind.h"

namespace bq::binding {

namespace detail {
void report_unraisable_current_exception();

template <auto Function>
struct Guard;

template <class Result, class... Args, Result (*Function)(Args...)>
struct Guard<Function> {
  static_assert(std::is_void_v<Result> || std::is_pointer_v<Result> ||
                    (std::is_integral_v<Result> && std::is_signed_v<Result>),
                "a guarded function returns a pointer, a signed integer or nothing");
  static Result call(Args... args) {
    try {
      return Function(args...);
    } catch (...) {
      support::rethrow_forced_unwind();
      if constexpr (std::is_void_v<Result>) {
        report_unraisable_current_exception();
      } else {
        raise_current_exception();
        if constexpr (std::is_pointer_v<Result>) {
          return nullptr;
        } else {
          return static_cast<Result>(-1);
        }
      }
    }
  }
};

// A function with the same signature as `Function` that lets no C++ exception escape but a
// thread's forced unwind.
template <auto Function>
inline constexpr auto guarded = &Guard<Function>::call;
}  // namespace detail

}  // namespace bq::binding
