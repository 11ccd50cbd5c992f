// Errors of the instance compiler's constraint namespace (CE 300-303). Subscripts and
// constraint definitions are held as the compiler's records (held_record.h): printed as the
// messages show them (items joined by ", ", the definition's representation), with their own
// debug forms (`ConstraintSubscript([..])`, `UserInput(..)` / `Derived(..)`).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/records/held_record.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::diagnostics {

// The id of a compiled constraint: `ConstraintId(3)`.
struct ConstraintId {
  std::uint64_t id = 0;
  bool operator==(const ConstraintId&) const = default;
};
void debug_fmt(support::DebugWriter& w, ConstraintId id);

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
    HeldRef subscript;
    HeldRef existing;  // where each definition came from
    HeldRef new_;
  };
  struct SubscriptSizeError {
    static constexpr std::uint32_t code = 303;
    std::string name;
    HeldRef subscript;
    std::uint64_t expected = 0;
    std::uint64_t got = 0;  // the subscript's length
  };

  std::variant<UnknownId, UnknownName, ConflictingDefinition, SubscriptSizeError> value;
};

std::string constraint_namespace_error_message(const ConstraintNamespaceErrorMessage& error);
DiagnosticCode constraint_namespace_error_code(const ConstraintNamespaceErrorMessage& error);
// `UnknownId(ConstraintId(1))`, `UnknownName("c")`, `ConflictingDefinition { name: "c",
// subscript: .., existing: .., new: .. }`, `SubscriptSizeError { name: "c", expected: 2,
// subscript: .. }`.
void debug_fmt(support::DebugWriter& w, const ConstraintNamespaceErrorMessage& error);

}  // namespace bq::diagnostics
