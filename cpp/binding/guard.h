// Boundary guards: wrap a C++ function that the interpreter calls (a method, a module
// function, a type slot) so that an escaping C++ exception becomes the pending Python error
// (the panic exception) and the function returns its error value instead of unwinding.
// The builders of binding/builders.h apply it to everything they define; the one C function the
// extension exports besides its module entry (python/api_description_export.cpp) applies it too.
//
// Error values: nullptr for pointers, -1 for integers, nothing for void (the exception is
// then reported as unraisable, since a void slot has no way to signal an error).
#pragma once

#include <type_traits>

#include "binding/panic.h"

namespace bq::binding {

namespace detail {
void report_unraisable_current_exception() noexcept;

template <auto Function>
struct Guard;

template <class Result, class... Args, Result (*Function)(Args...)>
struct Guard<Function> {
  static_assert(std::is_void_v<Result> || std::is_pointer_v<Result> ||
                    (std::is_integral_v<Result> && std::is_signed_v<Result>),
                "a guarded function returns a pointer, a signed integer or nothing");
  static Result call(Args... args) noexcept {
    try {
      return Function(args...);
    } catch (...) {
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

// A function with the same signature as `Function` that never lets a C++ exception escape.
template <auto Function>
inline constexpr auto guarded = &Guard<Function>::call;
}  // namespace detail

}  // namespace bq::binding
