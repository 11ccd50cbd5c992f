#include "compiler/construction/build_compiler.h"

#include "compiler/construction/category_labels.h"
#include "compiler/construction/evaluate.h"
#include "compiler/construction/fixed_values.h"
#include "compiler/construction/key_domain.h"
#include "compiler/construction/placeholder_schema.h"
#include "compiler/dvar/dvar_error.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/namespace_error.h"
#include "model/item_reprs.h"
#include "model/namespace_graph.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;
using Item = diagnostics::CompilerCallStackItem;
using values::EvalError;
using values::EvalResult;

template <class Map>
std::vector<std::string> name_texts(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.emplace_back(entry.first.text());
  return names;
}

// Step 2: every entry left must name a placeholder.
std::optional<EvalError> refuse_unknown_entries(const model::Namespace& ns,
                                                const InstanceData& data) {
  for (const auto& [name, entry] : data) {
    auto item = ns.type_of(name);
    if (!item) {
      std::vector<std::string> candidates = name_texts(ns.placeholders());
      for (std::string& label : name_texts(ns.category_labels()))
        candidates.push_back(std::move(label));
      return values::eval_error(CE{CE::UndefinedInstanceValue{name, std::move(candidates)}});
    }
    if (item->kind != diagnostics::NamespaceItemKind::Placeholder)
      return values::eval_error(CE{CE::ConflictingNameWithNonPlaceholder{name, item->kind}});
  }
  return std::nullopt;
}

// The state under construction: the tables are built in place, and the resolver made at the
// start sees every item as soon as it is stored.
struct Construction {
  std::shared_ptr<model::Namespace> ns;
  std::shared_ptr<DecisionVarNamespace> decision_vars = std::make_shared<DecisionVarNamespace>();
  std::shared_ptr<PlaceholderValues> placeholder_values = std::make_shared<PlaceholderValues>();
  std::shared_ptr<NamedValueTable> named_values = std::make_shared<NamedValueTable>();
  std::shared_ptr<model::CategoryLabelTable> labels;
  evaluation::SharedNameResolver resolver;

  Construction(const model::Namespace& source, model::CategoryLabelTable category_labels)
      : ns(std::make_shared<model::Namespace>(source)),
        labels(std::make_shared<model::CategoryLabelTable>(std::move(category_labels))) {
    resolver = std::make_shared<const CompilerNameResolver>(ns, decision_vars, placeholder_values,
                                                            named_values, labels);
  }

  EvalError undefined(support::Symbol name) const { return undefined_parameter_error(name, *ns); }

  std::optional<EvalError> add_decision_var(support::Symbol name, FixedVariables& fixed);
  std::optional<EvalError> add_placeholder(support::Symbol name, InstanceData& data);
  std::optional<EvalError> add_named_expr(support::Symbol name);
};

EvalResult<DecisionVarDomain> evaluate_domain(const evaluation::SharedNameResolver& resolver,
                                              const model::DecisionVarShape& shape) {
  if (const auto* spec = std::get_if<model::ShapeSpec>(&shape.node)) {
    std::vector<std::uint64_t> dims;
    dims.reserve(spec->shape.inner.size());
    for (const typing::StaticNaturalExpression& dim : spec->shape.inner) {
      auto n = evaluate_natural(resolver, dim.expr());
      if (!n) return std::unexpected(std::move(n.error()));
      dims.push_back(*n);
    }
    return DecisionVarDomain::shape(std::move(dims));
  }
  auto keys =
      dict_key_domain_of(resolver, std::get<model::DecisionVarShape::DictKeys>(shape.node).spec);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return DecisionVarDomain::dict_keys(std::move(*keys));
}

EvalResult<AnyBound> evaluate_bound(const evaluation::SharedNameResolver& resolver,
                                    const model::DecisionVarBound& bound,
                                    const DecisionVarDomain& domain, std::uint64_t count) {
  auto value = evaluate_value(resolver, bound.expr());
  if (!value) return std::unexpected(std::move(value.error()));
  return bound_from_value(std::move(*value), domain, count);
}

