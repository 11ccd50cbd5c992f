/*
 * Composes the display of a single item: its name, what it ranges over or equals, then the user's
 * description, all wrapped in display math. The display functions for items clone the caller's
 * environment once and render their parts from that clone. display_math_text returns the whole
 * result as one string, while display_math_document returns it in chunks for callers whose content
 * can grow large.
 */
#include "latex/items/item_reprs.h"

#include <variant>

#include "ast/latex_print.h"
#include "latex/document/builders.h"
#include "latex/items/decision_var_bounds.h"
#include "latex/items/expression_display.h"
#include "latex/items/item_descriptions.h"
#include "latex/items/item_names.h"

namespace bq::latex {
namespace {

// Concat[content, ",", description], or Concat[content] without one.
LatexNode with_item_description(LatexNode content, const std::optional<std::string>& description,
                                bool comma) {
  if (!description) return latex_concat_node({std::move(content)});
  if (!comma) return latex_concat_node({std::move(content), user_description_latex(*description)});
  return latex_concat_node(
      {std::move(content), ast::latex_token_comma(), user_description_latex(*description)});
}

}  // namespace

std::string display_math_text(LatexNode content) {
  return ast::latex_node_text(LatexNode::DisplayMath{ast::LatexRef(std::move(content))});
}

support::ChunkedText display_math_document(LatexNode content) {
  return ast::latex_document_text(LatexNode::DisplayMath{ast::LatexRef(std::move(content))});
}

egraph::LatexConversionEnv single_item_latex_env(support::Symbol name,
                                                 const std::optional<std::string>& custom_latex) {
  egraph::LatexContext context;
  // Indexing creates the entry, so it is done only when there is custom LaTeX; otherwise the
  // context holds nothing for this name.
  if (custom_latex) context.items[name].latex = ast::LatexRef(latex_raw_from_str(*custom_latex));
  return egraph::latex_conversion_env_new(std::move(context));
}

std::string placeholder_repr_latex(const model::Placeholder& placeholder,
                                   const egraph::LatexConversionEnv& env) {
  egraph::LatexConversionEnv own = egraph::clone_conversion_env(env);
  const auto* array = std::get_if<model::PlaceholderRepr::Array>(&placeholder.repr.node);
  // Only an array of 0 dimensions is written as membership in a set. Arrays with dimensions and
  // dictionaries put a comma and the descriptive phrase after the name. The null test has to come
  // first because it guards the read of ndim.
  LatexNode head =
      !array || array->ndim.inner > 0
          ? latex_concat_node({placeholder_name_latex(placeholder), ast::latex_token_comma(),
                               placeholder_description_latex(placeholder, own)})
          : latex_concat_node({placeholder_name_latex(placeholder), ast::latex_token_in(),
                               placeholder_type_latex(placeholder, own)});
  return display_math_text(with_item_description(std::move(head), placeholder.description, true));
}

std::string decision_var_repr_latex(const model::DecisionVar& var,
                                    const egraph::LatexConversionEnv& env) {
  egraph::LatexConversionEnv own = egraph::clone_conversion_env(env);
  std::optional<LatexNode> bounds = decision_var_bounds_latex(var, own);
  // The comma belongs to the bounds, so it disappears with them. An empty concatenation takes
  // their place, which keeps the node built next at four children in both cases.
  LatexNode bounds_part = bounds ? latex_concat_node({ast::latex_token_comma(), std::move(*bounds)})
                                 : latex_concat_node({});
  LatexNode first = latex_concat_node({decision_var_name_latex(var), ast::latex_token_in(),
                                       decision_var_domain_latex(var), std::move(bounds_part)});
  // The kind phrase follows the domain and bounds after a comma and a \quad; the user's
  // description, if there is one, is then added behind a further comma.
  LatexNode line =
      latex_concat_node({std::move(first), ast::latex_token_comma(), ast::latex_token_quad(),
                         decision_var_description_latex(var)});
  return display_math_text(with_item_description(std::move(line), var.description, true));
}

std::string named_expr_repr_latex(const model::NamedExpr& item,
                                  const egraph::LatexConversionEnv& env) {
  egraph::LatexConversionEnv own = egraph::clone_conversion_env(env);
  LatexNode definition = latex_concat_moved(latex_named_expr_name(item), latex_raw_from_str(" = "),
                                            display_typed_expression(item.definition, own));
  // Passing false leaves out the comma, so the description's \text directly follows the
  // definition.
  return display_math_text(with_item_description(std::move(definition), item.description, false));
}

}  // namespace bq::latex
