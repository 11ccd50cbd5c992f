// Conflicting and undefined names in a namespace of declared items (MD 100-102), and the
// kinds of namespace entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/records/term_refs.h"
#include "support/interner.h"

namespace bq::diagnostics {

enum class NamespaceItemKind : std::uint8_t {
  DecisionVariable = 0,
  Placeholder = 1,
  NamedExpr = 2,
  CategoryLabel = 3,
};

// "decision variable", "placeholder", "named expression", "category label".
std::string_view namespace_item_kind_text(NamespaceItemKind kind);
std::string_view namespace_item_kind_name(NamespaceItemKind kind);  // debug form

struct NamespaceErrorMessage {
  static constexpr char prefix[] = "MD";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  struct UndefinedParameter {
    static constexpr std::uint32_t code = 100;
    support::Symbol name;
    std::vector<support::Symbol> decision_vars;
    std::vector<support::Symbol> placeholders;
    std::vector<support::Symbol> named_exprs;
    std::vector<support::Symbol> category_labels;
  };
  struct ConflictingName {
    static constexpr std::uint32_t code = 101;
    support::Symbol name;
    NamespaceItemKind kind = NamespaceItemKind::DecisionVariable;
    std::optional<LocatedLatexTypeRef> type_;
  };
  struct UndefinedCategoryLabel {
    static constexpr std::uint32_t code = 102;
    support::Symbol name;
    std::vector<support::Symbol> labels;
  };

  std::variant<UndefinedParameter, ConflictingName, UndefinedCategoryLabel> value;
};

// Name lists are sorted byte-wise and joined with ", ".
std::string namespace_error_message(const NamespaceErrorMessage& error);
DiagnosticCode namespace_error_code(const NamespaceErrorMessage& error);

// The namespace layer's call-stack item: it has no values, so namespace errors always travel
// with an empty call stack.
enum class NamespaceCallStackItem : std::uint8_t {};

// Both abort with "internal error: entered unreachable code" (no item can exist).
[[noreturn]] void namespace_item_unreachable();

}  // namespace bq::diagnostics
