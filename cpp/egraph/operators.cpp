/*
 * Translates operator and LaTeX-setting enumerators into engine constructor calls and back,
 * through one name table per enum. Encoding indexes the table with the enumerator's value and puts
 * a prefix before the name; decoding strips that prefix, looks up the rest and casts its position
 * back to the enum. The two directions agree only while table order and prefix match on both
 * sides. The two cost functions stand apart and compare bare names.
 */
#include "egraph/operators.h"

#include <array>
#include <string>

#include "support/debug_writer.h"

namespace bq::egraph {

namespace {

// Positions stand for `ast::SetKind` values, since both `at()` and the cast back rely on them;
// reordering one side alone would swap the meanings.
constexpr std::array<std::string_view, 2> kSetKinds = {"General", "Natural"};
constexpr std::array<std::string_view, 4> kSubscriptStyles = {"Sub", "Sup", "Bracket", "Parens"};

// Reads an argument-less constructor whose head is `prefix` + a variant name; the first
// match in declaration order wins.
template <class E, std::size_t N>
Converted<E> decode_unit_variant(const eqsat::TermDag& dag, eqsat::TermId id,
                                 const std::array<std::string_view, N>& names,
                                 std::string_view prefix, const char* expected) {
  const eqsat::Term& term = dag.get(id);
  if (term.kind == eqsat::Term::Kind::App) {
    std::string_view head = term.name;
    if (head.starts_with(prefix)) {
      std::string_view rest = head.substr(prefix.size());
      for (std::size_t i = 0; i < N; ++i) {
        // The whole remainder has to match, so "PAsinh" passes over Asin at position 15 and
        // decodes as position 21.
        if (names[i] != rest) continue;
        // A known name with children ends the search with an arity error, which gives the name
        // without its prefix.
        if (!term.children.empty())
          return std::unexpected(arity_mismatch(std::string(names[i]), 0, term.children.size()));
        return static_cast<E>(i);
      }
    }
  }
  // Reached by a term that is no application, by a missing prefix and by an unknown name.
  return std::unexpected(unexpected_term(expected, dag, id));
}

eqsat::Expr unit_call(std::string_view prefix, std::string_view name) {
  return eqsat::call(std::string(prefix) + std::string(name));
}

}  // namespace

std::span<const std::string_view> prim_op_names() { return kPrimOpNames; }
std::span<const std::string_view> bin_op_names() { return kBinOpNames; }
std::string_view prim_op_name(MathPrimOp op) {
  return kPrimOpNames.at(static_cast<std::size_t>(op));
}
std::string_view bin_op_name(MathBinOp op) { return kBinOpNames.at(static_cast<std::size_t>(op)); }
void debug_fmt(support::DebugWriter& w, MathPrimOp op) { w.unit(prim_op_name(op)); }
void debug_fmt(support::DebugWriter& w, MathBinOp op) { w.unit(bin_op_name(op)); }

eqsat::Expr prim_op_to_egraph_expr(MathPrimOp op) { return unit_call("P", prim_op_name(op)); }
eqsat::Expr bin_op_to_egraph_expr(MathBinOp op) { return unit_call("B", bin_op_name(op)); }

Converted<MathPrimOp> decode_prim_op_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_unit_variant<MathPrimOp>(dag, id, kPrimOpNames, "P", "MathPrimOp");
}

Converted<MathBinOp> decode_bin_op_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_unit_variant<MathBinOp>(dag, id, kBinOpNames, "B", "MathBinOp");
}

std::optional<std::int64_t> bin_op_variant_cost(std::string_view ident) {
  if (ident == "Intersect" || ident == "Union") return 0;
  return std::nullopt;
}

eqsat::Expr set_kind_to_term(ast::SetKind kind) {
  return unit_call("S", kSetKinds.at(static_cast<std::size_t>(kind)));
}

Converted<ast::SetKind> set_kind_from_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_unit_variant<ast::SetKind>(dag, id, kSetKinds, "S", "SetKind");
}

std::optional<std::int64_t> set_kind_variant_from_ident(std::string_view ident) {
  // The result is a cost, not a position: General is entry 0 of `kSetKinds` but yields 10.
  if (ident == "General") return 10;
  if (ident == "Natural") return 0;
  return std::nullopt;
}

eqsat::Expr subscript_style_to_term(ast::SubscriptStyle style) {
  // With an empty prefix the constructor is the bare name: (Sub) is this style, (BSub) the binary
  // operator.
  return unit_call("", kSubscriptStyles.at(static_cast<std::size_t>(style)));
}

Converted<ast::SubscriptStyle> subscript_style_from_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
  return decode_unit_variant<ast::SubscriptStyle>(dag, id, kSubscriptStyles, "", "SubscriptStyle");
}

}  // namespace bq::egraph
