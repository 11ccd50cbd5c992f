/*
 * Builds the inputs and expected values of the conversion tests. Trees made by the stream helpers
 * are typed by inference in one fixed environment, and the typed result is what a test hands to
 * the conversion under test; the record helpers build the plain values it is compared with.
 * Separately, an engine instance runs program text and keeps its state from one call to the next,
 * so the order of calls on it matters.
 */
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <regex>

#include "ast/build.h"
#include "egraph/record_debug.h"
#include "egraph/universe.h"
#include "eqsat/printer.h"
#include "typing/inference/typing.h"

namespace bq::egraph::testing {

typing::TypingEnv tree_env() {
  typing::TypingEnv env;
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  // One index type stands for one axis, so B with a single subscript is still an array and can
  // serve as the inner stream of a flat_map.
  env.declare(tt::name("A"), tt::array_of({tt::u(typing::static_natural())}, static_float));
  env.declare(tt::name("B"),
              tt::array_of({tt::u(typing::static_natural()), tt::u(typing::static_natural())},
                           static_float));
  env.declare(tt::name("C"),
              tt::array_of({tt::u(typing::static_natural()), tt::u(typing::static_natural()),
                            tt::u(typing::static_natural())},
                           static_float));
  env.declare(tt::name("S"), tt::stream_of(typing::static_natural()));
  env.declare(tt::name("n"), typing::static_natural());
  env.declare(tt::name("x"), dynamic_float);
  env.declare(tt::name("v"), tt::array_of({tt::u(typing::static_natural())}, dynamic_float));
  env.declare(tt::name("f"), typing::make_arrow_type(tt::u(static_float), tt::u(static_float)));
  return env;
}

typing::ExprRef typed(const tt::LRef& tree) {
  // A fresh environment for each call, so no tree sees names left by another.
  typing::TypingEnv env = tree_env();
  auto result = typing::infer_type(env, tree);
  if (auto* ok = std::get_if<typing::ExprRef>(&result)) return *ok;
  ADD_FAILURE() << "the test tree does not type: " << tt::message_of(result);
  // The failure above does not end the test, so callers still get a node they can dereference: a
  // variable of type bool.
  return typing::ExprRef(ast::Located<typing::Expr>{
      typing::Expr::FVar{tt::name("untyped"), typed_ext(typing::bool_type())}, {}});
}

ast::TypedExt typed_ext(typing::Type type) {
  return ast::WithType{ast::Rc<typing::Type>(std::move(type)), {}};
}

std::string without_nonces(std::string debug_text) {
  // The sign is optional: Nonce(7) and Nonce(-7) both become Nonce(_).
  static const std::regex kNonce(R"(Nonce\(-?[0-9]+\))");
  return std::regex_replace(debug_text, kNonce, "Nonce(_)");
}

TextInstance::TextInstance() : g_(std::move(*new_egraph_with_vocabulary())) {}

void TextInstance::run(std::string_view program) {
  auto r = g_.run_program_text(program);
  if (!r) ADD_FAILURE() << "refused: " << r.error().display() << "\n  in " << program;
}
bool TextInstance::holds(std::string_view facts) {
  // Any error gives false, so a query the engine cannot read looks the same as a fact that does
  // not hold.
  return g_.run_program_text("(check " + std::string(facts) + ")").has_value();
}
std::string TextInstance::error_of(std::string_view program) {
  // A program that succeeds has really run, and its effects stay in the instance.
  auto r = g_.run_program_text(program);
  return r ? "" : std::string(r.error().display());
}

std::string scalar_text(double x) {
  // The number goes through the engine's own printer, so its spelling matches printed terms.
  return "(Scalar (f64_with_fin_f64_ops " + eqsat::to_string(eqsat::float_lit(x)) + "))";
}

Condition<P> belong(PE element, PE set) {
  return Condition<P>{Condition<P>::BelongTo{std::move(element), std::move(set), ast::NoExt{}}};
}
Condition<P> let_cond(PE lhs, PE rhs) {
  return Condition<P>{Condition<P>::Let{std::move(lhs), std::move(rhs)}};
}
Condition<P> such_that(PE condition) {
  return Condition<P>{Condition<P>::SuchThat{std::move(condition)}};
}
PE prim(MathPrimOp op, std::vector<PE> args) { return PE{PE::Call{op, std::move(args)}}; }
Comprehension<P> comprehension(PE term, std::vector<Condition<P>> conditions) {
  return Comprehension<P>{std::move(term), std::move(conditions)};
}

tt::LRef map_of(tt::LRef f, tt::LRef a, ast::LaTeXMetadata meta) {
  tt::L node = ast::build::map(std::move(f), std::move(a));
  // The builder takes no metadata, so it is set on the finished node, before that is wrapped.
  std::get<tt::L::Map>(node.node).ext = std::move(meta);
  return tt::e(std::move(node));
}
tt::LRef filter_of(tt::LRef p, tt::LRef a) {
  return tt::e(ast::build::filter(std::move(p), std::move(a)));
}
tt::LRef flat_map_of(tt::LRef f, tt::LRef a) {
  return tt::e(ast::build::flat_map(std::move(f), std::move(a)));
}

}  // namespace bq::egraph::testing
