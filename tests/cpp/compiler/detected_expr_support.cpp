/*
 * Builds detected-hint expressions by wrapping each payload in the matching `DetExpr` alternative;
 * `range_of` combines `one` and `global` into a call with a single argument.
 */
#include "detected_expr_support.h"

#include <utility>

#include "egraph/operators.h"
#include "support/interner.h"

namespace bq::compiler::testing {

DetExpr global(const char* name) { return DetExpr{DetExpr::FVar{support::Symbol::intern(name)}}; }
DetExpr bound(const char* name, std::int64_t nonce) {
  return DetExpr{DetExpr::Var{egraph::Var{support::Symbol::intern(name), 0, egraph::Nonce{nonce}}}};
}
DetExpr number(double value) { return DetExpr{DetExpr::Scalar{egraph::F64WithFinF64Ops(value)}}; }
DetExpr tuple(std::vector<DetExpr> items) { return DetExpr{DetExpr::Tuple{std::move(items)}}; }
DetExpr list(std::vector<DetExpr> items) { return DetExpr{DetExpr::List{std::move(items)}}; }
// A braced initializer list would copy its element, so the expression is moved in with push_back.
std::vector<DetExpr> one(DetExpr e) {
  std::vector<DetExpr> out;
  out.push_back(std::move(e));
  return out;
}
DetExpr range_of(const char* bound_name) {
  return DetExpr{DetExpr::Call{egraph::MathPrimOp::Range, one(global(bound_name))}};
}

}  // namespace bq::compiler::testing
