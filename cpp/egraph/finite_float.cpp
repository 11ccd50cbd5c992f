/*
 * Carries never-NaN doubles between C++ values and the engine: it wraps float literals in the
 * `f64_with_fin_f64_ops` head, decodes such terms back, and declares the base sort that keeps each
 * value as its bit pattern. A NaN literal in a rule is an internal error, while a NaN met in
 * decoding is an ordinary conversion failure returned to the caller. The sort is added before its
 * primitives, because their registration looks the sort up by its value type.
 */
#include "egraph/finite_float.h"

#include <cmath>
#include <string>
#include <variant>

#include "eqsat/extension.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace bq::egraph {

std::size_t hash_value(F64WithFinF64Ops value) {
  // Equal values must hash alike: minus zero has the bits 0x8000000000000000, and adding 0.0 turns
  // them into the 0 of plus zero.
  return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value.value() + 0.0));
}

void debug_fmt(support::DebugWriter& w, F64WithFinF64Ops value) {
  w.tuple("F64WithFinF64Ops").field(value.value());
}

F64WithFinF64Ops assert_rule_float_not_nan(double value, std::source_location) {
  if (std::isnan(value)) support::throw_internal_error("float literal in a rule must not be NaN");
  return F64WithFinF64Ops(value);
}

eqsat::Expr f64_with_fin_ops_value_expr(F64WithFinF64Ops value) {
  return eqsat::call(kFiniteFloatHead, {eqsat::float_lit(value.value())});
}

eqsat::Expr f64_with_fin_ops_float_expr(double value) {
  return eqsat::call(kFiniteFloatHead, {eqsat::float_lit(value)});
}

eqsat::Expr f64_with_fin_ops_call_expr(eqsat::Expr argument) {
  std::vector<eqsat::Expr> args;
  args.push_back(std::move(argument));
  return eqsat::call(kFiniteFloatHead, std::move(args));
}

namespace {

const double* float_literal(const eqsat::Term& term) {
  // A literal that holds another type than double gives null as well, through `get_if`.
  if (term.kind != eqsat::Term::Kind::Lit) return nullptr;
  return std::get_if<double>(&term.lit);
}

Converted<F64WithFinF64Ops> from_float(double value) {
  if (std::isnan(value)) return std::unexpected(unexpected_term_text("a number", "NaN"));
  return F64WithFinF64Ops(value);
}

}  // namespace

Converted<F64WithFinF64Ops> decode_f64_with_fin_ops_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
  const eqsat::Term& term = dag.get(id);
  if (const double* d = float_literal(term)) return from_float(*d);
  // An application of this head with two children falls through to the last error, which reports
  // the whole term; a single child that is no float literal is reported by itself.
  if (term.kind == eqsat::Term::Kind::App && term.name == kFiniteFloatHead &&
      term.children.size() == 1) {
    if (const double* d = float_literal(dag.get(term.children[0]))) return from_float(*d);
    return std::unexpected(unexpected_term("float literal", dag, term.children[0]));
  }
  return std::unexpected(unexpected_term("F64WithFinF64Ops value", dag, id));
}

std::expected<void, eqsat::Error> declare_f64_with_fin_ops_sort(eqsat::EGraph& egraph) {
  // A repeated declaration stops here, before the primitives, so they are not registered a second
  // time.
  if (egraph.sort_by_name(kFiniteFloatSortName)) return {};
  eqsat::BaseSortSpec spec;
  spec.name = kFiniteFloatSortName;
  spec.value_type = kFiniteFloatSortName;
  // Both zeros share one key, so the zero stored first keeps its sign.
  spec.key = [](std::uint64_t bits) {
    return std::bit_cast<std::uint64_t>(std::bit_cast<double>(bits) + 0.0);
  };
  // Gives the same form that `f64_with_fin_ops_value_expr` builds, so
  // `decode_f64_with_fin_ops_term` can read an extracted value back.
  spec.to_term = [](std::uint64_t bits, eqsat::TermDag& dag) {
    return dag.add_app(kFiniteFloatHead, {dag.add_lit(std::bit_cast<double>(bits))});
  };
  // The primitives are registered below rather than through the sort's callback, whose
  // failures the engine cannot report.
  auto sort = egraph.add_base_sort(spec);
  if (!sort) return std::unexpected(std::move(sort.error()));
  return register_f64_with_fin_ops_primitives(egraph);
}

Declared register_f64_with_fin_ops_sort(eqsat::EGraph& egraph) {
  auto result = declare_f64_with_fin_ops_sort(egraph);
  if (!result)
    return std::unexpected(egglog_error_from_engine_type_error(std::move(result.error())));
  return {};
}

}  // namespace bq::egraph
