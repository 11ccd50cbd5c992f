// Errors of lazily computed arrays (CE 100-101) and jagged arrays (CE 500).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::diagnostics {

struct DelayedArrayError {
  static constexpr char prefix[] = "CE";
  struct ShapeMismatch {
    static constexpr std::uint32_t code = 100;
    std::vector<std::uint64_t> lhs;
    std::vector<std::uint64_t> rhs;
  };
  struct ShapeError {
    static constexpr std::uint32_t code = 101;
    std::string reason;
  };

  std::variant<ShapeMismatch, ShapeError> value;
};

std::string delayed_array_error_message(const DelayedArrayError& error);
DiagnosticCode delayed_array_error_code(const DelayedArrayError& error);
// `ShapeMismatch { lhs: [..], rhs: [..] }` or `ShapeError("reason")`.
void debug_fmt(support::DebugWriter& w, const DelayedArrayError& error);

// The category's one variant, NonUniformDimensions: the struct declares its code itself.
struct JaggedArrayError {
  static constexpr char prefix[] = "CE";
  static constexpr std::uint32_t code = 500;
  std::vector<std::uint64_t> dims;  // each row's depth
};

std::string jagged_array_error_message(const JaggedArrayError& error);
// `NonUniformDimensions { dims: [..] }`.
void debug_fmt(support::DebugWriter& w, const JaggedArrayError& error);
inline DiagnosticCode jagged_array_error_code(const JaggedArrayError&) {
  return own_code<JaggedArrayError, JaggedArrayError>();
}

}  // namespace bq::diagnostics
