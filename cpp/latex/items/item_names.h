// The name of a declared item as LaTeX: its custom LaTeX written verbatim when it has one,
// otherwise its name as text (escaped when printed, so "a_b" prints a\_{}b). And the user's
// own description, placed inside \text unescaped so that LaTeX in it passes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast/latex_node.h"
#include "model/parameters/decision_variable.h"
#include "model/parameters/placeholder.h"
#include "model/simple_items.h"

namespace bq::latex {

ast::LatexNode item_name_latex(support::Symbol name,
                               const std::optional<std::string>& custom_latex);
ast::LatexNode decision_var_name_latex(const model::DecisionVar& var);
ast::LatexNode placeholder_name_latex(const model::Placeholder& placeholder);
ast::LatexNode category_label_name_latex(const model::CategoryLabel& label);
ast::LatexNode latex_named_expr_name(const model::NamedExpr& item);

// \text{text}, the text escaped when printed (the fixed phrases of the displays).
ast::LatexNode latex_text_command(std::string_view text);
// \text{description}, the description raw.
ast::LatexNode user_description_latex(const std::string& description);
std::optional<ast::LatexNode> user_description_latex(const std::optional<std::string>& description);

}  // namespace bq::latex
