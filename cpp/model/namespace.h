// The declared items of a model under unique names: placeholders, decision variables, named
// expressions and category labels, each registered once and never changed. The declared types
// live in a persistent table kept up to date at registration, so the typing environment of a
// check is a snapshot taken in constant time, however many items the model has.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "ast/located.h"
#include "diagnostics/records/declarations.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"
#include "support/ordered_map.h"
#include "typing/inference/typing_env.h"

namespace bq::model {

using diagnostics::NamespaceItemKind;

template <class T>
using ItemMap = support::OrderedMap<support::Symbol, ast::Located<T>>;

class Namespace {
 public:
  // Registration: MD 101 ConflictingName when any item holds the name (the namespace is then
  // unchanged).
  std::optional<diagnostics::ModelError> add_placeholder(Placeholder item, ast::SrcSpan span);
  std::optional<diagnostics::ModelError> add_decision_var(DecisionVar item, ast::SrcSpan span);
  std::optional<diagnostics::ModelError> add_named_expr(NamedExpr item, ast::SrcSpan span);
  std::optional<diagnostics::ModelError> add_category_label(CategoryLabel item);
  std::optional<diagnostics::ModelError> check_name_available(support::Symbol name) const;

  bool contains(support::Symbol name) const;
  // The kind of the item and its declared type at its declaration span (none for a label);
  // MD 100 UndefinedParameter for an unknown name.
  struct TypeOf {
    NamespaceItemKind kind;
    std::optional<typing::TypeRef> type;
  };
  std::expected<TypeOf, diagnostics::ModelError> type_of(support::Symbol name) const;
  std::expected<const ast::Located<Placeholder>*, diagnostics::ModelError> lookup(
      support::Symbol name) const;
  std::expected<const ast::Located<NamedExpr>*, diagnostics::ModelError> lookup_named_expr(
      support::Symbol name) const;
  std::expected<const ast::Located<DecisionVar>*, diagnostics::ModelError> lookup_decision_var(
      support::Symbol name) const;
  // MD 100 for `name`, listing the names of every kind as the namespace holds them now.
  diagnostics::ModelError undefined_parameter(support::Symbol name) const;

  // The environment of one check: declared types and category labels, shared, not copied.
  typing::TypingEnv typing_env() const;

  const ItemMap<DecisionVar>& decision_vars() const { return decision_vars_; }
  const ItemMap<Placeholder>& placeholders() const { return placeholders_; }
  const ItemMap<NamedExpr>& named_exprs() const { return named_exprs_; }
  const support::OrderedMap<support::Symbol, CategoryLabel>& category_labels() const {
    return category_labels_;
  }

 private:
  // Registers an item with its declared type, unless its name is taken.
  template <class T>
  std::optional<diagnostics::ModelError> add_typed(ItemMap<T>& map, typing::Type type, T item,
                                                   ast::SrcSpan span);

  ItemMap<DecisionVar> decision_vars_;
  ItemMap<Placeholder> placeholders_;
  ItemMap<NamedExpr> named_exprs_;
  support::OrderedMap<support::Symbol, CategoryLabel> category_labels_;
  typing::TypingEnv env_;  // declared types and label names, updated at registration
};

// Declares a placeholder and registers it with the span of the declaring call: every check of
// the declaration first, then the name; returns the registered record.
std::expected<Placeholder, diagnostics::ModelError> namespace_infer_expr(
    Namespace& ns, const PlaceholderArguments& arguments, ast::SrcSpan span);

void debug_fmt(support::DebugWriter& w, const Namespace& ns);

}  // namespace bq::model
