// Assembling an OMMX instance with the peer library's checks: unique ids, every variable a
// function uses defined, and constraint hints that name defined variables and constraints.
#pragma once

#include <expected>
#include <memory>
#include <vector>

#include "ommx/error.h"
#include "ommx/messages.h"

namespace bq::ommx {

struct InstanceParts {
  v1::Sense sense = v1::Sense::Minimize;
  v1::Function objective{0.0};  // the zero function until set
  std::vector<v1::DecisionVariable> decision_variables;
  // More variables, written from their owner while encoding (see the source's header).
  std::shared_ptr<const v1::DecisionVariableSource> decision_variable_source;
  std::vector<v1::Constraint> constraints;
  // More constraints, written from their owners (see the source's header).
  std::vector<std::shared_ptr<const v1::ConstraintSource>> constraint_sources;
  std::vector<v1::NamedFunction> named_functions;
};

// The instance of the parts, each list sorted by id. Refusals, checked in this order:
// a repeated decision-variable (in the list or shared by the list and the source), constraint
// or named-function id ("Duplicated ... ID is found in definition: ..."), then a variable id used
// by the objective, a constraint or a named function (in that order) that is not a decision
// variable ("Undefined variable ID is used: VariableID({id})", the smallest undefined id of the
// first function that has one).
std::expected<v1::Instance, Error> build_instance(InstanceParts parts);

// Attaches constraint hints to a built instance. Every constraint id a hint names must be a
// constraint of the instance ("Undefined constraint ID is used: ConstraintID({id})") and every
// variable a decision variable of it. Within one hint the variables, and the big-M constraints
// of an SOS1 hint, are distinct ("Non-unique variable ID is found where uniqueness is required:
// VariableID({id})", the same with "constraint" and ConstraintID); the ids of a list are
// checked in order, each first for being defined. A side record names a constraint of the
// instance too; its variables are that constraint's own, taken when the instance is encoded
// (side_records.h). On a refusal the instance is unchanged.
std::expected<void, Error> add_constraint_hints(v1::Instance& instance, v1::ConstraintHints hints);
// The checks of add_constraint_hints alone, for hints written without being added.
std::expected<void, Error> check_constraint_hints(const v1::Instance& instance,
                                                  const v1::ConstraintHints& hints);

// The variable ids a function message uses, ascending, each once.
std::vector<std::uint64_t> required_ids(const v1::Function& function);

}  // namespace bq::ommx
