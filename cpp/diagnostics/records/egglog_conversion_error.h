// The error of every conversion between the system's values and e-graph terms (IE 0-5, all
// internal).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"

namespace bq::diagnostics {

// Records which conversion step failed, with the texts or counts that describe it; the message and
// code functions work from the one alternative in value. No exception kind is declared here:
// ModelErrorMessage declares CompileError where it carries this error.
// FrontendInternalErrorMessage shares the IE prefix and uses 100.
struct EgglogConversionError {
  static constexpr char prefix[] = "IE";
  struct UnexpectedType {
    static constexpr std::uint32_t code = 0;
    std::string type;
  };
  struct ArityMismatch {
    static constexpr std::uint32_t code = 1;
    std::string node;
    std::uint64_t expected = 0;
    std::uint64_t actual = 0;
  };
  struct UnexpectedTerm {
    static constexpr std::uint32_t code = 2;
    std::string expected;
    std::string actual;
  };
  struct NothingOnNonOptional {
    static constexpr std::uint32_t code = 3;
  };
  // Has the same members as UnexpectedTerm but code 4 instead of 2, so the alternative must be
  // named when one is built.
  struct TypeMismatch {
    static constexpr std::uint32_t code = 4;
    std::string expected;
    std::string actual;
  };
  struct EgglogError {
    static constexpr std::uint32_t code = 5;
    std::string text;
  };

  std::variant<UnexpectedType, ArityMismatch, UnexpectedTerm, NothingOnNonOptional, TypeMismatch,
               EgglogError>
      value;
};

std::string egglog_conversion_error_message(const EgglogConversionError& error);
DiagnosticCode egglog_conversion_error_code(const EgglogConversionError& error);

}  // namespace bq::diagnostics
