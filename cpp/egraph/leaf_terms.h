// Leaf values of the engine-side language and their engine forms, in both directions: bools,
// integers, sizes, texts and symbols as literals; `NoExt`, the fold operators, scalar kinds
// and stages as argument-less calls; variables and nonces ("MkVar", "MkNonce"); rule
// variables named by symbols; LaTeX nodes as the string literal of their printed text.
// Builders never fail; a reader reports a term of another shape as `UnexpectedTerm` (with
// the printed term) and a known constructor with children as `ArityMismatch`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/latex_node.h"
#include "ast/leaf.h"
#include "egraph/conversion.h"
#include "egraph/variables.h"
#include "eqsat/program.h"

namespace bq::egraph {

eqsat::Expr bool_to_egraph_literal(bool value);
eqsat::Expr int_to_egraph_literal(std::int64_t value);
// An unsigned size as the int literal of the same 64 bits.
eqsat::Expr int_to_egraph_literal_2(std::uint64_t value);
eqsat::Expr string_to_egraph_literal(std::string_view text);
eqsat::Expr symbol_to_egraph_literal(support::Symbol symbol);
eqsat::Expr no_ext_to_egraph_expr(ast::NoExt = {});
eqsat::Expr overloaded_fold_op_to_egraph_expr(ast::OverloadedFoldOp op);
eqsat::Expr scalar_kind_to_egraph_expr(ast::ScalarKind kind);
eqsat::Expr stage_to_egraph_expr(ast::Stage stage);

Converted<bool> decode_bool_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<std::int64_t> decode_int_literal_term(const eqsat::TermDag& dag, eqsat::TermId id);
// The 64 bits of an int literal as a size, unchecked: -1 gives the largest size.
Converted<std::uint64_t> decode_int_literal_term_2(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<std::string> decode_string_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<support::Symbol> decode_symbol_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<ast::NoExt> decode_no_ext_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<ast::OverloadedFoldOp> decode_overloaded_fold_op_term(const eqsat::TermDag& dag,
                                                                eqsat::TermId id);
Converted<ast::ScalarKind> decode_scalar_kind_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<ast::Stage> decode_stage_term(const eqsat::TermDag& dag, eqsat::TermId id);
// The payload reader of a type without values: always `UnexpectedTerm` ("VarCantHappen",
// "some term"), whatever the term.
ConversionError decode_var_cant_happen_term(const eqsat::TermDag& dag, eqsat::TermId id);

// (MkVar "name" suffix (MkNonce nonce)) and (MkNonce n).
eqsat::Expr var_to_engine_expr(const Var& var);
eqsat::Expr nonce_to_engine_expr(Nonce nonce);
Converted<Var> engine_term_to_var(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<Nonce> engine_term_to_nonce(const eqsat::TermDag& dag, eqsat::TermId id);

// The engine variable named exactly by the symbol's text ("?i-tup" stays "?i-tup").
eqsat::Expr engine_var_of_symbol(support::Symbol symbol);

// The string literal of the node's printed text, and back: a string literal as `Raw`.
eqsat::Expr latex_node_to_engine_literal(const ast::LatexNode& node);
Converted<ast::LatexNode> latex_node_from_term(const eqsat::TermDag& dag, eqsat::TermId id);

}  // namespace bq::egraph
