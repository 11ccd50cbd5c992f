/*
 * Builds the texts of decision variables and named expressions by appending their fields to a
 * string in a fixed order, and pairs a declaration with its text function for errors to hold.
 */
#include "model/item_reprs.h"

#include <variant>

#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "support/debug_writer.h"

namespace bq::model {

std::string decision_var_repr(const DecisionVar& var) {
  std::string out = "DecisionVariable(name=" + support::debug_string(var.name) + ", kind=";
  out += decision_var_kind_text(var.kind);
  out += ", ";
  if (const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&var.repr.node)) {
    out += "keys=" + dict_keys_spec_text(keys->spec) + ", ";
  } else {
    out += "shape=";
    // std::get relies on the shape being a list of sizes whenever it is not a key specification; a
    // third form would throw std::bad_variant_access.
    const auto& sizes = std::get<ShapeSpec>(var.repr.node).shape.inner;
    // The loop writes separators between sizes only: no sizes give `shape=, `, and sizes n and m
    // give `shape=n, m, `.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (i != 0) out += ", ";
      out += ast::display_expr(sizes[i].expr()->inner);
    }
    out += ", ";
  }
  out += "lower_bound=" + decision_var_bound_text(var.lower_bound) + ", ";
  out += "upper_bound=" + decision_var_bound_text(var.upper_bound) + ", ";
  if (var.custom_latex) out += "latex=" + support::debug_string(*var.custom_latex) + ", ";
  if (var.description) out += "description=" + support::debug_string(*var.description) + ", ";
  return out + ")";
}

std::string named_expr_repr(const NamedExpr& item) {
  std::string out = "NamedExpr(name=" + support::debug_string(item.name) + ", definition=";
  out += ast::display_expr(item.definition->inner);
  // From here each optional field brings its separator in front, so no comma is left before the
  // closing parenthesis.
  if (item.custom_latex) out += ", latex=" + support::debug_string(*item.custom_latex);
  if (item.description) out += ", description=" + support::debug_string(*item.description);
  if (item.save_in_ommx) out += ", save_in_ommx=true";
  return out + ")";
}

diagnostics::HeldRef decision_var_record(const DecisionVar& var) {
  return diagnostics::hold(var, &decision_var_repr);
}

diagnostics::HeldRef placeholder_record(const Placeholder& placeholder) {
  return diagnostics::hold(placeholder, &placeholder_repr);
}

}  // namespace bq::model
