// The bounds of decision variables as engine knowledge for constraint detection: for every
// element, (have (Bin lower (BLeq) element)) and (have (Bin element (BLeq) upper)). A scalar
// variable gets the fact asserted; an array or dictionary variable one rule of the rule set
// "MODEL_ANALYSIS" per subscript pattern, named "<lower|upper>-bound-<name>-<pattern>-<kind>"
// with the bound's kind "scalar", "tensor", "dict" or "func". Literal bounds go through the
// rule of model/literal_bound.h first: NaN or a wrong infinity fails (MD 9), a vacuous
// infinity adds nothing.
#pragma once

#include <expected>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/model_error.h"
#include "egraph/conversion_env.h"
#include "egraph/records.h"
#include "egraph/tree/typing_facts.h"
#include "eqsat/egraph.h"
#include "eqsat/program.h"
#include "model/literal_bound.h"
#include "support/interner.h"

namespace bq::model {
struct DecisionVar;
}

namespace bq::egraph {

using ModelResult = std::expected<void, diagnostics::ModelError>;

// One way of matching a subscripted occurrence of a decision variable in a rule.
struct SubscriptPattern {
  eqsat::Expr pattern;                 // the subscripted variable
  std::vector<eqsat::Fact> conditions; // bind and constrain the index variables
  std::vector<eqsat::Expr> index_exprs;  // the index of each axis inside `pattern`
  // One rule variable per axis, or the one that stands for the whole subscript list.
  std::variant<std::vector<support::Symbol>, support::Symbol> indices;
  std::string_view name;  // "components", "opaque" or "tuple"
};

// (have (Bin B (BLeq) X)) or (have (Bin X (BLeq) B)) for the scalar variable X.
ModelResult decision_var_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                     const PlainConversionEnv& env, PlainTypingFacts& facts,
                                     eqsat::EGraph& egraph, const BQExpr<PlainExtension>& var_expr,
                                     model::BoundSide side);
ModelResult array_decision_var_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                           const PlainConversionEnv& env, PlainTypingFacts& facts,
                                           const std::vector<SubscriptPattern>& patterns,
                                           eqsat::EGraph& egraph, model::BoundSide side);
ModelResult dict_decision_var_bound_facts(const model::DecisionVar& var, support::Symbol name,
                                          const PlainConversionEnv& env, PlainTypingFacts& facts,
                                          const std::vector<SubscriptPattern>& patterns,
                                          eqsat::EGraph& egraph, model::BoundSide side);

// `EgglogError` of the engine error's text as a model error (empty call stack).
diagnostics::ModelError conversion_error_boxed(const eqsat::Error& error);

}  // namespace bq::egraph
