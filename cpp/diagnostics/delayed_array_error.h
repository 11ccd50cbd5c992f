// Errors of lazily computed arrays (CE 100-101) and jagged arrays (CE 500).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/diagnostic_code.h"

namespace bq::diag {

struct DelayedArrayError {
  struct ShapeMismatch { std::vector<std::uint64_t> lhs; std::vector<std::uint64_t> rhs; };
  struct ShapeError { std::string reason; };

  std::variant<ShapeMismatch, ShapeError> value;
};

std::string delayed_array_error_message(const DelayedArrayError& error);
DiagnosticCode delayed_array_error_code(const DelayedArrayError& error);  // CE 100 + position

struct JaggedArrayError {
  std::vector<std::uint64_t> dims;  // the one variant, NonUniformDimensions: each row's depth
};

std::string jagged_array_error_message(const JaggedArrayError& error);
inline DiagnosticCode jagged_array_error_code(const JaggedArrayError&) { return error_code("CE", 500); }

}  // namespace bq::diag
