/*
 * Converts leaf values to engine expressions and reads them back out of a TermDag. A reader looks
 * a term up by id, tests its kind and head, then its child count where the head is a constructor,
 * and returns the value or a ConversionError through std::unexpected. Builders and readers of the
 * enums share one name table per enum, so both directions agree on the constructor names.
 * Variables nest: a MkVar term holds a MkNonce term, and its reader takes the children in the
 * order its builder wrote them. No state is kept between calls.
 */
#include "egraph/leaf_terms.h"

#include <array>
#include <span>
#include <utility>
#include <variant>

#include "ast/latex_print.h"
#include "egraph/engine_call.h"

namespace bq::egraph {

namespace {

// Null for a literal or another head; the child count is left to the caller, which can then report
// a foreign term and a wrong arity as different errors. The result points at the term the dag
// hands out and owns nothing.
const eqsat::Term* leaf_term_app(const eqsat::TermDag& dag, eqsat::TermId id,
                                 std::string_view head) {
  const eqsat::Term& term = dag.get(id);
  return term.kind == eqsat::Term::Kind::App && term.name == head ? &term : nullptr;
}

// Null for a constructor call and also for a literal of another type: an int literal read as bool
// is not converted. T must be exactly one of the alternatives of `lit`, which is why the unsigned
// reader below asks for std::int64_t as well.
template <class T>
const T* leaf_literal(const eqsat::TermDag& dag, eqsat::TermId id) {
  const eqsat::Term& term = dag.get(id);
  return term.kind == eqsat::Term::Kind::Lit ? std::get_if<T>(&term.lit) : nullptr;
}

// An argument-less constructor named by a variant name, the first match in variant order.
template <class E>
Converted<E> decode_named_unit_term(const eqsat::TermDag& dag, eqsat::TermId id,
                                    std::span<const std::string_view> names, const char* expected) {
  const eqsat::Term& term = dag.get(id);
  if (term.kind == eqsat::Term::Kind::App) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The index of the match becomes the enumerator: with kFoldOpHeads, "Min" matches at i = 2
      // and returns the enumerator of value 2.
      if (names[i] != term.name) continue;
      // A matching name settles the outcome, so (Sum x) is an arity mismatch of 0 against 1 that
      // names "Sum", not an unexpected term that names the enum.
      if (!term.children.empty())
        return std::unexpected(arity_mismatch(std::string(names[i]), 0, term.children.size()));
      return static_cast<E>(i);
    }
  }
  return std::unexpected(unexpected_term(expected, dag, id));
}

// A name's position is the numeric value of its enumerator: builders index the table by the value
// and the reader casts the index back. Reordering an enum without its table would silently swap
// constructor names in both directions.
constexpr std::array<std::string_view, 4> kFoldOpHeads = {"Sum", "Prod", "Min", "Max"};
constexpr std::array<std::string_view, 4> kScalarKindHeads = {"Binary", "Natural", "Integer",
                                                              "Float"};
constexpr std::array<std::string_view, 2> kStageHeads = {"Static", "Dynamic"};

}  // namespace

eqsat::Expr bool_to_egraph_literal(bool value) { return eqsat::bool_lit(value); }
eqsat::Expr int_to_egraph_literal(std::int64_t value) { return eqsat::int_lit(value); }
// Values from 2^63 upwards become negative literals, for example 2^64 - 1 becomes -1;
// decode_int_literal_term_2 casts back and restores the same number.
eqsat::Expr int_to_egraph_literal_2(std::uint64_t value) {
  return eqsat::int_lit(static_cast<std::int64_t>(value));
}
eqsat::Expr string_to_egraph_literal(std::string_view text) {
  return eqsat::string_lit(std::string(text));
}
// Only the text enters the engine, not the symbol's identity; decode_symbol_term gets a symbol
// back by interning that text again.
eqsat::Expr symbol_to_egraph_literal(support::Symbol symbol) {
  return string_to_egraph_literal(symbol.text());
}
eqsat::Expr no_ext_to_egraph_expr(ast::NoExt) { return eqsat::call("MkNoExt"); }
eqsat::Expr overloaded_fold_op_to_egraph_expr(ast::OverloadedFoldOp op) {
  // The checked `at` throws std::out_of_range for a value with no name in the table instead of
  // reading past its end.
  return eqsat::call(std::string(kFoldOpHeads.at(static_cast<std::size_t>(op))));
}
eqsat::Expr scalar_kind_to_egraph_expr(ast::ScalarKind kind) {
  return eqsat::call(std::string(kScalarKindHeads.at(static_cast<std::size_t>(kind))));
}
eqsat::Expr stage_to_egraph_expr(ast::Stage stage) {
  return eqsat::call(std::string(kStageHeads.at(static_cast<std::size_t>(stage))));
}

Converted<bool> decode_bool_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const bool* b = leaf_literal<bool>(dag, id)) return *b;
  return std::unexpected(unexpected_term("bool literal", dag, id));
}

Converted<std::int64_t> decode_int_literal_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const std::int64_t* n = leaf_literal<std::int64_t>(dag, id)) return *n;
  return std::unexpected(unexpected_term("int literal", dag, id));
}

