// A compiler's state under construction, shared by the two roads that build one: construction
// from user data (build_compiler) and random instance generation, which stores each value it
// draws. The tables are built in place, and the resolver made at the start sees every item as
// soon as it is stored, so a later shape or bound is evaluated against everything stored so far.
#pragma once

#include <memory>
#include <optional>

#include "compiler/construction/instance_data.h"
#include "compiler/state/compiler_state.h"
#include "model/namespace.h"

namespace bq::compiler {

struct Construction {
  std::shared_ptr<model::Namespace> ns;
  std::shared_ptr<DecisionVarNamespace> decision_vars = std::make_shared<DecisionVarNamespace>();
  std::shared_ptr<PlaceholderValues> placeholder_values = std::make_shared<PlaceholderValues>();
  std::shared_ptr<NamedValueTable> named_values = std::make_shared<NamedValueTable>();
  std::shared_ptr<model::CategoryLabelTable> labels;
  evaluation::SharedNameResolver resolver;

  // Over a copy of the namespace, with the category labels' values already read.
  Construction(const model::Namespace& source, model::CategoryLabelTable category_labels);

  // UndefinedParameter for a name the namespace does not declare.
  values::EvalError undefined(support::Symbol name) const;

  // Evaluates the variable's domain and bounds and registers it with its ids; the variable's
  // entry in `fixed`, if any, is taken out and checked against the domain.
  std::optional<values::EvalError> add_decision_var(support::Symbol name, FixedVariables& fixed);
  // The definition, evaluated on first use.
  std::optional<values::EvalError> add_named_expr(support::Symbol name);
  void store_placeholder(support::Symbol name, StoredPlaceholderValue value);

  // The state over the tables built.
  StateHandle finish() const;
};

}  // namespace bq::compiler
