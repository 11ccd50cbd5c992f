// Table tests of typing through inference: expressions with the types they get, and the
// evidence their rule chose. (Failures: operand_env.h.)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/dictionary.h"
#include "latex_trees.h"
#include "support/debug_writer.h"
#include "typing/inference/typing_env.h"

namespace bq::typing::testing_latex {

struct TypeCase {
  const char* what;
  LRef expr;
  const char* type;
};

// Each case inferred in a fresh environment from `make_env`.
template <class MakeEnv>
void expect_types(const std::vector<TypeCase>& cases, MakeEnv make_env) {
  for (const TypeCase& c : cases) {
    TypingEnv env = make_env();
    EXPECT_EQ(type_of(infer_type(env, c.expr)), c.type) << c.what;
  }
}

// The debug form of the root's evidence of kind R; the message of a failure.
template <class R>
std::string evidence_text(const TypingResult<ExprRef>& result) {
  if (failure_of(result)) return message_of(result);
  const auto* ext =
      std::get_if<ast::WithTypeAndDictionary>(&std::get<ExprRef>(result)->inner.ext());
  const R* record = ext != nullptr ? ast::dictionary_record<R>(ext->dictionary) : nullptr;
  return record != nullptr ? support::debug_string(*record) : "another evidence kind";
}

}  // namespace bq::typing::testing_latex
