// How an error names its catalogue code and the Python class it is raised as. Both are declared
// on the error's own records, never derived from an alternative's position, so adding, removing
// or reordering alternatives leaves every public code and class as it is. New categories follow:
//
//   struct FooErrorMessage {
//     static constexpr char prefix[] = "CE";                      // the catalogue prefix
//     static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;  // optional
//     struct Bar {
//       static constexpr std::uint32_t code = 3;                  // number within the prefix
//       static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;  // optional
//       std::string name;
//     };
//     struct Wrapped { OtherErrorMessage error; };  // carries another layer's error unchanged
//     std::variant<Bar, Wrapped> value;
//   };
//
// - An own alternative declares `code`; the catalogue row with that code under the category's
//   prefix has the category's and the alternative's names (tests/cpp/diagnostics checks this
//   for every alternative and every row).
// - Its class is its own `raised_as`, else the category's; a category whose alternatives are
//   raised as different classes declares none, so an alternative without one does not compile.
// - An alternative that carries another error declares no code: it shows the carried error's
//   code and message; its class is its own `raised_as` if declared, else the carried error's.
//   A category that other errors carry lists its routines in carried_errors.h.
// A record is built from an alternative: `FooErrorMessage{FooErrorMessage::Bar{"x"}}`. Small
// records are aggregates; the large ones (and large call-stack items) take any alternative
// through a constructor and compile their copies, moves and destructor once, out of line
// (record_members.h), instead of in every file that handles them.
#pragma once

#include <concepts>
#include <cstdint>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/py_exception_kind.h"

namespace bq::diagnostics {

// An alternative with a catalogue row of its own (one that carries no other error).
template <class Alternative>
concept OwnAlternative = requires {
  { Alternative::code } -> std::convertible_to<std::uint32_t>;
};

// The code an own alternative declares, under its category's prefix.
template <class Category, OwnAlternative Alternative>
DiagnosticCode own_code() {
  return error_code(Category::prefix, Alternative::code);
}

// The class an alternative declares, else (for an own alternative) its category's.
template <class Category, class Alternative>
constexpr PyExceptionKind declared_class() {
  if constexpr (requires { Alternative::raised_as; }) {
    return Alternative::raised_as;
  } else {
    static_assert(OwnAlternative<Alternative>, "a carried error is raised as its own class");
    return Category::raised_as;
  }
}

}  // namespace bq::diagnostics
