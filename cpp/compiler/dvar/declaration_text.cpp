/*
 * Builds the one-line text of a declaration in a fixed field order, showing shape expressions as
 * written rather than their values.
 */
#include "compiler/dvar/declaration_text.h"

#include "ast/printing/display.h"
#include "support/debug_writer.h"

namespace bq::compiler {

// Each field brings its own trailing ", ", the last one too, which is why the text ends in ", )".
std::string decision_var_declaration_text(const model::DecisionVar& var) {
  std::string out = "DecisionVariable(name=" + support::debug_string(std::string(var.name.text())) +
                    ", kind=" + std::string(model::decision_var_kind_text(var.kind)) + ", ";
  // Axes N and 3 give "shape=N, 3, ", and a shape without axes gives "shape=, ".
  if (const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node)) {
    out += "shape=";
    for (std::size_t i = 0; i < shape->shape.inner.size(); ++i) {
      if (i > 0) out += ", ";
      out += ast::display_expr(shape->shape.inner[i].expr()->inner);
    }
    out += ", ";
  } else {
    out += "keys=" +
           model::dict_keys_spec_text(
               std::get<model::DecisionVarShape::DictKeys>(var.repr.node).spec) +
           ", ";
  }
  out += "lower_bound=" + model::decision_var_bound_text(var.lower_bound) + ", ";
  out += "upper_bound=" + model::decision_var_bound_text(var.upper_bound) + ", ";
  // The two optional fields are left out entirely when unset, not shown as empty.
  if (var.custom_latex) out += "latex=" + support::debug_string(*var.custom_latex) + ", ";
  if (var.description) out += "description=" + support::debug_string(*var.description) + ", ";
  return out + ")";
}

}  // namespace bq::compiler