std::optional<EvalError> Construction::add_decision_var(support::Symbol name,
                                                        FixedVariables& fixed) {
  std::optional<FixedValue> fixed_value;
  if (auto it = fixed.find(name); it != fixed.end()) {
    fixed_value = std::move(it->second);
    fixed.erase(it);
  }
  const ast::Located<model::DecisionVar>* declared = ns->decision_vars().find(name);
  if (declared == nullptr) return undefined(name);
  const model::DecisionVar& var = declared->inner;
  auto registering = [&](EvalError error) {
    return std::move(error).push(
        Item{Item::RegisterDVar{name, model::decision_var_record(var), declared->src_span}});
  };

  auto domain = evaluate_domain(resolver, var.repr);
  if (!domain) return std::move(domain.error());
  // The ids of the whole domain must fit before anything walks its elements.
  auto count = element_count(*domain);
  if (!count)
    return registering(
        dvar_error(diagnostics::DVarNamespaceError::ConversionError{std::move(count.error())}));

  auto lower = evaluate_bound(resolver, var.lower_bound, *domain, *count);
  if (!lower) return std::move(lower.error());
  auto upper = evaluate_bound(resolver, var.upper_bound, *domain, *count);
  if (!upper) return std::move(upper.error());

  std::optional<FixedValues> fixed_values;
  if (fixed_value) {
    auto checked = check_fixed_value(name, *domain, std::move(*fixed_value));
    if (!checked) return std::move(checked.error());
    fixed_values = std::move(*checked);
  }
  auto registered = decision_vars->register_variable(DecisionVarRegistration{
      name, std::move(*domain), var.kind, std::make_pair(std::move(*lower), std::move(*upper)),
      std::move(fixed_values), var.description});
  if (!registered) return registering(std::move(registered.error()));
  return std::nullopt;
}

std::optional<EvalError> Construction::add_placeholder(support::Symbol name, InstanceData& data) {
  const ast::Located<model::Placeholder>* declared = ns->placeholders().find(name);
  if (declared == nullptr) return undefined(name);
  const Item checking{Item::CheckPlaceholderValue{name, declared->src_span}};
  auto entry = data.find(name);
  if (entry == data.end()) {
    return values::eval_error(
               CE{CE::MissingPlaceholderValue{name, model::placeholder_record(declared->inner)}})
        .push(checking);
  }
  InstanceDataEntry given = std::move(entry->second);
  data.erase(entry);
  auto schema = placeholder_schema(resolver, *labels, declared->inner);
  if (!schema) return std::move(schema.error());
  auto value = model::convert_placeholder_value(*schema, *labels, *given.source);
  if (!value) return values::conversion_error(std::move(value.error())).push(checking);
  placeholder_values->insert_or_assign(name, StoredPlaceholderValue{std::move(*value), given.loc});
  return std::nullopt;
}

std::optional<EvalError> Construction::add_named_expr(support::Symbol name) {
  const ast::Located<model::NamedExpr>* declared = ns->named_exprs().find(name);
  if (declared == nullptr) return undefined(name);
  auto initialiser = [resolver = resolver, definition = declared->inner.definition] {
    return values::value_or_error(evaluate_value(resolver, definition));
  };
  (*named_values)[name] = std::make_shared<const LazyValue>(std::move(initialiser));
  return std::nullopt;
}

std::optional<EvalError> leftover_fixed_variables(const FixedVariables& fixed) {
  if (fixed.empty()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(fixed.size());
  for (const auto& entry : fixed) names.emplace_back(entry.first.text());
  return values::eval_error(CE{CE::UndefinedFixedVariable{std::move(names)}});
}

}  // namespace

EvalResult<StateHandle> build_compiler(const model::Namespace& ns, InstanceData data,
                                       FixedVariables fixed) {
  model::CategoryLabelTable labels;
  if (auto error = collect_category_label_values(ns.category_labels(), data, labels))
    return std::unexpected(std::move(*error));
  if (auto error = refuse_unknown_entries(ns, data)) return std::unexpected(std::move(*error));

  auto order = model::namespace_dependency_order(ns);
  if (auto* cycle = std::get_if<model::ItemCycle>(&order)) {
    return std::unexpected(
        values::eval_error(CE{CE::CyclicParameterDependency{std::move(cycle->members)}}));
  }

  Construction c(ns, std::move(labels));
  c.placeholder_values->reserve(data.size());
  for (const model::ItemRef& item : std::get<std::vector<model::ItemRef>>(order)) {
    std::optional<EvalError> error;
    switch (item.kind) {
      case model::ItemRef::Kind::DecisionVar:
        error = c.add_decision_var(item.name, fixed);
        break;
      case model::ItemRef::Kind::Placeholder:
        error = c.add_placeholder(item.name, data);
        break;
      case model::ItemRef::Kind::NamedExpr:
        error = c.add_named_expr(item.name);
        break;
    }
    if (error) return std::unexpected(std::move(*error));
  }
  if (auto error = leftover_fixed_variables(fixed)) return std::unexpected(std::move(*error));

  auto state = std::make_shared<CompilerState>();
  state->namespace_ = c.ns;
  state->decision_vars = c.decision_vars;
  state->placeholder_values = c.placeholder_values;
  state->named_values = c.named_values;
  state->category_label_values = c.labels;
  state->resolver = c.resolver;
  return StateHandle(std::move(state));
}

}  // namespace bq::compiler
