/*
 * Names index variables and builds the LaTeX that uses them. Default names can be freshened
 * against the symbols in use and then registered in an environment by `env_with_index_names`. An
 * expression that refers to an index must use `index_name_symbol`, since that interned text is the
 * key both of the freshness test and of the registered form. The other functions assemble
 * subscripts, tuples and binders from the same names.
 */
#include "latex/items/index_names.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "ast/latex_tokens.h"
#include "latex/document/builders.h"

namespace bq::latex {
namespace {

// `default_index_names` divides by a literal 6, which must stay equal to the number of bases here.
constexpr std::string_view kIndexBases[] = {"i", "j", "k", "l", "m", "n"};

void bump_index_name(IndexName& name) { name.suffix = name.suffix ? *name.suffix + 1 : 0; }

}  // namespace

std::string index_name_text(const IndexName& name) {
  if (!name.suffix) return name.base;
  return name.base + "_" + std::to_string(*name.suffix);
}

support::Symbol index_name_symbol(const IndexName& name) {
  return support::Symbol::intern(index_name_text(name));
}

LatexNode index_name_latex(const IndexName& name) {
  if (!name.suffix) return latex_text_from_str(name.base);
  return latex_subscript(latex_text_from_str(name.base),
                         latex_text_from_str(std::to_string(*name.suffix)));
}

std::vector<IndexName> default_index_names(std::size_t count) {
  std::vector<IndexName> names;
  names.reserve(count);
  for (std::size_t p = 0; p < count; ++p) {
    IndexName name{std::string(kIndexBases[p % 6]), std::nullopt};
    // Position 7 gives base 7 % 6 = 1, so j, and suffix 7 / 6 = 1, so j_1. The suffix 0 does not
    // arise here, only from a bump.
    if (p >= 6) name.suffix = p / 6;
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<IndexName> freshen_index_names(std::vector<IndexName> names,
                                           const egraph::LatexContext& context) {
  std::unordered_set<support::Symbol> taken;
  for (IndexName& name : names) {
    while (true) {
      support::Symbol symbol = index_name_symbol(name);
      // Earlier names of the list count as taken too: with i in use, the list i, i becomes i_0,
      // i_1, the second passing over both i and i_0. The two sets are finite and a bump gives a
      // new text, so the loop ends.
      if (context.names_in_use.contains(symbol) || taken.contains(symbol)) {
        bump_index_name(name);
        continue;
      }
      taken.insert(symbol);
      break;
    }
  }
  return names;
}

LatexNode index_names_list_latex(const std::vector<IndexName>& names) {
  std::vector<LatexNode> forms;
  forms.reserve(names.size());
  for (const IndexName& name : names) forms.push_back(index_name_latex(name));
  return latex_join_nodes(std::move(forms), ast::latex_token_comma());
}

LatexNode index_names_tuple_latex(const std::vector<IndexName>& names) {
  if (names.size() == 1) return index_name_latex(names.front());
  return latex_parens(index_names_list_latex(names));
}

LatexNode subscripted_by_index_names(LatexNode base, const std::vector<IndexName>& names) {
  if (names.empty()) return base;
  return latex_subscript(std::move(base), index_names_list_latex(names));
}

LatexNode latex_model_item_declaration(const IndexName& name, LatexNode size) {
  // The size is placed as it is, without parentheses, before the "-1": a size N gives
  // 0,\ldots,N-1.
  LatexNode range =
      latex_concat_node({latex_text_from_str("0"), ast::latex_token_comma(),
                         ast::latex_token_ldots(), ast::latex_token_comma(), std::move(size),
                         latex_text_from_str("-"), latex_text_from_str("1")});
  return latex_forall_in(index_name_latex(name), latex_braces(std::move(range)));
}

LatexNode latex_forall_in(LatexNode bound, LatexNode set) {
  return latex_concat_node(
      {ast::latex_token_forall(), std::move(bound), ast::latex_token_in(), std::move(set)});
}

LatexNode keyword_set_binder_latex(LatexNode item_name, const std::vector<IndexName>& names,
                                   std::string_view keyword) {
  LatexNode keyword_node = latex_command_with_arg(
      "mathop", latex_command_with_arg("mathtt", latex_text_from_str(keyword)));
  return latex_concat_node({ast::latex_token_forall(), index_names_tuple_latex(names),
                            ast::latex_token_in(), std::move(keyword_node),
                            latex_parens(std::move(item_name))});
}

std::optional<LatexNode> join_binders(std::vector<LatexNode> binders) {
  if (binders.empty()) return std::nullopt;
  LatexNode separator =
      latex_concat_node({ast::latex_token_comma(), ast::latex_token_thick_space()});
  return latex_join_nodes(std::move(binders), separator);
}

egraph::LatexConversionEnv env_with_index_names(const egraph::LatexConversionEnv& env,
                                                const std::vector<IndexName>& names) {
  egraph::LatexConversionEnv out = egraph::clone_conversion_env(env);
  if (names.empty()) return out;
  // The context is held through a shared pointer, so it is copied before it is written; adding the
  // names through the clone's pointer could also change what the caller's environment prints.
  auto context = std::make_shared<egraph::LatexContext>(*env.context);
  for (const IndexName& name : names) {
    // Replaces the form of a symbol that already had one, which lets an index hide an outer name
    // within this environment.
    context->items[index_name_symbol(name)].latex = ast::LatexRef(index_name_latex(name));
  }
  out.context = std::move(context);
  return out;
}

}  // namespace bq::latex
