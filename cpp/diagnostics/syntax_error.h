// Misuse of comprehension syntax and of the decorator API (SE 0-13). A syntax error always
// travels with the source span it is about (LocatedSyntaxError).
#pragma once

#include <string>
#include <variant>

#include "ast/src_span.h"
#include "diagnostics/diagnostic_code.h"
#include "diagnostics/py_exception_kind.h"

namespace bq::diag {

struct SyntaxErrorMessage {
  struct ComprehensionOutsideDecoratorApi {};
  struct InvalidComprehensionLoopTarget {};
  struct MultipleForClauses { std::string construct; };
  struct AsyncComprehension {};
  struct IfClauseNotSupported { std::string construct; };
  struct InvalidDecoratedFunction { std::string name; };
  struct CannotParseDecoratedFunction { std::string name; std::string error; };
  struct DecoratedFunctionMissingProblemArgument {};
  struct DecoratedObjectNotFunction {};
  struct DecoratorArgumentNotCallable {};
  struct DesugaredFunctionCalled { std::string name; };
  struct CategoryLabelNotIterable { std::string name; };
  struct DecoratedFunctionUnknownVariable { std::string name; };
  struct DecoratedFunctionParameterKindMismatch {
    std::string name;
    std::string expected;
    std::string actual;
  };

  std::variant<ComprehensionOutsideDecoratorApi, InvalidComprehensionLoopTarget,
               MultipleForClauses, AsyncComprehension, IfClauseNotSupported,
               InvalidDecoratedFunction, CannotParseDecoratedFunction,
               DecoratedFunctionMissingProblemArgument, DecoratedObjectNotFunction,
               DecoratorArgumentNotCallable, DesugaredFunctionCalled, CategoryLabelNotIterable,
               DecoratedFunctionUnknownVariable, DecoratedFunctionParameterKindMismatch>
      value;
};

struct LocatedSyntaxError {
  ast::SrcSpan span;
  SyntaxErrorMessage error;
};

std::string syntax_error_message(const SyntaxErrorMessage& error);
DiagnosticCode syntax_error_code(const SyntaxErrorMessage& error);  // SE, the position
PyExceptionKind syntax_error_kind(const SyntaxErrorMessage& error);

// The same error reported at another span (the old span is dropped).
LocatedSyntaxError error_at_span(LocatedSyntaxError error, ast::SrcSpan span);

}  // namespace bq::diag
