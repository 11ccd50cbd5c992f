// The scalar operands the operator tests share, declared by name: static ones (N, M, n, b, k,
// f), dynamic ones (xn, xk, xf, xb), a truth value (flag), a category label (lab, of "L"), and
// values of the naturals below N, below M and below the constant 2 (iN, iM, i2).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/dictionary.h"
#include "latex_trees.h"
#include "support/debug_writer.h"

namespace bq::typing::testing_latex {

// The type of the naturals below a bound, the bound typed in `env`.
inline TypeRef range_below(TypingEnv& env, LRef bound) {
  return make_range_nat_type(std::get<ExprRef>(infer_type(env, bound)));
}
// The type of an element of a set, the set typed in `env`.
inline Type element_of_set(TypingEnv& env, LRef set) {
  return Type::ElementOf{std::get<ExprRef>(infer_type(env, std::move(set)))};
}

inline void declare_scalar_operands(TypingEnv& env) {
  using ast::ScalarKind;
  using ast::Stage;
  env.declare(name("N"), static_natural());
  env.declare(name("M"), static_natural());
  env.declare(name("n"), static_natural());
  env.declare(name("b"), static_binary());
  env.declare(name("k"), scalar(Stage::Static, ScalarKind::Integer));
  env.declare(name("f"), scalar(Stage::Static, ScalarKind::Float));
  env.declare(name("xn"), scalar(Stage::Dynamic, ScalarKind::Natural));
  env.declare(name("xk"), scalar(Stage::Dynamic, ScalarKind::Integer));
  env.declare(name("xf"), scalar(Stage::Dynamic, ScalarKind::Float));
  env.declare(name("xb"), scalar(Stage::Dynamic, ScalarKind::Binary));
  env.declare(name("flag"), bool_type());
  env.declare(name("lab"), Type::CategoryLabel{ast::located(name("L"))});
  env.declare(name("iN"), range_below(env, var("N"))->inner);
  env.declare(name("iM"), range_below(env, var("M"))->inner);
  env.declare(name("i2"), range_below(env, lit(2))->inner);
}

// The printed type of an expression, and the debug form of the evidence its root keeps when
// that is a record of one of the kinds R (empty when typing fails).
struct TypedRoot {
  std::string type;
  std::string evidence;
};
template <class... R>
TypedRoot typed_root(TypingEnv env, const LRef& expr) {
  auto result = infer_type(env, expr);
  if (failure_of(result)) return {type_of(result), ""};
  const auto* ext =
      std::get_if<ast::WithTypeAndDictionary>(&std::get<ExprRef>(result)->inner.ext());
  std::string evidence = "another evidence kind";
  auto read = [&]<class Record>() {
    const Record* record = ext ? ast::dictionary_record<Record>(ext->dictionary) : nullptr;
    if (record != nullptr) evidence = support::debug_string(*record);
    return record != nullptr;
  };
  (read.template operator()<R>() || ...);
  return {type_of(result), evidence};
}

// An expression that types, with its printed type and its evidence's debug form.
struct TypedCase {
  const char* what;
  LRef expr;
  const char* type;
  const char* evidence;  // the whole form, or its start when `evidence_prefix`
};
inline void expect_typed(TypedRoot (*typer)(const LRef&), const std::vector<TypedCase>& cases,
                         bool evidence_prefix = false) {
  for (const TypedCase& c : cases) {
    const TypedRoot t = typer(c.expr);
    EXPECT_EQ(t.type, c.type) << c.what;
    if (evidence_prefix) {
      EXPECT_EQ(t.evidence.rfind(c.evidence, 0), 0u) << c.what << ": " << t.evidence;
    } else {
      EXPECT_EQ(t.evidence, c.evidence) << c.what;
    }
  }
}

// An operator application that fails: the message, and the frames its rule pushed.
struct OperatorFailure {
  const char* what;
  LRef expr;
  const char* message;
  std::vector<std::string> frames;  // innermost first
};

// Each case fails with its message, and its call stack starts with its frames. The frames of
// the enclosing inference steps follow: exactly `infer_frames` of them when that is given.
inline void expect_failures(TypingEnv (*make_env)(), const std::vector<OperatorFailure>& cases,
                            std::optional<std::size_t> infer_frames = std::nullopt) {
  for (const OperatorFailure& c : cases) {
    TypingEnv env = make_env();
    auto result = infer_type(env, c.expr);
    const TypingError* error = failure_of(result);
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(diagnostics::type_error_message(*error->error), c.message) << c.what;
    std::vector<std::string> frames = frames_of(*error);
    ASSERT_GE(frames.size(), c.frames.size()) << c.what;
    if (infer_frames) {
      EXPECT_EQ(frames.size(), c.frames.size() + *infer_frames) << c.what;
    }
    frames.resize(c.frames.size());
    EXPECT_EQ(frames, c.frames) << c.what;
  }
}

}  // namespace bq::typing::testing_latex
