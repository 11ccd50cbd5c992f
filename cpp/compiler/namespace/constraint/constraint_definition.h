// Where a compiled constraint instance came from: the user's constraint, or a constraint that
// the compiler derived while resolving hints. The namespace keeps it to tell a recompilation
// of the same constraint from a conflicting one under a name and subscript already taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "containers/constraint_origin.h"
#include "diagnostics/records/held_record.h"
#include "model/constraint.h"

namespace bq::compiler {

// Where a derived constraint came from (its text is the containers' `fmt_constraint_origin`).
using DerivedConstraint = containers::DerivedConstraintSource;

struct ConstraintDefinition {
  struct UserInput {
    std::unique_ptr<const model::Constraint> constraint;  // never null
  };
  // A user's comparison of two scalar sides without a description (a constraint per row of a
  // Python loop), kept as the parts the constraint is rebuilt from: 10^5 of them are held while
  // a model compiles, each at half the size of the whole constraint.
  struct UserRow {
    std::string name;
    ast::Located<model::ConstraintSense> sense;
    typing::ExprRef left;
    typing::ExprRef right;
    model::ScalarKind kind = model::ScalarKind::Float;
  };
  std::variant<UserInput, UserRow, DerivedConstraint> value;
};

using SharedDefinition = std::shared_ptr<const ConstraintDefinition>;

// The user's constraint as a definition: a comparison of two scalar sides without a
// description is kept as a UserRow, which every function here reads as the constraint itself.
SharedDefinition user_definition(const model::Constraint& constraint);

// The definitions of the user's constraints of one compile, made in blocks: each is a part of
// a block, held through the block's one count, so that the 10^5 rows of a Python loop take an
// allocation a block rather than one a row (a block lives while any of its definitions does).
class UserDefinitions {
 public:
  // As user_definition.
  SharedDefinition of(const model::Constraint& constraint);

 private:
  std::shared_ptr<std::vector<ConstraintDefinition>> block_;  // never grown past its room
};

// Two user constraints with equal names, bodies (source locations aside) and descriptions, or
// two derived constraints of one kind with equal fields.
bool same_definition(const ConstraintDefinition& a, const ConstraintDefinition& b);

// The constraint's representation, or "derived one-hot constraint for decision variable {id}
// (from constraint {id})", "derived SOS1 constraint for decision variable {id} (from
// constraints {ids})", "derived constraint from {source}".
std::string definition_text(const ConstraintDefinition& definition);

// `UserInput(Constraint { .. })`, or `Derived(..)` with the derived kind's record.
void debug_fmt(support::DebugWriter& w, const ConstraintDefinition& definition);

// The definition as the namespace errors hold it: printed by `definition_text`.
diagnostics::HeldRef definition_record(SharedDefinition definition);

}  // namespace bq::compiler
