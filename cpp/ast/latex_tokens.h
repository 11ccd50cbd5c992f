// The fixed LaTeX tokens the renderers share, and small constructors of text and script
// nodes. A command token has no arguments, so it prints with a trailing blank ("\in ").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/latex_node.h"

namespace bq::ast {

LatexNode latex_token_thick_space();  // Raw "\;"
LatexNode latex_token_displaystyle();
LatexNode latex_token_in();
LatexNode latex_token_geq();
LatexNode latex_token_leq();
LatexNode latex_token_neq();
LatexNode latex_token_lt();  // Raw "<"
LatexNode latex_token_gt();  // Raw ">"
LatexNode latex_token_quad();
LatexNode latex_token_qquad();
LatexNode latex_token_semicolon();  // Raw ";"
LatexNode latex_token_colon();
LatexNode latex_token_comma();  // Raw ","
LatexNode latex_token_ldots();
LatexNode latex_token_times();
LatexNode latex_token_equals();  // Text "="
LatexNode latex_token_forall();
LatexNode latex_token_ampersand();  // Raw "&"

// Text nodes (escaped when printed).
LatexNode latex_text_from_u64(std::uint64_t n);
LatexNode latex_text_from_str(std::string_view text);
LatexNode latex_text_from_string(std::string text);
LatexNode latex_text_from_display(std::string_view text);

LatexNode latex_superscript(LatexNode base, LatexNode exponent);

}  // namespace bq::ast
