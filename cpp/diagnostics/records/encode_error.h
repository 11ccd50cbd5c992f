// The errors of writing a problem in the serialized form (PE 100-102), all raised as the
// module's ProtobufError, so the alternatives declare codes only.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"

namespace bq::diagnostics {

struct EncodeError {
  static constexpr char prefix[] = "PE";
  struct SerializationUnsupported {
    static constexpr std::uint32_t code = 100;
    const char* construct;  // e.g. "Expression::Sig"
  };
  struct DependencyCycle {
    static constexpr std::uint32_t code = 101;
  };
  struct InsufficientBufferCapacity {
    static constexpr std::uint32_t code = 102;
    std::uint64_t required = 0;
    std::uint64_t remaining = 0;
  };

  std::variant<SerializationUnsupported, DependencyCycle, InsufficientBufferCapacity> value;
};

std::string encode_error_message(const EncodeError& error);
DiagnosticCode encode_error_code(const EncodeError& error);
bool encode_error_is_internal(const EncodeError& error);

}  // namespace bq::diagnostics
