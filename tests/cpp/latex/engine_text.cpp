#include "engine_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/universe.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace bq::latex::testing {

eqsat::Expr engine_expr(std::string_view text) {
  static const std::regex kFree(R"(\$([A-Za-z_][A-Za-z_0-9]*))");
  static const std::regex kNumber(R"(#(-?[0-9][0-9.e+-]*))");
  std::string expanded = std::regex_replace(std::string(text), kFree, "(FVar \"$1\")");
  expanded = std::regex_replace(expanded, kNumber, "(Scalar (f64_with_fin_f64_ops $1))");
  auto parsed = eqsat::parse_expr(expanded);
  if (!parsed) {
    ADD_FAILURE() << "not an engine expression: " << expanded;
    return eqsat::call("Nothing");
  }
  return std::move(*parsed);
}

LatexExpr latex_expr(std::string_view text) {
  auto g = egraph::new_expr_universe_egraph();
  if (!g) {
    ADD_FAILURE() << "no expression-universe instance";
    return LatexExpr{};
  }
  auto value = g->eval_expr(engine_expr(text));
  if (!value) {
    ADD_FAILURE() << "refused: " << value.error().display() << "\n  in " << text;
    return LatexExpr{};
  }
  auto extracted = g->extract_value(*value);
  auto decoded = egraph::engine_term_to_bq_expr_latex(extracted->dag, extracted->root);
  if (!decoded) {
    ADD_FAILURE() << "undecodable: " << text;
    return LatexExpr{};
  }
  return std::move(*decoded);
}

std::string engine_text(const LatexExpr& e) {
  static const std::regex kFree(R"re(\(FVar "([A-Za-z_][A-Za-z_0-9]*)"\))re");
  static const std::regex kNumber(R"re(\(Scalar \(f64_with_fin_f64_ops (-?[0-9][0-9.e+-]*)\)\))re");
  std::string text = eqsat::to_string(egraph::bq_expr_to_engine_expr_latex(e));
  text = std::regex_replace(text, kFree, "$$$1");
  return std::regex_replace(text, kNumber, "#$1");
}

std::vector<eqsat::Action> type_facts(const std::vector<TypeFact>& facts) {
  std::vector<eqsat::Action> actions;
  for (const auto& [expression, type] : facts) {
    std::vector<eqsat::Expr> args;
    args.push_back(engine_expr(expression));
    actions.push_back(
        eqsat::action_set(eqsat::call("type_of", std::move(args)), engine_expr(type)));
  }
  return actions;
}

}  // namespace bq::latex::testing
