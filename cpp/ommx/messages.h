// OMMX v1 messages as plain structs, field for field as the wire schema has them.
// Fields left at their defaults are not written (proto3); `std::optional` marks the fields
// with presence, which are written whenever they are set, even to an empty value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ommx/constraint_source.h"
#include "ommx/decision_variable_source.h"
#include "ommx/id_list.h"
#include "ommx/side_records.h"
#include "ommx/variable_pair.h"

namespace bq::ommx::v1 {

using StringMap = std::map<std::string, std::string>;

struct Bound {
  double lower = 0.0;
  double upper = 0.0;
};

enum class Kind : std::int32_t {
  Unspecified = 0,
  Binary = 1,
  Integer = 2,
  Continuous = 3,
  SemiInteger = 4,
  SemiContinuous = 5,
};

struct DecisionVariable {
  std::uint64_t id = 0;
  Kind kind = Kind::Unspecified;
  std::optional<Bound> bound;
  std::optional<std::string> name;
  std::vector<std::int64_t> subscripts;
  StringMap parameters;
  std::optional<std::string> description;
  std::optional<double> substituted_value;
};

struct LinearTerm {
  std::uint64_t id = 0;
  double coefficient = 0.0;
};

struct Linear {
  std::vector<LinearTerm> terms;
  double constant = 0.0;
};

// Quadratic terms, written as the schema's three parallel packed lists: rows[i] (each term's
// `low`), columns[i] (its `high`) and values[i]. Kept as one list of terms so that a function's
// merged pairs become the message without a copy.
struct Quadratic {
  std::vector<std::pair<VariablePair, double>> terms;
  std::optional<Linear> linear;
  // The facts of `terms`' ids when the merge that made them recorded them (nothing otherwise);
  // whoever changes the terms' ids drops them.
  std::optional<PairIdFacts> id_facts;
};

// An empty id list is the constant term.
struct Monomial {
  std::vector<std::uint64_t> ids;
  double coefficient = 0.0;
};

struct Polynomial {
  std::vector<Monomial> terms;
};

// The oneof `function`; std::monostate is the unset case (the peer refuses it).
struct Function {
  std::variant<std::monostate, double, Linear, Quadratic, Polynomial> value;
};

enum class Equality : std::int32_t {
  Unspecified = 0,
  EqualToZero = 1,
  LessThanOrEqualToZero = 2,
};

struct Constraint {
  std::uint64_t id = 0;
  Equality equality = Equality::Unspecified;
  Function function;  // always written: the peer requires it
  StringMap parameters;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::vector<std::int64_t> subscripts;
};

struct RemovedConstraint {
  Constraint constraint;
  std::string removed_reason;
  StringMap removed_reason_parameters;
};

struct NamedFunction {
  std::uint64_t id = 0;
  Function function;  // always written: the peer requires it
  std::vector<std::int64_t> subscripts;
  StringMap parameters;
  std::optional<std::string> name;
  std::optional<std::string> description;
};

struct OneHot {
  std::uint64_t constraint_id = 0;
  std::vector<std::uint64_t> decision_variables;
};

// The big-M constraints and the variables are runs of ids: a family's constraints and an
// array's variables, one run each.
struct Sos1 {
  std::uint64_t binary_constraint_id = 0;
  IdList big_m_constraint_ids;
  IdList decision_variables;
};

struct ConstraintHints {
  std::vector<OneHot> one_hot_constraints;
  std::vector<Sos1> sos1_constraints;
  // Records whose variables are their constraint's side, taken while the instance is encoded;
  // each stands at its position among the records of its kind (side_records.h).
  std::shared_ptr<const SideRecords> side_records;
};

struct Parameters {
  std::map<std::uint64_t, double> entries;
};

struct InstanceDescription {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::vector<std::string> authors;
  std::optional<std::string> created_by;
};

enum class Sense : std::int32_t {
  Unspecified = 0,
  Minimize = 1,
  Maximize = 2,
};

struct Instance {
  std::optional<InstanceDescription> description;
  std::vector<DecisionVariable> decision_variables;
  // More decision variables, written after those of the list; none share an id with them.
  std::shared_ptr<const DecisionVariableSource> decision_variable_source;
  Function objective;  // always written: the peer requires it
  std::vector<Constraint> constraints;
  // More constraints, written from their owners; none shares an id with another constraint.
  std::vector<std::shared_ptr<const ConstraintSource>> constraint_sources;
  // With sources, every constraint (of the list and of the sources) in ascending id order;
  // empty without them (the list alone is then that order).
  std::vector<ConstraintSegment> constraint_order;
  Sense sense = Sense::Unspecified;
  std::optional<Parameters> parameters;
  std::optional<ConstraintHints> constraint_hints;
  std::vector<RemovedConstraint> removed_constraints;
  std::map<std::uint64_t, Function> decision_variable_dependency;
  std::vector<NamedFunction> named_functions;
};

}  // namespace bq::ommx::v1
