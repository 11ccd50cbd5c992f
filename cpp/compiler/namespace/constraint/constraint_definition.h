// Where a compiled constraint instance came from: the user's constraint, or a constraint that
// the compiler derived while resolving hints. The namespace keeps it to tell a recompilation
// of the same constraint from a conflicting one under a name and subscript already taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/constraint.h"

namespace bq::compiler {

struct DerivedConstraint {
  struct DuplicatedOneHotVariables {
    std::uint64_t dec_var_id = 0;
    std::int64_t constraint_id = 0;
    bool operator==(const DuplicatedOneHotVariables&) const = default;
  };
  struct DuplicatedSOS1Variables {
    std::uint64_t dec_var_id = 0;
    std::vector<std::int64_t> constraint_ids;
    bool operator==(const DuplicatedSOS1Variables&) const = default;
  };
  struct Other {
    std::string source;
    bool operator==(const Other&) const = default;
  };
  std::variant<DuplicatedOneHotVariables, DuplicatedSOS1Variables, Other> value;
  bool operator==(const DerivedConstraint&) const = default;
};

struct ConstraintDefinition {
  struct UserInput {
    model::Constraint constraint;
  };
  std::variant<UserInput, DerivedConstraint> value;
};

using SharedDefinition = std::shared_ptr<const ConstraintDefinition>;

SharedDefinition user_definition(model::Constraint constraint);

// Two user constraints with equal names, bodies (source locations aside) and descriptions, or
// two derived constraints of one kind with equal fields.
bool same_definition(const ConstraintDefinition& a, const ConstraintDefinition& b);

// The constraint's representation, or "derived one-hot constraint for decision variable {id}
// (from constraint {id})", "derived SOS1 constraint for decision variable {id} (from
// constraints {ids})", "derived constraint from {source}".
std::string definition_text(const ConstraintDefinition& definition);

// `UserInput(Constraint { .. })`, or `Derived(..)` with the derived kind's record.
std::string definition_debug_text(const ConstraintDefinition& definition);

}  // namespace bq::compiler
