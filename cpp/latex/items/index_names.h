// The index variables of declared items (x_{i,j}): their default names, made distinct from the
// names in use, their LaTeX forms and the binders that say over which sets they run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/latex_node.h"
#include "egraph/conversion_env.h"
#include "support/interner.h"

namespace bq::latex {

// "i", or "i_1" with a suffix.
struct IndexName {
  std::string base;
  std::optional<std::uint64_t> suffix;

  friend bool operator==(const IndexName&, const IndexName&) = default;
};

std::string index_name_text(const IndexName& name);
// The symbol expressions use to refer to the index.
support::Symbol index_name_symbol(const IndexName& name);
// Text(base), or {base}_{suffix}.
ast::LatexNode index_name_latex(const IndexName& name);

// i, j, k, l, m, n, i_1, j_1, ..., n_1, i_2, ...
std::vector<IndexName> default_index_names(std::size_t count);
// Each name in turn, bumped ("i" to "i_0", "i_0" to "i_1") until it is neither in use nor
// taken by an earlier name of the list. The names in use are only read.
std::vector<IndexName> freshen_index_names(std::vector<IndexName> names,
                                           const egraph::LatexContext& context);

// One name alone; any other number as \left(i,j\right).
ast::LatexNode index_names_tuple_latex(const std::vector<IndexName>& names);
// The names' LaTeX forms separated by "," (the subscript of a symbol).
ast::LatexNode index_names_list_latex(const std::vector<IndexName>& names);
// {base}_{i,j}; the base itself without names.
ast::LatexNode subscripted_by_index_names(ast::LatexNode base, const std::vector<IndexName>& names);

// \forall i\in \left\{0,\ldots ,N-1\right\}
ast::LatexNode latex_model_item_declaration(const IndexName& name, ast::LatexNode size);
// \forall i\in S, or \forall \left(i,j\right)\in S.
ast::LatexNode latex_forall_in(ast::LatexNode bound, ast::LatexNode set);
// \forall \left(i,j\right)\in \mathop{\mathtt{keys}}\left(d\right): the indices of a
// placeholder named by `item_name`, described by a keyword ("keys" or "indices").
ast::LatexNode keyword_set_binder_latex(ast::LatexNode item_name,
                                        const std::vector<IndexName>& names,
                                        std::string_view keyword);
// Binders joined by ",\;"; nothing for none.
std::optional<ast::LatexNode> join_binders(std::vector<ast::LatexNode> binders);

// A clone of the environment in which every index name stands for its LaTeX form, so that an
// expression referring to the index prints as the name.
egraph::LatexConversionEnv env_with_index_names(const egraph::LatexConversionEnv& env,
                                                const std::vector<IndexName>& names);

}  // namespace bq::latex
