// The errors of writing a problem in the serialized form (PE 100-102).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/diagnostic_code.h"

namespace bq::diag {

struct EncodeError {
  struct SerializationUnsupported { const char* construct; };  // e.g. "Expression::Sig"
  struct DependencyCycle {};
  struct InsufficientBufferCapacity { std::uint64_t required = 0; std::uint64_t remaining = 0; };

  std::variant<SerializationUnsupported, DependencyCycle, InsufficientBufferCapacity> value;
};

std::string encode_error_message(const EncodeError& error);
DiagnosticCode encode_error_code(const EncodeError& error);  // PE, 100 + position
bool encode_error_is_internal(const EncodeError& error);

}  // namespace bq::diag
