/*
 * Builds the phrase that stands beside a declared item by joining fixed \text pieces with counts
 * and rendered sets. The stored representation picks the wording: a shape or an array is described
 * by its number of dimensions, and the remaining case is worded as a dictionary. Placeholder
 * phrases end in a set rendered from a type expression, which is why they take an environment,
 * while decision variable phrases carry only the kind's word.
 */
#include "latex/items/item_descriptions.h"

#include <string>
#include <variant>

#include "latex/document/builders.h"
#include "latex/items/expression_display.h"
#include "latex/items/item_names.h"

namespace bq::latex {
namespace {

LatexNode description_count(std::uint64_t n) { return ast::latex_text_from_u64(n); }

}  // namespace

std::string_view decision_var_kind_word(model::DecisionVarKind kind) {
  switch (kind) {
    case model::DecisionVarKind::BINARY:
      return "binary";
    case model::DecisionVarKind::INTEGER:
      return "integer";
    case model::DecisionVarKind::CONTINUOUS:
      return "continuous";
    case model::DecisionVarKind::SEMI_INTEGER:
      return "semi-integer";
    case model::DecisionVarKind::SEMI_CONTINUOUS:
      return "semi-continuous";
  }
  // Reached only by a value outside the listed enumerators. The switch has no default, so a
  // compiler can warn when an enumerator is added without a word.
  return "continuous";
}

LatexNode decision_var_description_latex(const model::DecisionVar& var) {
  std::string_view word = decision_var_kind_word(var.kind);
  const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node);
  if (!shape) {
    return latex_concat_node({latex_text_command("a dictionary of "), latex_text_command(word),
                              latex_text_command(" decision variables")});
  }
  std::size_t n = shape->shape.inner.size();
  // A shape of length 0 is a scalar and prints as one \text command. A binary variable with a
  // shape of length 2 takes the path below instead: "a ", 2, "-dim array of ", "binary", "
  // decision variables", with the 2 outside \text.
  if (n == 0) {
    return latex_command_with_display_text("text", "a " + std::string(word) + " decision variable");
  }
  return latex_concat_node({latex_text_command("a "), description_count(n),
                            latex_text_command("-dim array of "), latex_text_command(word),
                            latex_text_command(" decision variables")});
}

LatexNode placeholder_description_latex(const model::Placeholder& placeholder,
                                        const egraph::LatexConversionEnv& env) {
  const auto* array = std::get_if<model::PlaceholderRepr::Array>(&placeholder.repr.node);
  if (!array) {
    return latex_concat_node({latex_text_command("a dictionary of placeholders in "),
                              placeholder_element_type_latex(placeholder, env)});
  }
  // A scalar shows its declared type, whereas the array and dictionary phrases speak of elements
  // and so show the element type.
  if (array->ndim.inner == 0) {
    return latex_concat_node(
        {latex_text_command("a scalar placeholder in "), placeholder_type_latex(placeholder, env)});
  }
  return latex_concat_node({latex_text_command("a "), description_count(array->ndim.inner),
                            latex_text_command("-dim array of placeholders with elements in "),
                            placeholder_element_type_latex(placeholder, env)});
}

LatexNode placeholder_type_latex(const model::Placeholder& placeholder,
                                 const egraph::LatexConversionEnv& env) {
  return latex_render_expression_type(model::placeholder_type(placeholder),
                                      egraph::clone_conversion_env(env));
}

LatexNode placeholder_element_type_latex(const model::Placeholder& placeholder,
                                         const egraph::LatexConversionEnv& env) {
  return latex_render_expression_type(model::placeholder_element_type(placeholder.dtype),
                                      egraph::clone_conversion_env(env));
}

std::optional<LatexNode> category_label_description_latex(const model::CategoryLabel& label) {
  // Only a missing description gives nothing; one that is present but empty still produces a \text
  // node.
  return user_description_latex(label.description);
}

}  // namespace bq::latex
