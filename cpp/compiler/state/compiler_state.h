// The state every compilation step of one compiler reads: the problem's declarations, the
// decision variables with their ids, the checked placeholder values, the named expressions'
// values (computed on first use) and the category labels' values. Built once by
// `build_compiler`; later steps read it through a `StateHandle`, which copies it before a
// change when another handle shares it.
//
// The tables evaluation reads are shared with the compiler's name resolver. The resolver holds
// the named-value table only weakly: memoised values hold the resolver (lazy arrays and lambdas
// read names on demand), so a strong hold would keep every compiler alive forever.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>

#include "ast/src_span.h"
#include "compiler/dvar/dvar_namespace.h"
#include "compiler/namespace/named_function/named_function_namespace.h"
#include "compiler/state/lazy_value.h"
#include "evaluation/name_resolver.h"
#include "model/instance_data/placeholder_value.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/namespace.h"

namespace bq::compiler {

struct StoredPlaceholderValue {
  model::PlaceholderValue value;
  std::optional<ast::SrcSpan> loc;  // of the instance-data entry
};
using PlaceholderValues = std::unordered_map<support::Symbol, StoredPlaceholderValue>;

class LabelTextTable;

struct CompilerState {
  // (1) Filled by problem compilation, which changes it through the state's handle.
  NamedFunctionNamespace named_functions;

  // (2)-(6) Filled by construction; the tables are never changed after it.
  std::shared_ptr<const model::Namespace> namespace_;
  std::shared_ptr<const DecisionVarNamespace> decision_vars;
  std::shared_ptr<const PlaceholderValues> placeholder_values;
  std::shared_ptr<NamedValueTable> named_values;
  std::shared_ptr<const model::CategoryLabelTable> category_label_values;
  // Their labels' JSON texts, made once per label and shared by constraints and variables.
  std::shared_ptr<const LabelTextTable> label_texts;

  // The resolver of this state's names, shared by every evaluation on it.
  evaluation::SharedNameResolver resolver;
};

// UndefinedParameter (as the compiler's namespace error, empty call stack) listing every name
// the namespace declares, by kind.
values::EvalError undefined_parameter_error(support::Symbol name, const model::Namespace& ns);

// The compiler's resolver over shared tables (see the header comment).
class CompilerNameResolver final : public evaluation::NameResolver {
 public:
  CompilerNameResolver(std::shared_ptr<const model::Namespace> ns,
                       std::shared_ptr<const DecisionVarNamespace> decision_vars,
                       std::shared_ptr<const PlaceholderValues> placeholder_values,
                       std::weak_ptr<const NamedValueTable> named_values,
                       std::shared_ptr<const model::CategoryLabelTable> category_label_values);

  // Placeholders, then decision variables (fixed elements as their numbers; a scalar variable
  // as its single element), then named values; otherwise UndefinedParameter.
  values::EvalResult<values::Value> lookup_compiled_value(support::Symbol name) const override;
  std::expected<model::SharedLabelValues, values::EvalError> lookup_category_label(
      support::Symbol name) const override;
  const model::ListedLabelSets* listed_label_sets() const override { return &listed_labels_; }

  // Nothing for a name without a named value; a stored failure as the error.
  std::optional<values::EvalResult<values::Value>> lookup_named_value(support::Symbol name) const;

 private:
  std::shared_ptr<const model::Namespace> namespace_;
  std::shared_ptr<const DecisionVarNamespace> decision_vars_;
  std::shared_ptr<const PlaceholderValues> placeholder_values_;
  std::weak_ptr<const NamedValueTable> named_values_;
  std::shared_ptr<const model::CategoryLabelTable> category_label_values_;
  model::ListedLabelSets listed_labels_;
};

// A shared, copy-on-write reference to a compiler state.
class StateHandle {
 public:
  StateHandle() = default;
  explicit StateHandle(std::shared_ptr<CompilerState> state) : state_(std::move(state)) {}

  const CompilerState& operator*() const { return *state_; }
  const CompilerState* operator->() const { return state_.get(); }
  const CompilerState& get() const { return *state_; }
  bool shares_with(const StateHandle& other) const { return state_ == other.state_; }

  // Exclusive access: the state itself when this handle is its only holder, otherwise a copy
  // (field by field; the named-value table stays shared) that this handle then holds.
  CompilerState& make_mut();

 private:
  std::shared_ptr<CompilerState> state_;
};

}  // namespace bq::compiler
