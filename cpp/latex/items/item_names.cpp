/*
 * Turns item names and descriptions into LaTeX nodes, with the per-item functions only passing on
 * their name and custom LaTeX, so the choice between the two is made in one place.
 */
#include "latex/items/item_names.h"

#include "latex/document/builders.h"

namespace bq::latex {

LatexNode item_name_latex(support::Symbol name, const std::optional<std::string>& custom_latex) {
  // Only presence is tested, so an empty custom string still replaces the name.
  if (custom_latex) return latex_raw_from_str(*custom_latex);
  return latex_text_from_str(name.text());
}

LatexNode decision_var_name_latex(const model::DecisionVar& var) {
  return item_name_latex(var.name, var.custom_latex);
}

LatexNode placeholder_name_latex(const model::Placeholder& placeholder) {
  return item_name_latex(placeholder.name, placeholder.custom_latex);
}

LatexNode category_label_name_latex(const model::CategoryLabel& label) {
  return item_name_latex(label.name, label.custom_latex);
}

LatexNode latex_named_expr_name(const model::NamedExpr& item) {
  return item_name_latex(item.name, item.custom_latex);
}

LatexNode latex_text_command(std::string_view text) {
  return latex_command_with_text("text", text);
}

LatexNode user_description_latex(const std::string& description) {
  // Braces in the description must balance, or the surrounding \text group closes in the wrong
  // place.
  return latex_command_with_arg("text", latex_raw_from_str(description));
}

std::optional<LatexNode> user_description_latex(const std::optional<std::string>& description) {
  if (!description) return std::nullopt;
  return user_description_latex(*description);
}

}  // namespace bq::latex
