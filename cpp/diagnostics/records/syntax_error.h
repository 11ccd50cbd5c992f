// Misuse of comprehension syntax and of the decorator API (SE 0-13). A syntax error always
// travels with the source span it is about (LocatedSyntaxError).
#pragma once

#include <string>
#include <variant>

#include "ast/src_span.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"

namespace bq::diagnostics {

// Holds one syntax error as the active alternative of `value`. Each alternative carries its number
// and its Python exception class as static constants and the strings its message needs as fields,
// so code, kind and message can all be derived from the variant. The numbers follow the order of
// the variant: index 2 is MultipleForClauses, with code 2. Unlike TypeErrorMessage, the struct
// stays an aggregate with implicit copies and moves.
struct SyntaxErrorMessage {
  static constexpr char prefix[] = "SE";
  struct ComprehensionOutsideDecoratorApi {
    static constexpr std::uint32_t code = 0;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::SyntaxError;
  };
  struct InvalidComprehensionLoopTarget {
    static constexpr std::uint32_t code = 1;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::SyntaxError;
  };
  struct MultipleForClauses {
    static constexpr std::uint32_t code = 2;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::SyntaxError;
    std::string construct;
  };
  struct AsyncComprehension {
    static constexpr std::uint32_t code = 3;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::SyntaxError;
  };
  struct IfClauseNotSupported {
    static constexpr std::uint32_t code = 4;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::SyntaxError;
    std::string construct;
  };
  struct InvalidDecoratedFunction {
    static constexpr std::uint32_t code = 5;
    // Codes 0 to 4 are raised as SyntaxError; from here on the class varies between ValueError,
    // BuiltinTypeError and StopIteration, so it cannot be derived from the SE prefix.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
  };
  struct CannotParseDecoratedFunction {
    static constexpr std::uint32_t code = 6;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
    std::string error;
  };
  struct DecoratedFunctionMissingProblemArgument {
    static constexpr std::uint32_t code = 7;
    // A different enumerator from ModuleTypeError, which the typing errors use: exchanging the two
    // would change which Python `except` clause catches the error.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
  };
  struct DecoratedObjectNotFunction {
    static constexpr std::uint32_t code = 8;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
  };
  struct DecoratorArgumentNotCallable {
    static constexpr std::uint32_t code = 9;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
  };
  struct DesugaredFunctionCalled {
    static constexpr std::uint32_t code = 10;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
  };
  struct CategoryLabelNotIterable {
    static constexpr std::uint32_t code = 11;
    // StopIteration is how Python's iterator protocol signals the end, so a handler for ValueError
    // or TypeError does not catch this one.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::StopIteration;
    std::string name;
  };
  struct DecoratedFunctionUnknownVariable {
    static constexpr std::uint32_t code = 12;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    std::string name;
  };
  struct DecoratedFunctionParameterKindMismatch {
    static constexpr std::uint32_t code = 13;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    // The three strings have the same type, so a positional initializer with `expected` and
    // `actual` exchanged still compiles.
    std::string name;
    std::string expected;
    std::string actual;
  };

  // A new alternative needs its struct above and an entry here; a default-constructed message
  // holds the first entry, code 0.
  std::variant<ComprehensionOutsideDecoratorApi, InvalidComprehensionLoopTarget, MultipleForClauses,
               AsyncComprehension, IfClauseNotSupported, InvalidDecoratedFunction,
               CannotParseDecoratedFunction, DecoratedFunctionMissingProblemArgument,
               DecoratedObjectNotFunction, DecoratorArgumentNotCallable, DesugaredFunctionCalled,
               CategoryLabelNotIterable, DecoratedFunctionUnknownVariable,
               DecoratedFunctionParameterKindMismatch>
      value;
};

struct LocatedSyntaxError {
  ast::SrcSpan span;
  SyntaxErrorMessage error;
};

std::string syntax_error_message(const SyntaxErrorMessage& error);
DiagnosticCode syntax_error_code(const SyntaxErrorMessage& error);
// The kind depends on the active alternative, so it needs the error value and not just its type.
PyExceptionKind syntax_error_kind(const SyntaxErrorMessage& error);

// The same error reported at another span (the old span is dropped).
LocatedSyntaxError error_at_span(LocatedSyntaxError error, ast::SrcSpan span);

}  // namespace bq::diagnostics
