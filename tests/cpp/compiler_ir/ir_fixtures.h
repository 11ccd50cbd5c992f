// Typed trees for the IR tests: user-built trees typed by the type checker, so that every
// node carries the annotation and evidence lowering reads.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ast/printing/display.h"
#include "compiler_ir/lower.h"
#include "compiler_ir/module.h"
#include "typing/inference/typing.h"
#include "typing/deep_levels.h"
#include "typing/latex_trees.h"
#include "typing/type_terms.h"

namespace bq::compiler_ir::testing {

using namespace typing::testing_latex;
using ast::BinaryNumericOp;
using TypedRef = ast::ExprRef<ast::TypedPhase>;

// `x` and `y` are dynamic floats, `n` a static natural, `a` an array of three floats.
inline typing::TypingEnv model_env() {
  typing::TypingEnv env;
  env.declare(name("x"), typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  env.declare(name("y"), typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  env.declare(name("n"), typing::static_natural());
  return env;
}

inline TypedRef typed(const LRef& expr) {
  typing::TypingEnv env = model_env();
  auto result = typing::infer_type(env, expr);
  auto* ok = std::get_if<TypedRef>(&result);
  if (ok == nullptr) throw std::runtime_error("the test tree does not type: " + message_of(result));
  return std::move(*ok);
}

inline LRef op(BinaryNumericOp o, LRef lhs, LRef rhs, ast::SrcSpan span = {}) {
  return e(ast::build::overloaded_binary_numeric(ast::located(o), std::move(lhs), std::move(rhs)),
           std::move(span));
}
inline LRef plus(LRef lhs, LRef rhs, ast::SrcSpan span = {}) {
  return op(BinaryNumericOp::Add, std::move(lhs), std::move(rhs), std::move(span));
}

}  // namespace bq::compiler_ir::testing
