/*
 * Writes category labels and named expressions field by field in debug form, and a label's short
 * form from its quoted name alone. A named expression's definition goes to the same writer as its
 * other fields, as a nested value.
 */
#include "model/simple_items.h"

#include "ast/debug/debug_forms.h"
#include "support/debug_writer.h"

namespace bq::model {

std::string category_label_repr(const CategoryLabel& label) {
  return "CategoryLabel(name=" + support::debug_string(label.name) + ")";
}

void debug_fmt(support::DebugWriter& w, const CategoryLabel& label) {
  w.record("CategoryLabel")
      .field("name", label.name)
      .field("description", label.description)
      .field("custom_latex", label.custom_latex);
}

void debug_fmt(support::DebugWriter& w, const NamedExpr& item) {
  w.record("NamedExpr")
      .field("name", item.name)
      .field("definition", item.definition)
      .field("description", item.description)
      .field("custom_latex", item.custom_latex)
      .field("save_in_ommx", item.save_in_ommx);
}

}  // namespace bq::model
