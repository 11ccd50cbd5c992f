// Keys of dictionary decision variables for the model analysis: their declared key type and
// the sets of their key components.

#include <string>

#include "egraph/tree/to_bq_expr.h"
#include "model/parameters/dict_keys.h"

namespace bq::egraph {

BQType<PlainExtension> convert_dict_key_type(const model::TotalDictKeysSpec& keys,
                                             PlainConversionEnv env, PlainTypingFacts& facts) {
  return convert_type_annotation(model::dict_key_type_of_param(keys), std::move(env), facts);
}

std::optional<PlainBQExpr> model_key_item_to_bq_expr(const model::TotalDictKeyKind& item,
                                                     const PlainConversionEnv& env,
                                                     PlainTypingFacts& facts) {
  if (const auto* range = std::get_if<model::TotalDictKeyKind::RangeNat>(&item.node))
    return expression_to_bq_expr(range->bound.expr()->inner, env, facts);
  if (const auto* label = std::get_if<model::TotalDictKeyKind::CategoryLabel>(&item.node)) {
    std::vector<PlainBQExpr> args;
    args.push_back(bq_expr_from<PlainExtension>(std::string(label->name.text())));
    return PlainBQExpr{PlainBQExpr::Call{MathPrimOp::IterCategoryLabels, std::move(args)}};
  }
  return std::nullopt;  // literal strings: no engine form
}

}  // namespace bq::egraph
