#include "constraint_detection/compact_sides.h"

#include <string>
#include <utility>

#include "ast/term_sum.h"
#include "egraph/engine_call.h"
#include "egraph/leaf_terms.h"
#include "egraph/tree/to_bq_expr.h"
#include "model/namespace.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using TypedSum = ast::TermSumNode<ast::TypedPhase>;

// Whether a term, converted as the loading converts it, is what the sum descriptions take as
// an operand: a global or an element of one, of a dynamic scalar type; and whether binary.
struct Operand {
  bool variable = false;
  bool binary = false;
};

Operand operand_kind(const ast::TypedExpr& term, const egraph::PlainConversionEnv& env) {
  egraph::PlainTypingFacts facts;  // its own: the check leaves nothing in the run's facts
  const DetExpr e = egraph::expression_to_bq_expr(term, env, facts);
  const DetExpr* base = &e;
  if (const auto* sub = std::get_if<DetExpr::Subscript>(&e.node)) base = &*sub->base;
  if (!std::holds_alternative<DetExpr::FVar>(base->node)) return {};
  std::optional<std::size_t> fact = facts.find(e);
  if (!fact) return {};
  using Scalar = egraph::BQType<egraph::PlainExtension>::Scalar;
  const auto* scalar = std::get_if<Scalar>(&facts[*fact].engine_type.node);
  if (scalar == nullptr || scalar->mode != ast::Stage::Dynamic) return {};
  return {true, scalar->kind == ast::ScalarKind::Binary};
}

// Every record added, none subtracted, none with a coefficient.
bool plain_additions(const TypedSum& sum) {
  ast::TermRecords::Reader reader(*sum.records, sum.count);
  ast::TermValues values;
  support::InterruptCountdown countdown;
  while (reader.next(values)) {
    countdown.tick();
    const ast::TermTemplate& t = sum.records->template_at(values.template_id);
    if (t.op.inner != ast::BinaryNumericOp::Add ||
        t.shape.coefficient != ast::CoefficientPlace::None)
      return false;
  }
  return true;
}

}  // namespace

std::optional<CompactSides::Leaf> CompactSides::leaf_for(
    const ast::ExprRef<ast::TypedPhase>& side, const egraph::PlainConversionEnv& env,
    std::uint64_t n, int side_index) {
  const auto* node = side->inner.get_if<ast::TypedExpr::TermSum>();
  if (node == nullptr) return std::nullopt;
  const TypedSum& sum = *node->sum;
  if (sum.form != ast::TermSumForm::Chain || !sum.base || !sum.typed) return std::nullopt;
  if (!plain_additions(sum)) return std::nullopt;
  Operand all = operand_kind((*sum.base)->inner, env);
  if (!all.variable) return std::nullopt;
  for (const ast::TypedTermParts::Term& term : sum.typed->terms) {
    const Operand kind = operand_kind(term.term->inner, env);
    if (!kind.variable) return std::nullopt;
    all.binary = all.binary && kind.binary;
  }

  std::string text = "sum-of-constraint-" + std::to_string(n) + "-side-" + std::to_string(side_index);
  while (ns_->contains(support::Symbol::intern(text))) text += "'";
  const support::Symbol name = support::Symbol::intern(text);
  sides_.insert_or_assign(name, side);
  return Leaf{DetExpr{DetExpr::FVar{name}},
              egraph::engine_call("VarsVar", egraph::symbol_to_egraph_literal(name),
                                  eqsat::call("NilExprs")),
              all.binary};
}

const ast::ExprRef<ast::TypedPhase>* CompactSides::side_of(support::Symbol name) const {
  auto it = sides_.find(name);
  return it == sides_.end() ? nullptr : &it->second;
}

}  // namespace bq::constraint_detection
