// The scalar operands the operator tests share, declared by name: static ones (N, M, n, b, k,
// f), dynamic ones (xn, xk, xf, xb), a truth value (flag), a category label (lab, of "L"), and
// values of the naturals below N, below M and below the constant 2 (iN, iM, i2).
// (The bodies are compiled once, in operand_env.cpp.)
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/dictionary.h"
#include "latex_trees.h"
#include "support/debug_writer.h"
#include "typing/inference/typing_env.h"

namespace bq::typing::testing_latex {

// The type of the naturals below a bound, the bound typed in `env`.
TypeRef range_below(TypingEnv& env, LRef bound);
// The type of an element of a set, the set typed in `env`.
Type element_of_set(TypingEnv& env, LRef set);

void declare_scalar_operands(TypingEnv& env);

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
void expect_typed(TypedRoot (*typer)(const LRef&), const std::vector<TypedCase>& cases,
                  bool evidence_prefix = false);

// An operator application that fails: the message, and the frames its rule pushed.
struct OperatorFailure {
  const char* what;
  LRef expr;
  const char* message;
  std::vector<std::string> frames;  // innermost first
};

// Each case fails with its message, and its call stack starts with its frames. The frames of
// the enclosing inference steps follow: exactly `infer_frames` of them when that is given.
void expect_failures(TypingEnv (*make_env)(), const std::vector<OperatorFailure>& cases,
                     std::optional<std::size_t> infer_frames = std::nullopt);

}  // namespace bq::typing::testing_latex