Converted<std::uint64_t> decode_int_literal_term_2(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const std::int64_t* n = leaf_literal<std::int64_t>(dag, id))
    return static_cast<std::uint64_t>(*n);
  return std::unexpected(unexpected_term("int literal", dag, id));
}

Converted<std::string> decode_string_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const std::string* s = leaf_literal<std::string>(dag, id)) return *s;
  return std::unexpected(unexpected_term("string literal", dag, id));
}

Converted<support::Symbol> decode_symbol_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const std::string* s = leaf_literal<std::string>(dag, id)) return support::Symbol::intern(*s);
  return std::unexpected(unexpected_term("string literal", dag, id));
}

Converted<ast::NoExt> decode_no_ext_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const eqsat::Term* term = leaf_term_app(dag, id, "MkNoExt")) {
    if (!term->children.empty())
      return std::unexpected(arity_mismatch("NoExt", 0, term->children.size()));
    return ast::NoExt{};
  }
  return std::unexpected(unexpected_term("NoExt", dag, id));
}

Converted<ast::OverloadedFoldOp> decode_overloaded_fold_op_term(const eqsat::TermDag& dag,
                                                                eqsat::TermId id) {
  return decode_named_unit_term<ast::OverloadedFoldOp>(dag, id, kFoldOpHeads, "OverloadedFoldOp");
}

Converted<ast::ScalarKind> decode_scalar_kind_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_named_unit_term<ast::ScalarKind>(dag, id, kScalarKindHeads, "ScalarKind");
}

Converted<ast::Stage> decode_stage_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_named_unit_term<ast::Stage>(dag, id, kStageHeads, "Stage");
}

// Neither argument is looked at. The result is a bare ConversionError rather than a Converted,
// because there is no success case to carry.
ConversionError decode_var_cant_happen_term(const eqsat::TermDag&, eqsat::TermId) {
  return unexpected_term_text("VarCantHappen", "some term");
}

// The child order name, suffix, nonce is fixed by the indexes engine_term_to_var reads, so both
// must change together. The suffix is unsigned and takes the bit-preserving literal; the nonce is
// signed and needs no cast.
eqsat::Expr var_to_engine_expr(const Var& var) {
  return engine_call("MkVar", symbol_to_egraph_literal(var.name),
                     int_to_egraph_literal_2(var.suffix), nonce_to_engine_expr(var.nonce));
}

eqsat::Expr nonce_to_engine_expr(Nonce nonce) {
  return engine_call("MkNonce", int_to_egraph_literal(nonce.value));
}

Converted<Nonce> engine_term_to_nonce(const eqsat::TermDag& dag, eqsat::TermId id) {
  const eqsat::Term* term = leaf_term_app(dag, id, "MkNonce");
  if (!term) return std::unexpected(unexpected_term("Nonce", dag, id));
  // Checked before children[0] is read, so the index is in range.
  if (term->children.size() != 1)
    return std::unexpected(arity_mismatch("Nonce", 1, term->children.size()));
  auto value = decode_int_literal_term(dag, term->children[0]);
  // The inner error is passed on as it is: it describes the child that is not an int literal, not
  // the MkNonce term around it.
  if (!value) return std::unexpected(std::move(value.error()));
  return Nonce{*value};
}

// Reads (MkVar "x" 2 (MkNonce 7)) as the variable with name x, suffix 2 and nonce 7. Children are
// read left to right and the first failure is returned, so a term with several bad children
// reports the leftmost one.
Converted<Var> engine_term_to_var(const eqsat::TermDag& dag, eqsat::TermId id) {
  const eqsat::Term* term = leaf_term_app(dag, id, "MkVar");
  if (!term) return std::unexpected(unexpected_term("Var", dag, id));
  if (term->children.size() != 3)
    return std::unexpected(arity_mismatch("Var", 3, term->children.size()));
  auto name = decode_symbol_term(dag, term->children[0]);
  if (!name) return std::unexpected(std::move(name.error()));
  auto suffix = decode_int_literal_term_2(dag, term->children[1]);
  if (!suffix) return std::unexpected(std::move(suffix.error()));
  auto nonce = engine_term_to_nonce(dag, term->children[2]);
  if (!nonce) return std::unexpected(std::move(nonce.error()));
  return Var{*name, *suffix, *nonce};
}

eqsat::Expr engine_var_of_symbol(support::Symbol symbol) {
  return eqsat::var(std::string(symbol.text()));
}

eqsat::Expr latex_node_to_engine_literal(const ast::LatexNode& node) {
  return eqsat::string_lit(ast::latex_node_text(node));
}

// Not a full inverse of latex_node_to_engine_literal: whatever kind of node was printed, it comes
// back as Raw, with the text kept and the structure gone.
Converted<ast::LatexNode> latex_node_from_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  if (const std::string* s = leaf_literal<std::string>(dag, id))
    return ast::LatexNode{ast::LatexNode::Raw{*s}};
  return std::unexpected(unexpected_term("LaTeX literal", dag, id));
}

}  // namespace bq::egraph
