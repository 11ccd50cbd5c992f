// The decision variables of one compiler: each registered variable owns a block of
// consecutive ids, one per element in flat-index order, handed out once at construction so
// every later compilation sees the same ids. Answers lookups by name and subscript, by id
// (binary search on first ids), and the value a variable's name has inside expressions.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/dvar/bound.h"
#include "compiler/dvar/domain.h"
#include "compiler/dvar/fixed_value.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "model/parameters/decision_variable.h"
#include "ommx/messages.h"

namespace bq::compiler {

struct DecisionVarEntry {
  DecisionVarDomain domain;
  std::optional<std::string> description;
  std::uint64_t first_id = 0;
  std::uint64_t end_id = 0;                         // first id + element count
  std::shared_ptr<const FixedValues> fixed_values;  // null when none were given
  model::DecisionVarKind kind = model::DecisionVarKind::CONTINUOUS;
  // The bound of every element when both bounds were single numbers and differ from the
  // kind's default: one record instead of one override per element.
  std::optional<ommx::Bound> uniform_bound;
  // One (lower, upper) pair per element, by flat index, when the bounds were given per element
  // and some element's pair differs from the kind's default.
  std::shared_ptr<const std::vector<std::pair<double, double>>> element_bounds;
};

// The bound every element of a kind has unless its bounds say otherwise.
ommx::Bound default_bound(model::DecisionVarKind kind);
ommx::v1::Kind ommx_kind(model::DecisionVarKind kind);

using DVarLookup = diagnostics::DVarNamespaceError;
template <class T>
using DVarResult = std::expected<T, DVarLookup>;

struct DecisionVarRegistration {
  support::Symbol name;
  DecisionVarDomain domain;
  model::DecisionVarKind kind = model::DecisionVarKind::CONTINUOUS;
  std::optional<std::pair<AnyBound, AnyBound>> bounds;  // lower, upper
  std::optional<FixedValues> fixed_values;
  std::optional<std::string> description;
};

class DecisionVarNamespace {
 public:
  // Fails (nothing registered, next id unchanged) on a name registered before
  // (AlreadyRegisteredName), a domain whose ids do not fit in 64 bits (ValueOutOfRange), an
  // element its bounds do not cover or an element bound that failed to evaluate, and an
  // impossible bound pair (BoundError).
  values::EvalResult<void> register_variable(DecisionVarRegistration registration);

  DVarResult<const DecisionVarEntry*> entry_by_name(support::Symbol name) const;
  // The owner of an id and its element's flat index.
  DVarResult<std::pair<support::Symbol, const DecisionVarEntry*>> entry_by_id(
      std::uint64_t id) const;

  // The OMMX decision variable of one element; SubscriptOutOfRange ("variable's domain") for a
  // subscript outside the variable's domain, InvalidDecisionVar when OMMX refuses it.
  DVarResult<ommx::v1::DecisionVariable> decision_variable_by_name(support::Symbol name,
                                                                   SubscriptView subscript) const;
  DVarResult<ommx::v1::DecisionVariable> decision_variable_by_id(std::uint64_t id) const;
  // Every element of every variable, in id order.
  DVarResult<std::vector<ommx::v1::DecisionVariable>> all_decision_variables() const;
  // The variables of an instance as a source its encoding fills messages from: every element
  // of every variable, or with `used` the elements of those ids (ascending, each once). The
  // refusals of the two functions above are found here, in the same order, not while encoding.
  // With the texts of the instance's category labels, a keyed variable's labels are written
  // from their prepared texts.
  DVarResult<std::shared_ptr<const ommx::v1::DecisionVariableSource>> variable_source(
      std::optional<std::vector<std::uint64_t>> used,
      const LabelTextTable* label_texts = nullptr) const;

  // The value of the variable's name inside expressions: an array (rank 0 for a scalar) or a
  // dictionary of decision-variable functions; with fixed values, a fixed element is its
  // number instead.
  DVarResult<values::Value> family_value(support::Symbol name) const;
  DVarResult<values::Value> family_value_with_fixed(support::Symbol name) const;

  std::uint64_t next_id() const { return next_id_; }
  std::size_t size() const { return entries_.size(); }
  const std::unordered_map<support::Symbol, DecisionVarEntry>& entries() const { return entries_; }
  // The bounds of one element given per element, if they differ from the kind's default.
  const std::pair<double, double>* bound_override(std::uint64_t id) const;

 private:
  DVarResult<ommx::v1::DecisionVariable> build(std::uint64_t id, support::Symbol name,
                                               const DecisionVarEntry& entry) const;
  DVarResult<values::Value> family(support::Symbol name, bool with_fixed) const;

  std::unordered_map<support::Symbol, DecisionVarEntry> entries_;
  // Entries owning at least one id, by first id (registration hands ids out in order).
  std::vector<std::pair<std::uint64_t, support::Symbol>> by_first_id_;
  std::uint64_t next_id_ = 0;
};

// The OMMX decision variable of element `id` of `entry`: its bound (its own, the entry's, or
// the kind's default), its fixed value as the substituted value, its name, integer
// subscripts, description and the "subscripts" parameter (the subscript's JSON text).
DVarResult<ommx::v1::DecisionVariable> build_decision_variable(const DecisionVarEntry& entry,
                                                               std::uint64_t id,
                                                               support::Symbol name);

}  // namespace bq::compiler
