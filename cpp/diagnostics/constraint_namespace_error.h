// Errors of the instance compiler's constraint namespace (CE 300-303). Subscript items and
// constraint definitions are held in their text forms.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/diagnostic_code.h"
#include "diagnostics/error_identity.h"

namespace bq::diagnostics {

// Holds one error of the constraint namespace as a variant of four alternatives, each with its own
// fields and its own static code. The prefix and the raised exception kind are static and shared
// by all four. The two free functions take the whole message, so a caller gets text or code
// without visiting the variant.
struct ConstraintNamespaceErrorMessage {
  static constexpr char prefix[] = "CE";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  struct UnknownId {
    static constexpr std::uint32_t code = 300;
    std::uint64_t id;
  };
  struct UnknownName {
    static constexpr std::uint32_t code = 301;
    std::string name;
  };
  struct ConflictingDefinition {
    static constexpr std::uint32_t code = 302;
    std::string name;
    std::vector<std::string> subscript;
    std::string existing;
    std::string new_;
  };
  struct SubscriptSizeError {
    static constexpr std::uint32_t code = 303;
    std::string name;
    std::vector<std::string> subscript;
    // Zero until set. The length the subscript really has is not stored, since subscript.size()
    // gives it.
    std::uint64_t expected = 0;
  };

  std::variant<UnknownId, UnknownName, ConflictingDefinition, SubscriptSizeError> value;
};

std::string constraint_namespace_error_message(const ConstraintNamespaceErrorMessage& error);
DiagnosticCode constraint_namespace_error_code(const ConstraintNamespaceErrorMessage& error);

}  // namespace bq::diagnostics
