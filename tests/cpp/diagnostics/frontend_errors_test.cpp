/*
 * Checks the message, the Python exception class and the span handling of errors about syntax,
 * arguments, evaluation input and generation hints. Two tests visit the variants of a category one
 * by one, so a variant added later is checked without a new call. The others compare chosen error
 * values with literal results, which must be edited together with the wording they quote.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/records/argument_error.h"
#include "diagnostics/records/eval_input_error.h"
#include "diagnostics/records/frontend_internal_error.h"
#include "diagnostics/records/generation_hint_error.h"
#include "diagnostics/records/syntax_error.h"
#include "each_variant.h"

namespace bq::diagnostics {
namespace {

using testing::for_each_variant;
using testing::variant_name;

// Every variant's message fills every placeholder of its row's template (the rows themselves
// are checked in error_identity_test).
TEST(FrontendErrors, EveryVariantHasAMessage) {
  // The outer lambda takes a message function and returns a visitor for for_each_variant. The
  // visitor is generic because each category has its own error type, and it copies message_of
  // since that parameter is gone once the outer call returns.
  auto expect_message = [](auto message_of) {
    // The text itself is dropped here. What counts is that building it does not throw for a
    // variant with default contents.
    return [=](const auto& error) { EXPECT_NO_THROW(message_of(error)) << variant_name(error); };
  };
  for_each_variant<SyntaxErrorMessage>(expect_message(syntax_error_message));
  for_each_variant<ArgumentErrorMessage>(expect_message(argument_error_message));
  for_each_variant<EvalInputErrorMessage>(expect_message(eval_input_error_message));
  for_each_variant<GenerationHintErrorMessage>(expect_message(generation_hint_error_message));
}

// The class of every variant, by name; a variant missing from its table fails.
TEST(FrontendErrors, ExceptionClassesByVariant) {
  using K = PyExceptionKind;
  const K S = K::SyntaxError, V = K::ValueError, T = K::BuiltinTypeError;
  // The keys are the strings variant_name returns, so renaming a variant means renaming its key
  // here too.
  const std::map<std::string, K> syntax = {
      {"ComprehensionOutsideDecoratorApi", S},
      {"InvalidComprehensionLoopTarget", S},
      {"MultipleForClauses", S},
      {"AsyncComprehension", S},
      {"IfClauseNotSupported", S},
      {"InvalidDecoratedFunction", V},
      {"CannotParseDecoratedFunction", V},
      {"DecoratedFunctionMissingProblemArgument", T},
      {"DecoratedObjectNotFunction", V},
      {"DecoratorArgumentNotCallable", T},
      {"DesugaredFunctionCalled", V},
      {"CategoryLabelNotIterable", K::StopIteration},
      {"DecoratedFunctionUnknownVariable", T},
      {"DecoratedFunctionParameterKindMismatch", T},
  };
  const std::map<std::string, K> eval = {
      {"FixedVariableValueNotNumeric", T}, {"FixedVariableInvalidKey", T},
      {"FixedVariableInvalidValue", T},    {"UnknownConstraintHintName", V},
      {"InvalidConstraintHintName", T},    {"InvalidConstraintDetectionConfig", T},
  };
  const std::map<std::string, K> hint = {
      {"InvalidInstanceDataHint", V}, {"RangeStepNotOne", V},       {"InvalidSizeRange", T},
      {"InvalidSizeRangeBounds", V},  {"InvalidValueRangeDict", T}, {"InvalidValueRange", T},
      {"InvalidValueRangeBounds", V}, {"InvalidSizeRangeDict", T},
  };
  // The visitor refers to the table instead of copying it, so the table must outlive the visit, as
  // the named maps above do. A temporary map passed here would leave a dangling reference. kind_of
  // is copied because it is a parameter of the outer lambda.
  auto expect_classes = [](const std::map<std::string, K>& table, auto kind_of) {
    return [&table, kind_of](const auto& error) {
      const auto it = table.find(variant_name(error));
      // ASSERT_NE leaves the visitor for this one variant, before the end iterator would be
      // dereferenced below. The remaining variants are still visited.
      ASSERT_NE(it, table.end()) << variant_name(error);
      EXPECT_EQ(kind_of(error), it->second) << it->first;
    };
  };
  for_each_variant<SyntaxErrorMessage>(expect_classes(syntax, syntax_error_kind));
  for_each_variant<EvalInputErrorMessage>(expect_classes(eval, eval_input_error_kind));
  for_each_variant<GenerationHintErrorMessage>(expect_classes(hint, generation_hint_error_kind));
  // The variants of this category share one class, so no table is needed and a new variant is
  // expected to have that class as well.
  for_each_variant<ArgumentErrorMessage>([&](const ArgumentErrorMessage& e) {
    EXPECT_EQ(argument_error_kind(e), T) << variant_name(e);
  });
  // This error is a single record without variants, so one call with a filled record covers it.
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
  // The outer braces turn an alternative into its category type. The values are chosen to show in
  // the text: a step of -2 keeps its sign, and the tuple position 2 is printed as given, counted
  // from 0.
  const Case cases[] = {
      {syntax_error_message(
           {SE::DecoratedFunctionParameterKindMismatch{"x", "DecisionVar", "Placeholder"}}),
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
    // back() needs a non-empty text, which holds for these messages. A list printed with a line
    // break after each item, the last included, would fail here.
    EXPECT_NE(text.back(), '\n');
  }
  // The check above would also pass if the last item were lost, so one list is held to its exact
  // ending.
  EXPECT_TRUE(argument_error_message({AE::InvalidPlaceholderDtype{"1", "int"}})
                  .ends_with("  - an expression for a natural number"));
}

TEST(FrontendErrors, ErrorAtSpanReplacesTheSpan) {
  LocatedSyntaxError error{ast::SrcSpan::real("a.py", {1, 0}, {1, 3}),
                           {SyntaxErrorMessage::AsyncComprehension{}}};
  // The result is a separate value, and the span none() is a valid replacement that takes the
  // location away.
  LocatedSyntaxError moved = error_at_span(error, ast::SrcSpan::none());
  EXPECT_TRUE(moved.span.is_none());
  // An error that has lost its span can be given a real one again.
  moved = error_at_span(moved, ast::SrcSpan::real("b.py", {4, 2}, {4, 9}));
  EXPECT_EQ(moved.span.get().filename, "b.py");
  // The error inside is untouched by both replacements: it still has the number of the async
  // comprehension variant it was built with.
  EXPECT_EQ(syntax_error_code(moved.error).number, 3u);
}

}  // namespace
}  // namespace bq::diagnostics
