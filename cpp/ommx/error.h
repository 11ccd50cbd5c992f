// The refusal of the OMMX layer: what was refused and the message text the peer library
// gives for it. Errors are values; nothing in this layer throws.
#pragma once

#include <cstdint>
#include <string>

namespace bq::ommx {

enum class ErrorKind : std::uint8_t {
  BoundNan,                      // "lower({}) or upper({}) never be NAN"
  BoundInfinite,                 // "lower({}) = +inf or upper({}) = -inf is not allowed"
  BoundInverted,                 // "Lower is larger than Upper: lower({}) > upper({})"
  BoundInconsistentToKind,       // "Bound for ID={} is inconsistent to kind: ..."
  SubstitutedValueInconsistent,  // "Substituted value for ID={} is inconsistent: ..."
  UndefinedVariable,             // "Undefined variable ID is used: VariableID({})"
  UndefinedConstraint,           // "Undefined constraint ID is used: ConstraintID({})"
  NonUniqueVariable,    // "Non-unique variable ID is found where uniqueness is required: ..."
  NonUniqueConstraint,  // "Non-unique constraint ID is found where uniqueness is required: ..."
  DuplicatedVariable,
  DuplicatedConstraint,
  DuplicatedNamedFunction,
};

struct Error {
  ErrorKind kind;
  std::string message;
};

}  // namespace bq::ommx
