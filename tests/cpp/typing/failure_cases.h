// Table tests of typing through inference: expressions with the types they get, the evidence
// their rule chose, and expressions with the message they fail with and the frames their call
// stack starts with (the rule's own; the inference frames of the enclosing nodes follow).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/dictionary.h"
#include "latex_trees.h"
#include "support/debug_writer.h"

namespace bq::typing::testing_latex {

struct TypeCase {
  const char* what;
  LRef expr;
  const char* type;
};

struct FailureCase {
  const char* what;
  LRef expr;
  const char* message;
  std::vector<std::string> frames;
};

// Each case inferred in a fresh environment from `make_env`.
template <class MakeEnv>
void expect_types(const std::vector<TypeCase>& cases, MakeEnv make_env) {
  for (const TypeCase& c : cases) {
    TypingEnv env = make_env();
    EXPECT_EQ(type_of(infer_type(env, c.expr)), c.type) << c.what;
  }
}

template <class MakeEnv>
void expect_failures(const std::vector<FailureCase>& cases, MakeEnv make_env) {
  for (const FailureCase& c : cases) {
    TypingEnv env = make_env();
    auto result = infer_type(env, c.expr);
    const TypingError* error = failure_of(result);
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(diagnostics::type_error_message(*error->error), c.message) << c.what;
    std::vector<std::string> frames = frames_of(*error);
    ASSERT_GE(frames.size(), c.frames.size()) << c.what;
    frames.resize(c.frames.size());
    EXPECT_EQ(frames, c.frames) << c.what;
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
