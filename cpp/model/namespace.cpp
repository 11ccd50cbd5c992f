/*
 * Registers model items and answers questions about them. Registration first checks the name
 * against all four item maps, then records the declared type, or the label name, in the typing
 * environment, and last moves the item into its own map. Lookups read the maps for the item and
 * the environment for its type, so the two must be updated together. Failures come back as values:
 * a conflict as an optional error, an unknown name as the error of a std::expected.
 */
#include "model/namespace.h"

#include "ast/debug/debug_forms.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "support/debug_writer.h"
#include "typing/phase_mapping.h"

namespace bq::model {
namespace {

using ME = diagnostics::ModelErrorMessage;
using NE = diagnostics::NamespaceErrorMessage;

diagnostics::ModelError namespace_error(NE error) {
  return diagnostics::ModelError::wrap(ME{ME::Namespace{std::move(error)}});
}

template <class Map>
std::vector<support::Symbol> names_of(const Map& map) {
  std::vector<support::Symbol> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.push_back(entry.first);
  return names;
}

template <class Map>
void debug_items(support::DebugWriter& w, const Map& map) {
  auto out = w.map();
  for (const auto& [name, item] : map) out.entry(name, item);
}

}  // namespace

// Names are unique across the four maps together, not just within each one, so a label and a
// placeholder cannot share a name.
bool Namespace::contains(support::Symbol name) const {
  return placeholders_.contains(name) || decision_vars_.contains(name) ||
         named_exprs_.contains(name) || category_labels_.contains(name);
}

std::optional<diagnostics::ModelError> Namespace::check_name_available(support::Symbol name) const {
  if (!contains(name)) return std::nullopt;
  // type_of cannot fail here, since contains has just found the name; this is why the result is
  // used without a check.
  auto existing = type_of(name);
  std::optional<diagnostics::LocatedLatexTypeRef> type;
  if (existing->type) {
    const typing::TypeRef& declared = *existing->type;
    // The type is rewritten for the LaTeX phase but keeps the span of the existing declaration. A
    // category label has no type and leaves `type` empty.
    type = diagnostics::LocatedLatexTypeRef(
        std::make_shared<const ast::Located<ast::Type<ast::LatexPhase>>>(
            ast::located(typing::type_to_annotated(declared->inner), declared->src_span)));
  }
  return namespace_error(NE{NE::ConflictingName{name, existing->kind, std::move(type)}});
}

std::optional<diagnostics::ModelError> Namespace::add_placeholder(Placeholder item,
                                                                  ast::SrcSpan span) {
  // The type is computed in its own statement because the call below moves from item, and the
  // order in which arguments are evaluated is not fixed.
  typing::Type type = placeholder_type(item);
  return add_typed(placeholders_, std::move(type), std::move(item), std::move(span));
}

std::optional<diagnostics::ModelError> Namespace::add_decision_var(DecisionVar item,
                                                                   ast::SrcSpan span) {
  typing::Type type = decision_var_type(item);
  return add_typed(decision_vars_, std::move(type), std::move(item), std::move(span));
}

std::optional<diagnostics::ModelError> Namespace::add_named_expr(NamedExpr item,
                                                                 ast::SrcSpan span) {
  typing::Type type = typing::recorded_type(*item.definition);
  return add_typed(named_exprs_, std::move(type), std::move(item), std::move(span));
}

template <class T>
std::optional<diagnostics::ModelError> Namespace::add_typed(ItemMap<T>& map, typing::Type type,
                                                            T item, ast::SrcSpan span) {
  // Checked before either write, so a conflict leaves both the environment and the map as they
  // were.
  if (auto conflict = check_name_available(item.name)) return conflict;
  env_.declare(item.name, std::move(type));
  // Copied out first, because the insert moves from item in its second argument.
  const support::Symbol name = item.name;
  map.insert(name, ast::located(std::move(item), std::move(span)));
  return std::nullopt;
}

std::optional<diagnostics::ModelError> Namespace::add_category_label(CategoryLabel item) {
  if (auto conflict = check_name_available(item.name)) return conflict;
  // A label is known to the environment by its name alone and is stored without a span.
  env_.declare_category_label(item.name);
  const support::Symbol name = item.name;
  category_labels_.insert(name, std::move(item));
  return std::nullopt;
}

std::expected<Namespace::TypeOf, diagnostics::ModelError> Namespace::type_of(
    support::Symbol name) const {
  // Dereferences the environment's entry unchecked, which holds because add_typed declares a type
  // for every name it puts in a map. The type is then given the item's declaration span as its
  // location.
  auto declared = [&](const ast::SrcSpan& span) {
    return std::optional<typing::TypeRef>(
        typing::relocated(typing::unlocated(**env_.lookup(name)), span));
  };
  if (const auto* item = placeholders_.find(name)) {
    return TypeOf{NamespaceItemKind::Placeholder, declared(item->src_span)};
  }
  if (const auto* item = decision_vars_.find(name)) {
    return TypeOf{NamespaceItemKind::DecisionVariable, declared(item->src_span)};
  }
  if (const auto* item = named_exprs_.find(name)) {
    return TypeOf{NamespaceItemKind::NamedExpr, declared(item->src_span)};
  }
  if (category_labels_.contains(name))
    return TypeOf{NamespaceItemKind::CategoryLabel, std::nullopt};
  return std::unexpected(undefined_parameter(name));
}

diagnostics::ModelError Namespace::undefined_parameter(support::Symbol name) const {
  return namespace_error(
      NE{NE::UndefinedParameter{name, names_of(decision_vars_), names_of(placeholders_),
                                names_of(named_exprs_), names_of(category_labels_)}});
}

std::expected<const ast::Located<Placeholder>*, diagnostics::ModelError> Namespace::lookup(
    support::Symbol name) const {
  // Only placeholders count here: the name of a decision variable ends in UndefinedParameter too,
  // and that error still lists it among the decision variables. The pointer refers into the map
  // and owns nothing.
  if (const auto* item = placeholders_.find(name)) return item;
  return std::unexpected(undefined_parameter(name));
}

std::expected<const ast::Located<NamedExpr>*, diagnostics::ModelError> Namespace::lookup_named_expr(
    support::Symbol name) const {
  if (const auto* item = named_exprs_.find(name)) return item;
  return std::unexpected(undefined_parameter(name));
}

std::expected<const ast::Located<DecisionVar>*, diagnostics::ModelError>
Namespace::lookup_decision_var(support::Symbol name) const {
  if (const auto* item = decision_vars_.find(name)) return item;
  return std::unexpected(undefined_parameter(name));
}

typing::TypingEnv Namespace::typing_env() const { return env_; }

std::expected<Placeholder, diagnostics::ModelError> namespace_infer_expr(
    Namespace& ns, const PlaceholderArguments& arguments, ast::SrcSpan span) {
  // new_placeholder works on a snapshot, and nothing is registered until it succeeds. A faulty
  // declaration under a taken name therefore reports its own fault and not the conflict.
  typing::TypingEnv env = ns.typing_env();
  auto placeholder = new_placeholder(env, arguments);
  if (!placeholder) return placeholder;
  // Kept as a copy for the caller, since registering moves from the original.
  Placeholder registered = *placeholder;
  if (auto conflict = ns.add_placeholder(std::move(*placeholder), std::move(span))) {
    return std::unexpected(std::move(*conflict));
  }
  return registered;
}

void debug_fmt(support::DebugWriter& w, const Namespace& ns) {
  w.record("Namespace")
      .field_with("decision_vars",
                  [&](support::DebugWriter& dw) { debug_items(dw, ns.decision_vars()); })
      .field_with("placeholders",
                  [&](support::DebugWriter& dw) { debug_items(dw, ns.placeholders()); })
      .field_with("named_exprs",
                  [&](support::DebugWriter& dw) { debug_items(dw, ns.named_exprs()); })
      .field_with("category_labels",
                  [&](support::DebugWriter& dw) { debug_items(dw, ns.category_labels()); });
}

}  // namespace bq::model
