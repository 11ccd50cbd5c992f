// Checking against expected types and the conversion of declared types, through the entry
// points: the structural rules, the inference fallback, and their messages and frames.
#include <gtest/gtest.h>

#include "latex_trees.h"
#include "typed_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

// Gives one string for either outcome: "typed as" and the type on success, the error's message on
// failure. Frames are left out, so tests that care for them call check_type themselves and read
// frames_of.
std::string checked(TypingEnv& env, const LRef& expr, Type expected) {
  return message_of(check_type(env, expr, t(std::move(expected))));
}

// Literals, tuples, lambdas and signatures meet expected types that fit and types that do not. On
// success the text shows the type the expression was given by the check: `1` against float is
// "typed as float", and the empty list takes the whole array type it is checked against.
TEST(CheckTypeTest, ExpectedTypeIsRecordedOrRejectedWithItsText) {
  // The two labels are what an empty literal lacks: `{}` against a total dict over them has 0
  // entries where 2 are needed, and the message gives both counts.
  const Type ab = literal({"a", "b"});
  const struct {
    const char* what;
    LRef expr;
    Type expected;
    // The whole text is compared, so a change to how a type or an expression is displayed shows up
    // here as well as a change to the rules.
    const char* result;
  } cases[] = {
      {"1 against float", lit(1), real(), "typed as float"},
      {"2.5 against natural", flt(2.5), natural(),
       "Could not match actual type `float` with expected `natural` on an expression `2.5`"},
      {"[] against Array[:; float]", list({}), tensor({any_dim()}, real()),
       "typed as Array[:; float]"},
      {"{} against PartialDict", dict({}), partial_dict(natural(), real()),
       "typed as PartialDict[natural; float]"},
      {"{} against a two-label total dict", dict({}), total_dict(ab, real()),
       "Could not match actual type `dictionary literal with 0 entries` with expected `TotalDict "
       "with 2 entries for all keys`"},
      {"{1: 1.0} against a total dict keyed by natural", dict({{lit(1), flt(1)}}),
       total_dict(natural(), real()),
       "Could not match actual type `TotalDict with natural key type` with expected `TotalDict "
       "with RangeNat or Literal key type`"},
      {"{\"a\": 1} against a float", dict({{str("a"), lit(1)}}), real(),
       "Could not match actual type `a dictionary literal` with expected `float` on an "
       "expression `{\"a\": 1}`"},
      {"[1] against Array[; float]", list({lit(1)}), tensor({}, real()),
       "Could not match actual type `a tensor literal` with expected `0-dimensional tensor` on "
       "an expression `[1]`"},
      {"[1] against float", list({lit(1)}), real(),
       "Could not match actual type `a list literal` with expected `float` on an expression `[1]`"},
      {"[1, 2] against Array[3; float]", list({lit(1), lit(2)}),
       tensor({dim(range_nat(int_lit(3)))}, real()),
       "The tensor literal must have 3 element(s) along its first dimension, but has 2"},
      {"[[1], [2]] against Array[2, 1; float]", list({list({lit(1)}), list({lit(2)})}),
       tensor({dim(range_nat(int_lit(2))), dim(range_nat(int_lit(1)))}, real()),
       "typed as Array[2, 1; float]"},
      {"(1, 2) against a 3-tuple", tuple({lit(1), lit(2)}),
       tuple_type(std::vector<Type>{real(), real(), real()}),
       "Could not match actual type `a tuple with 2 components` with expected `Tuple[float, "
       "float, float]` on an expression `(1, 2)`"},
      {"(1, 2) against float", tuple({lit(1), lit(2)}), real(),
       "Could not match actual type `a tuple` with expected `float` on an expression `(1, 2)`"},
      {"lambda against float", lam(pvar(0, "x"), bvar(0)), real(),
       "Could not match actual type `a lambda function` with expected `float` on an expression "
       "`lambda x: x`"},
      {"lambda x: x against natural -> float", lam(pvar(0, "x"), bvar(0)), arrow(natural(), real()),
       "typed as natural -> float"},
      {"lambda x: natural: x against float -> float", lam(pvar(0, "x"), bvar(0), lt(lnatural())),
       arrow(real(), real()), "Could not match actual type `float` with expected `natural`"},
      {"2 : natural against binary", sig(lit(2), lt(lnatural())), binary(),
       "Could not match actual type `natural` with expected `binary` on an expression `2 as "
       "natural`"},
      {"1 : natural against float", sig(lit(1), lt(lnatural())), real(), "typed as float"},
  };
  // Each row gets an env of its own, so nothing one check leaves in it can reach the next row;
  // `what` tells which row failed.
  for (const auto& c : cases) {
    TypingEnv env;
    EXPECT_EQ(checked(env, c.expr, c.expected), c.result) << c.what;
  }
}

