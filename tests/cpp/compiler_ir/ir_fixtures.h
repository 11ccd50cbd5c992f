// Typed trees for the IR tests: user-built trees typed by the type checker, so that every
// node carries the annotation and evidence lowering reads.
// (The bodies are compiled once, in ir_fixtures.cpp.)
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
#include "typing/inference/typing_env.h"
#include "typing/latex_trees.h"
#include "typing/type_terms.h"

namespace bq::compiler_ir::testing {

using namespace typing::testing_latex;
using ast::BinaryNumericOp;
using TypedRef = ast::ExprRef<ast::TypedPhase>;

// `x` and `y` are dynamic floats, `n` a static natural, `v` and `w` arrays of dynamic floats
// over the naturals.
typing::TypingEnv model_env();

TypedRef typed(const LRef& expr);

LRef op(BinaryNumericOp o, LRef lhs, LRef rhs, ast::SrcSpan span = {});
LRef plus(LRef lhs, LRef rhs, ast::SrcSpan span = {});
LRef sub(LRef body, std::vector<LRef> subscripts, ast::SrcSpan span = {});

}  // namespace bq::compiler_ir::testing
