#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/argument_error.h"
#include "diagnostics/catalogue.h"
#include "diagnostics/eval_input_error.h"
#include "diagnostics/frontend_internal_error.h"
#include "diagnostics/generation_hint_error.h"
#include "diagnostics/syntax_error.h"
#include "each_variant.h"

namespace bq::diag {
namespace {

using testing::for_each_variant;

// Every variant has an entry of its own category, the codes follow the declared order, and the
// message fills every placeholder of the entry's template.
template <class Error, class Code, class Message>
void expect_mapped(const char* category, std::uint32_t base, Code code_of, Message message_of) {
  std::uint32_t expected = base;
  for_each_variant<Error>([&](const Error& error) {
    DiagnosticCode code = code_of(error);
    EXPECT_EQ(code.number, expected) << category;
    EXPECT_EQ(code.severity, Severity::Error);
    const ErrorCatalogueEntry* entry = find_entry_by_code(code.prefix, code.number);
    ASSERT_NE(entry, nullptr) << category << " " << expected;
    EXPECT_STREQ(entry->category, category);
    EXPECT_NO_THROW(message_of(error)) << entry->variant;
    ++expected;
  });
}

TEST(FrontendErrors, EveryVariantIsCatalogued) {
  expect_mapped<SyntaxErrorMessage>("SyntaxErrorMessage", 0, syntax_error_code,
                                    syntax_error_message);
  expect_mapped<ArgumentErrorMessage>("ArgumentErrorMessage", 600, argument_error_code,
                                      argument_error_message);
  expect_mapped<EvalInputErrorMessage>("EvalInputErrorMessage", 600, eval_input_error_code,
                                       eval_input_error_message);
  expect_mapped<GenerationHintErrorMessage>("GenerationHintErrorMessage", 100,
                                            generation_hint_error_code,
                                            generation_hint_error_message);
}

TEST(FrontendErrors, ExceptionClassesByVariant) {
  using K = PyExceptionKind;
  std::vector<K> syntax, eval, hint;
  for_each_variant<SyntaxErrorMessage>([&](const auto& e) { syntax.push_back(syntax_error_kind(e)); });
  for_each_variant<EvalInputErrorMessage>([&](const auto& e) { eval.push_back(eval_input_error_kind(e)); });
  for_each_variant<GenerationHintErrorMessage>(
      [&](const auto& e) { hint.push_back(generation_hint_error_kind(e)); });
  const K S = K::SyntaxError, V = K::ValueError, T = K::BuiltinTypeError;
  EXPECT_EQ(syntax, (std::vector<K>{S, S, S, S, S, V, V, T, V, T, V, K::StopIteration, T, T}));
  EXPECT_EQ(eval, (std::vector<K>{T, T, T, V, T, T}));
  EXPECT_EQ(hint, (std::vector<K>{V, V, T, V, T, T, V, T}));
  EXPECT_EQ(argument_error_kind({ArgumentErrorMessage::RangeArgumentCount{}}), T);
  EXPECT_EQ(frontend_internal_error_kind({"x"}), K::RuntimeError);
}

TEST(FrontendErrors, Messages) {
  using SE = SyntaxErrorMessage;
  using AE = ArgumentErrorMessage;
  using GH = GenerationHintErrorMessage;
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {syntax_error_message({SE::DecoratedFunctionParameterKindMismatch{"x", "DecisionVar", "Placeholder"}}),
       "The parameter `x` is annotated as `Placeholder`, but the problem defines `x` as a "
       "`DecisionVar`.\n\nPossible fix: change the annotation to `DecisionVar`, or rename the "
       "parameter to refer to a `Placeholder`."},
      {argument_error_message({AE::UnexpectedExtraArguments{"sum"}}),
       "Unexpected extra positional arguments to `brevanquist.sum`.\n\nPossible fix: call it in "
       "one of the following forms:\n  - `sum(expr)`\n  - `sum(expr, axis=...)`\n  - "
       "`sum(index_set, callable)`"},
      {generation_hint_error_message({GH::RangeStepNotOne{-2, "size"}}),
       "A Python `range` used as a size range hint must have step 1, but this one has step "
       "`-2`.\n\nPossible fix: rewrite it as `range(start, stop)`."},
      {generation_hint_error_message({GH::InvalidInstanceDataHint{"int"}}),
       "Unsupported value of type `int` for a data generation hint.\n\nPossible fix: pass a dict "
       "with optional `size`, `value`, and `keys` entries, such as `{\"value\": (0.0, 1.0)}`."},
      {argument_error_message({AE::InvalidDictKeyValue{"float"}}),
       "A dictionary key must be an integer or a string, but got `float`"},
      {argument_error_message({AE::InvalidTupleOfExpressions{"object", 2}}),
       "Expected a tuple of expressions, but the element at position `2` (counting from 0) has "
       "type `object`, which cannot be interpreted as an expression.\n\nPossible fix: make every "
       "element of the tuple a number, a placeholder, a decision variable, or an expression."},
      {frontend_internal_error_message({"abc"}), "Internal error: abc."},
      {syntax_error_message({SE::AsyncComprehension{}}),
       "Async comprehensions are not allowed in the decorator API.\n\nPossible fix: remove the "
       "`async` keyword."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);

  // Lists in the possible fixes end with their last item, without a line break.
  for (std::string text : {argument_error_message({AE::InvalidPlaceholderDtype{"1", "int"}}),
                           generation_hint_error_message({GH::InvalidSizeRange{"str"}}),
                           generation_hint_error_message({GH::InvalidValueRange{"str"}})}) {
    EXPECT_NE(text.back(), '\n');
  }
  EXPECT_TRUE(argument_error_message({AE::InvalidPlaceholderDtype{"1", "int"}})
                  .ends_with("  - an expression for a natural number"));
}

TEST(FrontendErrors, ErrorAtSpanReplacesTheSpan) {
  LocatedSyntaxError error{ast::SrcSpan::real("a.py", {1, 0}, {1, 3}),
                           {SyntaxErrorMessage::AsyncComprehension{}}};
  LocatedSyntaxError moved = error_at_span(error, ast::SrcSpan::none());
  EXPECT_TRUE(moved.span.is_none());
  moved = error_at_span(moved, ast::SrcSpan::real("b.py", {4, 2}, {4, 9}));
  EXPECT_EQ(moved.span.get().filename, "b.py");
  EXPECT_EQ(syntax_error_code(moved.error).number, 3u);
}

}  // namespace
}  // namespace bq::diag
