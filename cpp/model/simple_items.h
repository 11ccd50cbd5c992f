// The declared items that need no typed views of their own: category labels (whose labels
// arrive with the instance data) and named expressions (a checked definition under a name),
// and the reference to an item by kind and name that dependency orders are made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "diagnostics/records/item_ref.h"
#include "support/interner.h"
#include "typing/type_terms.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::model {

struct CategoryLabel {
  support::Symbol name;
  std::optional<std::string> description;
  std::optional<std::string> custom_latex;
  bool operator==(const CategoryLabel&) const = default;
};

// `CategoryLabel(name="L")`: the name in quoted form, nothing else of the label.
std::string category_label_repr(const CategoryLabel& label);

struct NamedExpr {
  support::Symbol name;
  typing::ExprRef definition;  // typed; its root records the item's type
  std::optional<std::string> description{};
  std::optional<std::string> custom_latex{};
  bool save_in_ommx = false;
};

using diagnostics::ItemRef;

void debug_fmt(support::DebugWriter& w, const CategoryLabel& label);
void debug_fmt(support::DebugWriter& w, const NamedExpr& item);

}  // namespace bq::model
