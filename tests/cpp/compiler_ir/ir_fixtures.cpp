/*
 * Builds expression trees for the lowering tests and runs type inference on them. A test composes
 * a tree from the builders here, giving spans where places matter, then has it typed against a
 * newly made environment, so one call's inference cannot affect the next. The typed tree is what
 * the tests hand to lowering.
 */
#include "ir_fixtures.h"

namespace bq::compiler_ir::testing {

typing::TypingEnv model_env() {
  typing::TypingEnv env;
  env.declare(name("x"), typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  env.declare(name("y"), typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  env.declare(name("n"), typing::static_natural());
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  env.declare(name("v"), array_of({u(typing::static_natural())}, dynamic_float));
  env.declare(name("w"), array_of({u(typing::static_natural())}, dynamic_float));
  return env;
}

TypedRef typed(const LRef& expr) {
  typing::TypingEnv env = model_env();
  auto result = typing::infer_type(env, expr);
  auto* ok = std::get_if<TypedRef>(&result);
  // A null pointer means inference returned its other alternative; throwing stops the test with
  // that message before the result is dereferenced.
  if (ok == nullptr) throw std::runtime_error("the test tree does not type: " + message_of(result));
  return std::move(*ok);
}

LRef op(BinaryNumericOp o, LRef lhs, LRef rhs, ast::SrcSpan span) {
  return e(ast::build::overloaded_binary_numeric(ast::located(o), std::move(lhs), std::move(rhs)),
           std::move(span));
}

LRef plus(LRef lhs, LRef rhs, ast::SrcSpan span) {
  return op(BinaryNumericOp::Add, std::move(lhs), std::move(rhs), std::move(span));
}

LRef sub(LRef body, std::vector<LRef> subscripts, ast::SrcSpan span) {
  return e(ast::build::subscript(std::move(body), ast::located(ast::SubscriptItems<ast::LatexPhase>(
                                                      std::move(subscripts)))),
           std::move(span));
}

}  // namespace bq::compiler_ir::testing
