/*
 * Resolves names to values for evaluation from tables shared with the compiler state, and gives a
 * handle sole access to that state before a change. A lookup stops at the first table that yields
 * a value, and the namespace is asked for an error only when none does. Forcing a named value may
 * run its definition, which can come back here for other names.
 */
#include "compiler/state/compiler_state.h"

#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/model_error.h"
#include "values/placeholder_to_value.h"

namespace bq::compiler {

using values::EvalResult;
using values::Value;

values::EvalError undefined_parameter_error(support::Symbol name, const model::Namespace& ns) {
  using ME = diagnostics::ModelErrorMessage;
  // The namespace answers with a model error, so its inner error is moved out and wrapped again
  // for the compiler. std::get throws if the model error is of another kind.
  diagnostics::ModelError error = ns.undefined_parameter(name);
  return values::eval_error(
      diagnostics::CompilerErrorMessage{diagnostics::CompilerErrorMessage::NamespaceError{
          std::move(std::get<ME::Namespace>(error.error->value).error)}});
}

namespace {

// A scalar variable is its single element, not an array of rank 0.
Value unwrap_scalar_family(Value family) {
  if (family.is<values::Tensor>() && family.as<values::Tensor>().array.ndim() == 0)
    return family.as<values::Tensor>().array.at({});
  return family;
}

}  // namespace

CompilerNameResolver::CompilerNameResolver(
    std::shared_ptr<const model::Namespace> ns,
    std::shared_ptr<const DecisionVarNamespace> decision_vars,
    std::shared_ptr<const PlaceholderValues> placeholder_values,
    std::weak_ptr<const NamedValueTable> named_values,
    std::shared_ptr<const model::CategoryLabelTable> category_label_values)
    : namespace_(std::move(ns)),
      decision_vars_(std::move(decision_vars)),
      placeholder_values_(std::move(placeholder_values)),
      named_values_(std::move(named_values)),
      category_label_values_(std::move(category_label_values)) {}

std::optional<EvalResult<Value>> CompilerNameResolver::lookup_named_value(
    support::Symbol name) const {
  // Holding the locked table until return keeps the entry alive while it is forced and its value
  // copied out.
  std::shared_ptr<const NamedValueTable> table = named_values_.lock();
  if (!table) {
    // Only a value that outlived its compiler can get here.
    return EvalResult<Value>(std::unexpected(values::eval_error(
        diagnostics::CompilerErrorMessage{diagnostics::CompilerErrorMessage::Impossible{
            "the compiler that evaluates the named expression `" + std::string(name.text()) +
            "` no longer exists"}})));
  }
  auto it = table->find(name);
  if (it == table->end()) return std::nullopt;
  const Value& value = it->second->force();
  // The stored failure is cloned, not moved, because later uses of the name must see it too.
  if (value.is<values::Error>())
    return EvalResult<Value>(
        std::unexpected(values::clone_eval_error(*value.as<values::Error>().error)));
  return EvalResult<Value>(value);
}

EvalResult<Value> CompilerNameResolver::lookup_compiled_value(support::Symbol name) const {
  if (auto it = placeholder_values_->find(name); it != placeholder_values_->end())
    return values::placeholder_value_to_value(it->second.value);
  // A declared variable without a family value does not end the lookup: it falls through to the
  // named values and then to the error.
  if (decision_vars_->entries().contains(name)) {
    auto family = decision_vars_->family_value_with_fixed(name);
    if (family) return unwrap_scalar_family(std::move(*family));
  }
  if (auto named = lookup_named_value(name)) return std::move(*named);
  return std::unexpected(undefined_parameter_error(name, *namespace_));
}

std::expected<model::SharedLabelValues, values::EvalError>
CompilerNameResolver::lookup_category_label(support::Symbol name) const {
  return model::lookup_namespace_item(*category_label_values_, name);
}

CompilerState& StateHandle::make_mut() {
  // The copy duplicates the named functions but only the pointers to the tables. References taken
  // from this handle before a copy still refer to the old state.
  if (state_.use_count() != 1) state_ = std::make_shared<CompilerState>(*state_);
  return *state_;
}

}  // namespace bq::compiler
