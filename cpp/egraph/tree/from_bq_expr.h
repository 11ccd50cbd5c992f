// From `BQExpr` (plain extension) back into the expression tree, in the form Python
// `Expression` objects hold (LaTeX metadata in each node, all empty here; no spans): the way
// back after an engine analysis. A `Var` becomes the free variable named "name_suffix_nonce"
// and every binder closes over exactly the names its pattern introduces; primitive calls and
// binary operators become their own node kinds; comprehensions become pipelines of
// `flat_map`, `map` and `filter` over lambdas. The first failure is the result
// (`EgglogConversionError`); terms of any depth convert.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"
#include "egraph/conversion.h"
#include "egraph/records.h"
#include "support/interner.h"

namespace bq::egraph {

using TreeExpr = ast::AstExpr<ast::LatexPhase>;
using TreeRef = ast::ExprRef<ast::LatexPhase>;
using TreeType = ast::Type<ast::LatexPhase>;
using TreePatternRef = ast::PatternRef<ast::LatexPhase>;

Converted<TreeExpr> bq_expr_to_expression(const BQExpr<PlainExtension>& e);
// The same, located without a span.
Converted<TreeRef> convert_expr_boxed(const BQExpr<PlainExtension>& e);
// `Nothing` as an absent child, anything else as convert_expr_boxed.
Converted<std::optional<TreeRef>> convert_egraph_node(const BQExpr<PlainExtension>& e);

Converted<TreeType> bq_type_to_type(const BQType<PlainExtension>& t);
inline Converted<TreeType> bq_type_to_type_term(const BQType<PlainExtension>& t) {
  return bq_type_to_type(t);
}

// A comprehension's conditions as a stream: the first must be a `BelongTo` (its element's
// names and set start the stream), each later one extends it.
struct ComprehensionHead {
  std::vector<support::Symbol> names;  // in scope after all conditions, in order
  TreePatternRef pattern;              // the names as a binder pattern
  TreeRef source;                      // yields the tuple of the names per solution
  ast::LaTeXMetadata annotation;       // empty, for the caller's use
};
Converted<ComprehensionHead> bq_conditions_to_expression(
    const std::vector<Condition<PlainExtension>>& conditions);
// `source.map(lambda names: term)`.
Converted<TreeRef> bq_comprehension_to_expression(
    const BQExpr<PlainExtension>& term, const std::vector<Condition<PlainExtension>>& conditions);

// The names a pattern expression binds: a `Var`'s mangled name, those of `Tuple` and `List`
// items in order, a `Sig`'s body's; nothing for other nodes.
std::vector<support::Symbol> pattern_var_names(const BQExpr<PlainExtension>& pattern);
// A lambda's pattern: `Var` and `Tuple` of such only ("pattern (Var or Tuple)").
Converted<ast::Pattern<ast::LatexPhase>> expect_pattern_var_or_tuple(
    const BQExpr<PlainExtension>& pattern);

// A non-negative whole number below 2^64: "natural number literal" or "natural number literal
// within usize range" (the number as its shortest text) otherwise.
Converted<std::uint64_t> checked_natural_literal(double x);
// The same for the number of a `Scalar` term; another term is "natural number literal".
Converted<std::uint64_t> checked_natural_literal_node(const BQExpr<PlainExtension>& e);
// The number of a `Scalar` term; another term is `UnexpectedTerm` "Scalar".
Converted<F64WithFinF64Ops> clone_egraph_entry(const BQExpr<PlainExtension>& e);

}  // namespace bq::egraph