// The declared type, natural, fits the wider int, and the result is then typed as int; binary is
// narrower and refused. The last part reads a name that was not declared.
TEST(CheckTypeTest, NamesAreCheckedAgainstTheirDeclaredTypes) {
  TypingEnv env;
  env.declare(sym("n"), natural());
  EXPECT_EQ(checked(env, var("n"), integer()), "typed as int");
  EXPECT_EQ(checked(env, var("n"), binary()),
            "Could not match actual type `natural` with expected `binary` on an expression `n`");
  // `m` is given a span so that the error has a real place to report.
  const auto unbound = check_type(env, var("m", line(4)), t(real()));
  // Asserted, not expected: the lines below dereference the failure and would read through null if
  // the check had succeeded.
  ASSERT_NE(failure_of(unbound), nullptr);
  // std::get also pins the kind of error, since it throws if the failure is not an unbound
  // variable.
  EXPECT_TRUE(
      std::get<diagnostics::TypeErrorMessage::UnboundVariable>(failure_of(unbound)->error->value)
          .loc.is_real());
}

// The list's element, a range up to 1.5, is checked against a stream of floats, and the failure
// comes from inferring it. Frames run from the innermost outwards: two equal inferring frames,
// then the checking ones around them.
TEST(CheckTypeTest, FailedFallbackInferenceAddsTwoInferFrames) {
  TypingEnv env;
  const auto result =
      check_type(env, list({range_to(flt(1.5))}), t(tensor({any_dim()}, stream(real()))));
  ASSERT_NE(failure_of(result), nullptr);
  const auto frames = frames_of(*failure_of(result));
  // The count is asserted before the frames are indexed.
  ASSERT_EQ(frames.size(), 4u);
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the text open.
  EXPECT_EQ(frames[0].rfind("inferring the type of expression `", 0), 0u);
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[2].rfind("checking if expression", 0), 0u);
}

// Each list level takes one dimension off the expected type: Array[1, 1; natural] for the outer
// list, Array[1; natural] for the inner one, natural for `1.5`. That makes three checking frames,
// innermost first, with no inferring frame among them.
TEST(CheckTypeTest, FramesOfNestedChecksAndTheFallback) {
  TypingEnv env;
  // [[1.5]] against Array[1, 1; natural]: the inner literal fails in the fallback.
  const auto result =
      check_type(env, list({list({flt(1.5)})}),
                 t(tensor({dim(range_nat(int_lit(1))), dim(range_nat(int_lit(1)))}, natural())));
  ASSERT_NE(failure_of(result), nullptr);
  EXPECT_EQ(frames_of(*failure_of(result)),
            (std::vector<std::string>{
                "checking if expression `1.5` has type `natural`",
                "checking if expression `[1.5]` has type `Array[1; natural]`",
                "checking if expression `[[1.5]]` has type `Array[1, 1; natural]`"}));
}

// The check goes through the element type of the set, int here, and that is the type a success
// shows: `i`, a natural, comes back as int and not as ElementOf. A failure keeps both steps, the
// inner frame against int and the outer against the ElementOf type.
TEST(CheckTypeTest, ElementOfTargetsCheckAgainstTheSetElement) {
  TypingEnv env;
  env.declare(sym("i"), static_natural());
  const Type target = element_of(as_stream(fv("S", stream(integer()))));
  EXPECT_EQ(checked(env, var("i"), target), "typed as int");
  const auto result = check_type(env, flt(0.5), t(target));
  ASSERT_NE(failure_of(result), nullptr);
  const auto frames = frames_of(*failure_of(result));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], "checking if expression `0.5` has type `int`");
  EXPECT_EQ(frames[1], "checking if expression `0.5` has type `ElementOf[stream(S)]`");
}

