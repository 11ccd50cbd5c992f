// Where a compiled constraint instance came from: the user's constraint, or a constraint that
// the compiler derived while resolving hints. The namespace keeps it to tell a recompilation
// of the same constraint from a conflicting one under a name and subscript already taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/located.h"
#include "containers/constraint_origin.h"
#include "diagnostics/records/held_record.h"
#include "model/constraint.h"

namespace bq::compiler {

// Where a derived constraint came from (its text is the containers' `fmt_constraint_origin`).
using DerivedConstraint = containers::DerivedConstraintSource;

// A problem's shared cell of one of its constraints.
using ConstraintCell = std::shared_ptr<const ast::Located<model::Constraint>>;

struct ConstraintDefinition {
  struct UserInput {
    std::unique_ptr<const model::Constraint> constraint;  // never null
  };
  // A user's comparison of two scalar sides without a description (a constraint per row of a
  // Python loop), held as the problem's own shared cell of it: 10^5 of them are held while a
  // model compiles, a pointer each rather than a copy of the row's name, sense and sides.
  struct UserRow {
    ConstraintCell constraint;  // never null
  };
  // A derived constraint's source, held apart: a definition takes the room of its largest
  // alternative, and the rows of a loop, the most definitions by far, need two words.
  struct Derived {
    Derived(DerivedConstraint source)  // NOLINT: implicit, a definition is made of its source
        : source(std::make_unique<const DerivedConstraint>(std::move(source))) {}
    std::unique_ptr<const DerivedConstraint> source;  // never null
  };
  std::variant<UserInput, UserRow, Derived> value;
};

using SharedDefinition = std::shared_ptr<const ConstraintDefinition>;

// The user's constraint as a definition (a copy of it).
SharedDefinition user_definition(const model::Constraint& constraint);

// Whether UserDefinitions keeps the constraint as a UserRow: a comparison of two scalar sides
// without a description.
bool is_user_row(const model::Constraint& constraint);

// A row's definition (UserRow) in an allocation of its own, for a row kept as its cell alone
// until its definition is asked for.
SharedDefinition row_definition(ConstraintCell row);

// The definitions of the user's constraints of one compile, made in blocks: each is a part of
// a block, held through the block's one count, so that the 10^5 rows of a Python loop take an
// allocation a block rather than one a row (a block lives while any of its definitions does).
class UserDefinitions {
 public:
  // As user_definition; a comparison of two scalar sides without a description is kept as a
  // UserRow of the problem's cell, which every function here reads as the constraint itself.
  SharedDefinition of(const ConstraintCell& constraint);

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
