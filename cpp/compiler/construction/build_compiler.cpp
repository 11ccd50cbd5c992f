/*
 * Turns a namespace, its instance data and the given fixed values into a finished compiler state.
 * The data and the fixed values double as work lists: each step removes the entries it uses, so
 * what is left at a later check is what nothing claimed. The category labels go first, then names
 * that are not placeholders are refused, and then the items are walked in dependency order,
 * filling one Construction. A failed step returns its error at once and hands back no state.
 */
#include "compiler/construction/build_compiler.h"

#include "compiler/construction/category_labels.h"
#include "compiler/construction/construction_state.h"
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
  // The category labels' entries are already gone here, so a label the user supplied is not
  // refused as a non-placeholder. The data is an unordered map: with several bad entries, which
  // one gets reported is not fixed.
  for (const auto& [name, entry] : data) {
    auto item = ns.type_of(name);
    if (!item) {
      // Both kinds of name a user may supply are offered, placeholders first, even though the
      // labels have already been read.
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

// The placeholder's entry is taken out of the data and checked against its declaration.
std::optional<EvalError> add_user_placeholder(Construction& c, support::Symbol name,
                                              InstanceData& data) {
  const ast::Located<model::Placeholder>* declared = c.ns->placeholders().find(name);
  if (declared == nullptr) return c.undefined(name);
  const Item checking{Item::CheckPlaceholderValue{name, declared->src_span}};
  auto entry = data.find(name);
  if (entry == data.end()) {
    return values::eval_error(
               CE{CE::MissingPlaceholderValue{name, model::placeholder_record(declared->inner)}})
        .push(checking);
  }
  // Moved out before the erase destroys the map's element; the conversion below still reads the
  // source and the store keeps the span.
  InstanceDataEntry given = std::move(entry->second);
  data.erase(entry);
  auto schema = placeholder_schema(c.resolver, *c.labels, declared->inner);
  // A schema that cannot be built returns its own error, without the frame that a missing or
  // unconvertible value carries.
  if (!schema) return std::move(schema.error());
  auto value = model::convert_placeholder_value(*schema, *c.labels, *given.source,
                                                c.resolver->listed_label_sets());
  if (!value) return values::conversion_error(std::move(value.error())).push(checking);
  c.store_placeholder(name, StoredPlaceholderValue{std::move(*value), given.loc});
  return std::nullopt;
}

// All leftovers go into one error, in the unordered map's iteration order.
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

  // Dependencies come first: for a variable x whose shape is a placeholder N, N is stored before
  // the shape of x is evaluated. A cycle has no such order and is refused before anything is
  // built.
  auto order = model::namespace_dependency_order(ns);
  if (auto* cycle = std::get_if<model::ItemCycle>(&order)) {
    return std::unexpected(
        values::eval_error(CE{CE::CyclicParameterDependency{std::move(cycle->members)}}));
  }

  Construction c(ns, std::move(labels));
  // By now each entry left belongs to a placeholder, so this size covers what the loop stores.
  c.placeholder_values->reserve(data.size());
  for (const model::ItemRef& item : std::get<std::vector<model::ItemRef>>(order)) {
    std::optional<EvalError> error;
    switch (item.kind) {
      case model::ItemRef::Kind::DecisionVar:
        error = c.add_decision_var(item.name, fixed);
        break;
      case model::ItemRef::Kind::Placeholder:
        error = add_user_placeholder(c, item.name, data);
        break;
      case model::ItemRef::Kind::NamedExpr:
        error = c.add_named_expr(item.name);
        break;
    }
    if (error) return std::unexpected(std::move(*error));
  }
  // Has to follow the loop, where add_decision_var takes out the entry of each declared variable.
  // Given values for x and y with only x declared, x is gone by now and y is reported.
  if (auto error = leftover_fixed_variables(fixed)) return std::unexpected(std::move(*error));

  return c.finish();
}

}  // namespace bq::compiler
