/*
 * Evaluates declared items and stores them in the tables of a compiler state under construction.
 * The resolver is shared by each evaluation and reads the same tables the methods fill, so callers
 * must add items after those they depend on. A decision variable is evaluated and registered at
 * once, whereas a named expression is stored as a closure that runs on first use. finish hands the
 * tables over to the state without copying them.
 */
#include "compiler/construction/construction_state.h"

#include "compiler/construction/evaluate.h"
#include "compiler/construction/fixed_values.h"
#include "compiler/construction/key_domain.h"
#include "compiler/dvar/dvar_error.h"
#include "compiler/state/label_texts.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/rendering/out_of_memory_steps.h"
#include "model/item_reprs.h"

namespace bq::compiler {
namespace {

using Item = diagnostics::CompilerCallStackItem;
using values::EvalError;
using values::EvalResult;

// A shape evaluates each dimension to a natural number and stops at the first failure; dict keys
// are evaluated as a whole. A shape without dimensions gives an empty list, the domain of a scalar
// variable.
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

// The bound is evaluated to a plain value first, then read against the variable's domain and its
// element count.
EvalResult<AnyBound> evaluate_bound(const evaluation::SharedNameResolver& resolver,
                                    const model::DecisionVarBound& bound,
                                    const DecisionVarDomain& domain, std::uint64_t count) {
  auto value = evaluate_value(resolver, bound.expr());
  if (!value) return std::unexpected(std::move(value.error()));
  return bound_from_value(std::move(*value), domain, count);
}

}  // namespace

Construction::Construction(const model::Namespace& source,
                           model::CategoryLabelTable category_labels)
    : ns(std::make_shared<model::Namespace>(source)),
      labels(std::make_shared<model::CategoryLabelTable>(std::move(category_labels))) {
  // Made once the namespace copy and the labels exist, since it is built over all the tables. From
  // here on the tables have to be filled in place: pointing a member at a new table would part it
  // from what the resolver reads.
  resolver = std::make_shared<const CompilerNameResolver>(ns, decision_vars, placeholder_values,
                                                          named_values, labels);
}

EvalError Construction::undefined(support::Symbol name) const {
  return undefined_parameter_error(name, *ns);
}

// The whole body is a function try block, so running out of memory at any step below is reported
// as happening while this variable is registered.
std::optional<EvalError> Construction::add_decision_var(support::Symbol name,
                                                        FixedVariables& fixed) try {
  std::optional<FixedValue> fixed_value;
  // Taken out even if a later step fails; an entry still in the map after all variables are added
  // therefore names no decision variable.
  if (auto it = fixed.find(name); it != fixed.end()) {
    fixed_value = std::move(it->second);
    fixed.erase(it);
  }
  const ast::Located<model::DecisionVar>* declared = ns->decision_vars().find(name);
  if (declared == nullptr) return undefined(name);
  const model::DecisionVar& var = declared->inner;
  // Adds the registration frame to an error. The variable's record is built only when this is
  // called, so a successful registration does not pay for it. Errors from evaluating the domain,
  // the bounds or the fixed values are returned without this frame.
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

  // The count is passed on to both bounds, so it is computed once; a 3 by 4 shape has 12 elements.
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
  // Comes last because it moves the domain away, which the bounds and the fixed values are checked
  // against. It also means that a failure above leaves the table of decision variables untouched.
  auto registered = decision_vars->register_variable(DecisionVarRegistration{
      name, std::move(*domain), var.kind, std::make_pair(std::move(*lower), std::move(*upper)),
      std::move(fixed_values), var.description});
  if (!registered) return registering(std::move(registered.error()));
  return std::nullopt;
} catch (const std::bad_alloc&) {
  // The try block's locals are destroyed before the handler runs, so the declaration is looked up
  // again. Without one there is nothing to describe and the exception passes on as it is.
  const ast::Located<model::DecisionVar>* declared = ns->decision_vars().find(name);
  if (declared == nullptr) throw;
  diagnostics::rethrow_out_of_memory_in([&] {
    return Item{
        Item::RegisterDVar{name, model::decision_var_record(declared->inner), declared->src_span}};
  });
}

std::optional<EvalError> Construction::add_named_expr(support::Symbol name) {
  const ast::Located<model::NamedExpr>* declared = ns->named_exprs().find(name);
  if (declared == nullptr) return undefined(name);
  // The resolver and the definition are captured by value, not through this object, so the closure
  // can still run after the Construction is gone. An error in the definition shows up on first
  // use, not here.
  auto initialiser = [resolver = resolver, definition = declared->inner.definition] {
    return values::value_or_error(evaluate_value(resolver, definition));
  };
  (*named_values)[name] = std::make_shared<const LazyValue>(std::move(initialiser));
  return std::nullopt;
}

// A second value for the same name replaces the first.
void Construction::store_placeholder(support::Symbol name, StoredPlaceholderValue value) {
  placeholder_values->insert_or_assign(name, std::move(value));
}

// The state shares the tables with this object, so anything stored here afterwards would show up
// in the state too. Call it once all items are added.
StateHandle Construction::finish() const {
  auto state = std::make_shared<CompilerState>();
  state->namespace_ = ns;
  state->decision_vars = decision_vars;
  state->placeholder_values = placeholder_values;
  state->named_values = named_values;
  state->category_label_values = labels;
  // Derived from the labels in one go, which works because they are complete since the
  // constructor.
  state->label_texts = std::make_shared<const LabelTextTable>(*labels);
  state->resolver = resolver;
  return StateHandle(std::move(state));
}

}  // namespace bq::compiler