// The keys of a dict type as a stream of its key type, so a stream of labels fits and a stream of
// floats does not. The message names the two whole streams, not the label and the float inside
// them.
TEST(CheckTypeTest, DictionaryViews) {
  TypingEnv env;
  env.declare(sym("D"), total_dict(label("L"), real()));
  const LRef keys = e(ast::build::dict_op(ast::located(ast::DictOpKind::Keys), var("D")));
  EXPECT_EQ(checked(env, keys, stream(label("L"))), "typed as Stream[CategoryLabel(\"L\")]");
  EXPECT_EQ(
      checked(env, keys, stream(real())),
      "Could not match actual type `Stream[CategoryLabel(\"L\")]` with expected `Stream[float]` "
      "on an expression `D.keys()`");
}

// The frame must name int as the expected type and carry a real location, which is why the literal
// is built with a span.
TEST(CheckTypeTest, StaticIntChecksWithoutSpan) {
  TypingEnv env;
  const auto result = check_static_int(env, flt(1.5, line(2)));
  ASSERT_NE(failure_of(result), nullptr);
  // The call stack is read directly because frames_of gives text alone, while the location is
  // needed too.
  const auto& last = failure_of(result)->call_stack.items.back();
  EXPECT_EQ(diagnostics::typing_frame_text(last), "checking if expression `1.5` has type `int`");
  EXPECT_TRUE(diagnostics::typing_frame_location(last).is_real());
}

// A declared type may hold expressions: a dimension's bound or the set of an ElementOf. These are
// typed against the env: `N` serves as a bound, `S` as a set, while the array `x` is refused as it
// is no stream, and 1.5 as it is no natural.
TEST(ConvertTypeTest, EmbeddedExpressionsAreTyped) {
  TypingEnv env;
  env.declare(sym("N"), static_natural());
  env.declare(sym("x"), tensor({any_dim()}, real()));
  env.declare(sym("S"), stream(natural()));
  const struct {
    const char* what;
    LTypeRef declared;
    const char* result;
  } cases[] = {
      {"Array[N; float]", lt(ltensor({lrange(var("N"))}, lfloat())), "Array[N; float]"},
      {"(float, natural)", lt(ltuple({lfloat(), lnatural()})), "Tuple[float, natural]"},
      {"ElementOf[S]", lt(lelement_of(var("S"))), "ElementOf[S]"},
      {"ElementOf[x]", lt(lelement_of(var("x"))),
       "Could not match actual type `Array[:; float]` with expected `Stream[Never]` on an "
       "expression `x`"},
      {"RangeNat[1.5]", lt(lrange(flt(1.5))),
       "Could not match actual type `float` with expected `natural` on an expression `1.5`"},
  };
  // The rows share one env, declared above, since they only read its names.
  for (const auto& c : cases) {
    const auto result = convert_type(env, c.declared);
    // The failure is looked for first, as std::get for the type would throw on a failed result.
    const std::string text = failure_of(result)
                                 ? diagnostics::type_error_message(*failure_of(result)->error)
                                 : ast::display_type(std::get<TypeRef>(result)->inner);
    EXPECT_EQ(text, c.result) << c.what;
  }
}

// The bound 1.5 sits three types deep: in RangeNat, in TotalDict, in the tuple. One checking frame
// for the bound and one lifting frame for each of those levels make 4.
TEST(ConvertTypeTest, EachEnclosingLevelAddsItsFrame) {
  TypingEnv env;
  // (float, TotalDict[natural; RangeNat[1.5]]): the bound fails inside check_type.
  const auto result =
      convert_type(env, lt(ltuple({lfloat(), ltotal_dict(lnatural(), lrange(flt(1.5)))})));
  ASSERT_NE(failure_of(result), nullptr);
  const auto frames = frames_of(*failure_of(result));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], "checking if expression `1.5` has type `natural`");
  // Frames 1 to 3 are the enclosing types; their prefix alone is compared, and the frame's text is
  // printed on a mismatch.
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(frames[i].rfind("lifting type `", 0), 0u) << frames[i];
  // A type left undeclared is no error: nullopt converts without a failure.
  EXPECT_FALSE(failure_of(convert_optional_type(std::nullopt, env)));
}

}  // namespace
}  // namespace bq::typing
