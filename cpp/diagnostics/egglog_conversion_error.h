// The error of every conversion between the system's values and e-graph terms (IE 0-5, all
// internal).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/diagnostic_code.h"

namespace bq::diag {

struct EgglogConversionError {
  struct UnexpectedType { std::string type; };
  struct ArityMismatch { std::string node; std::uint64_t expected = 0; std::uint64_t actual = 0; };
  struct UnexpectedTerm { std::string expected; std::string actual; };
  struct NothingOnNonOptional {};
  struct TypeMismatch { std::string expected; std::string actual; };
  struct EgglogError { std::string text; };

  std::variant<UnexpectedType, ArityMismatch, UnexpectedTerm, NothingOnNonOptional, TypeMismatch,
               EgglogError>
      value;
};

std::string egglog_conversion_error_message(const EgglogConversionError& error);
DiagnosticCode egglog_conversion_error_code(const EgglogConversionError& error);  // IE, position

}  // namespace bq::diag
