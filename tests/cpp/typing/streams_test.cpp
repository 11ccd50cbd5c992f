// Inference of mapping, filtering, flat-mapping and rolling, with the instance searches
// behind them.
#include <gtest/gtest.h>

#include "latex_trees.h"
#include "typed_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/instance_search.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

// A predicate body that is bool whatever the parameter is. Filter rows using it can fail only over
// the collection, never over the predicate's result.
LRef truth() {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Bool{ast::located(true), {}};
  return e(L::Literal{ast::located(std::move(value)), {}});
}
LRef map_(LRef f, LRef a) { return e(ast::build::map(std::move(f), std::move(a))); }
LRef filter_(LRef p, LRef a) { return e(ast::build::filter(std::move(p), std::move(a))); }
LRef flat_map_(LRef f, LRef a) { return e(ast::build::flat_map(std::move(f), std::move(a))); }
// An empty axis is passed on as it is. The row that rolls a float uses it, so the error there is
// about the array and not about an axis.
LRef roll_(LRef a, LRef offset, std::optional<std::uint64_t> axis) {
  return e(ast::build::roll(std::move(a), std::move(offset), axis));
}
// Returning the parameter makes the element type visible in the result: mapping this over a range
// gives Stream[natural], so the lambda was given naturals. Used as a filter predicate it fails,
// because the natural it returns is not a bool.
LRef identity() { return lam(pvar(0, "x"), bvar(0)); }

TEST(StreamKindsTest, TypesAndMessages) {
  TypingEnv env;
  // Two dimensions, so 0 and 1 are the axes that exist: rolling along 1 keeps Array[N, M; float],
  // and rolling along 2 is the out-of-range case.
  env.declare(sym("A"), tensor({dim(range_of("N")), dim(range_of("M"))}, real()));
  // The plain float is the refused operand for mapping, filtering, streaming, rows, enumeration,
  // rolling and array lengths. The message differs with the operation, which is what those rows
  // compare.
  env.declare(sym("r"), real());
  // Keys and values have different types, so the results show which side an operation reads: keys
  // give the literal "a", unique gives the floats, and items give pairs of both. Mapping replaces
  // the values and keeps the keys.
  env.declare(sym("D"), total_dict(literal({"a"}), real()));
  // The expressions are untyped input, and `result` is the whole text of message_of, either "typed
  // as" with the type or the error. In the generated matrix the lambda returns its second index,
  // which runs below the second length 3, so the element type is 3 and the result is Array[2, 3;
  // 3]. A generated dictionary keeps its source in the key type: 3 for a natural,
  // ElementOf[stream(range(3))] for a range.
  const struct {
    const char* what;
    LRef expr;
    const char* result;
  } cases[] = {
      {"map over a range", map_(identity(), range_to(lit(3))), "typed as Stream[natural]"},
      {"map over a natural", map_(lam(pvar(0, "x"), flt(1)), lit(4)), "typed as Stream[float]"},
      {"map over a tensor", map_(lam(pvar(0, "x"), lit(2)), var("A")),
       "typed as Array[N, M; natural]"},
      {"map over a total dict", map_(identity(), var("D")),
       "typed as TotalDict[Literal[\"a\"]; float]"},
      {"map over a float", map_(identity(), var("r")),
       "`element-wise mapping` is not supported for type `float`"},
      {"filter of a range", filter_(lam(pvar(0, "x"), truth()), range_to(lit(3))),
       "typed as Stream[natural]"},
      {"filter with a numeric predicate", filter_(identity(), range_to(lit(3))),
       "Could not match actual type `natural` with expected `bool` on an expression `x_*"},
      {"filter of a float", filter_(lam(pvar(0, "x"), truth()), var("r")),
       "`iteration as a set` is not supported for type `float`"},
      {"flat map", flat_map_(lam(pvar(0, "x"), range_to(bvar(0))), range_to(lit(3))),
       "typed as Stream[natural]"},
      {"roll along axis 1", roll_(var("A"), lit(1), 1), "typed as Array[N, M; float]"},
      {"roll along axis 2", roll_(var("A"), lit(1), 2),
       "Invalid axis 2: the array has only 2 dimension(s)"},
      {"roll of a float", roll_(var("r"), lit(1), std::nullopt),
       "Could not match actual type `float` with expected `tensor` on an expression `r`"},
      {"stream of a tensor", e(ast::build::to_stream(var("A"))), "typed as Stream[float]"},
      {"unique of a dict", e(ast::build::unique(var("D"))), "typed as Stream[float]"},
      {"stream of a float", e(ast::build::to_stream(var("r"))),
       "`iteration as a set` is not supported for type `float`"},
      {"keys of a dict", e(ast::build::dict_op(ast::located(ast::DictOpKind::Keys), var("D"))),
       "typed as Stream[Literal[\"a\"]]"},
      {"items of a dict", e(ast::build::dict_op(ast::located(ast::DictOpKind::Items), var("D"))),
       "typed as Stream[Tuple[Literal[\"a\"], float]]"},
      {"values of a tensor",
       e(ast::build::dict_op(ast::located(ast::DictOpKind::Values), var("A"))),
       "Expected a dict type for `A`, but got `Array[N, M; float]`"},
      {"generated array", e(ast::build::gen_array(lam(pvar(0, "i"), flt(1)), {lit(3)})),
       "typed as Array[3; float]"},
      {"generated matrix",
       e(ast::build::gen_array(lam(ptuple({pvar(0, "i"), pvar(1, "j")}), bvar(0, 1)),
                               {lit(2), lit(3)})),
       "typed as Array[2, 3; 3]"},
      {"generated array of float length", e(ast::build::gen_array(identity(), {var("r")})),
       "Could not match actual type `float` with expected `natural` on an expression `r`"},
      {"generated dict over a range",
       e(ast::build::gen_dict(range_to(lit(3)), lam(pvar(0, "k"), flt(1)))),
       "typed as TotalDict[ElementOf[stream(range(3))]; float]"},
      {"generated dict over a natural", e(ast::build::gen_dict(lit(3), lam(pvar(0, "k"), flt(1)))),
       "typed as TotalDict[3; float]"},
      {"generated dict over floats", e(ast::build::gen_dict(var("A"), lam(pvar(0, "k"), flt(1)))),
       "Could not match actual type `stream containing float` with expected `category label, "
       "natural number or tuple of integers` on an expression `A`"},
      {"rows of a matrix", e(ast::build::rows(var("A"))), "typed as Array[N; Array[M; float]]"},
      {"indices of a matrix", e(ast::build::indices(var("A"))), "typed as Stream[Tuple[N, M]]"},
      {"enumerate of a range", e(ast::build::enumerate(range_to(lit(3)))),
       "typed as Stream[Tuple[natural, natural]]"},
      {"ndenumerate of a matrix", e(ast::build::nd_enumerate(var("A"))),
       "typed as Array[N, M; Tuple[Tuple[N, M], float]]"},
      {"rows of a float", e(ast::build::rows(var("r"))),
       "`rows` is not supported for type `float`"},
      {"enumerate of a float", e(ast::build::enumerate(var("r"))),
       "`enumerate` is not supported for type `float`"},
      {"map applied", app(map_(identity(), lit(3)), lit(1)),
       "Expected a function, but got a set or tensor expression applied to argument(s) of type "
       "`binary`.\n\nPossible fix: pass a function (e.g. a lambda), or remove the extra "
       "argument(s)."},
  };
  // All rows are typed in the same environment, the failing ones among them, so an error must not
  // leave anything behind that changes a later row.
  for (const auto& c : cases) {
    // A trailing "*" stands for the random suffix of a parameter's fresh name.
    const std::string expected = c.result;
    const std::string message = message_of(infer_type(env, c.expr));
    // Reading the last character needs a non-empty expected text, so no row may leave its result
    // empty.
    if (expected.back() == '*') {
      // Both texts are cut to the length before the star, so a pattern ending in "x_*" is compared
      // up to and including "x_". A message shorter than that is taken whole by substr and still
      // fails the comparison.
      EXPECT_EQ(message.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1))
          << c.what;
    } else {
      EXPECT_EQ(message, expected) << c.what;
    }
  }
}

TEST(StreamKindsTest, IterationSearchFrames) {
  TypingEnv env;
  // The search is called directly here and reports failure by throwing a TypingFailure, while
  // infer_type returns a result that holds the error.
  try {
    // The natural component can be iterated and the float cannot, so the search has to look at
    // each component and not only at the tuple.
    resolve_iteration_as_set(env, tuple_type(std::vector<Type>{natural(), real()}), {});
    // Reached only if nothing was thrown; without it a search that wrongly succeeded would pass
    // unnoticed.
    FAIL() << "a float component is not iterable";
  } catch (TypingFailure& failure) {
    EXPECT_EQ(diagnostics::type_error_message(*failure.error.error),
              "`iteration as a set` is not supported for type `float`");
    // The message names only float, not the tuple it was found in. The two frames on the call
    // stack have to supply that context.
    EXPECT_EQ(failure.error.call_stack.items.size(), 2u);
  }
  // The same tuple with its float replaced by a natural succeeds, which shows that the component
  // was the cause. The result is one stream of pairs, not a pair of streams.
  const IterationResult pairs =
      resolve_iteration_as_set(env, tuple_type(std::vector<Type>{natural(), natural()}), {});
  EXPECT_EQ(text(pairs.stream), "Stream[Tuple[natural, natural]]");
  // Iterating a total dictionary as a set goes over its values: with label keys and float values
  // the stream is of floats.
  EXPECT_EQ(text(resolve_iteration_as_set(env, total_dict(label("L"), real()), {}).stream),
            "Stream[float]");
}

}  // namespace
}  // namespace bq::typing

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

// The operation is located without a span, since the rows compare only the text of the messages.
LRef shape_op(ast::ShapeOp op, LRef arg) {
  return e(ast::build::overloaded_shape_op(ast::located(op), std::move(arg)));
}
// Axes count from 0: for the two-dimensional `A`, 1 is the last valid one and 2 gives the
// out-of-range message.
ast::ShapeOp len_at(std::uint64_t k) { return ast::ShapeOp::len_at(ast::located(k)); }

TEST(ShapeQueriesTest, TypesAndMessages) {
  TypingEnv env;
  env.declare(sym("A"), tensor({dim(range_of("N")), dim(range_of("M"))}, real()));
  // The second dimension is left open, so there is no single inner length. That is why len_at(0)
  // gives a natural while len_at(1) and shape() are refused, each with its own suggested fix.
  env.declare(sym("J"), jagged({dim(range_of("N")), any_dim()}, real()));
  env.declare(sym("r"), real());
  // `A` and `J` are asked the same questions, so the rows show where a jagged array departs from a
  // regular one. shape() of `A` gives one natural per dimension, hence a pair, and the float has
  // no dimensions to ask about.
  const struct {
    const char* what;
    LRef expr;
    const char* result;
  } cases[] = {
      {"A.shape()", shape_op(ast::ShapeOp::shape(), var("A")), "typed as Tuple[natural, natural]"},
      {"A.len_at(1)", shape_op(len_at(1), var("A")), "typed as natural"},
      {"A.len_at(2)", shape_op(len_at(2), var("A")),
       "`len_at(2)` is out of range: the array with shape N, M has no axis 2"},
      {"J.len_at(0)", shape_op(len_at(0), var("J")), "typed as natural"},
      {"J.len_at(1)", shape_op(len_at(1), var("J")),
       "`len_at(1)` is not allowed on a jagged array; only `len_at(0)` is supported.\n\nPossible "
       "fix: to get inner lengths, subscript the array first."},
      {"J.shape()", shape_op(ast::ShapeOp::shape(), var("J")),
       "Cannot call `.shape()` on jagged arrays.\n\nPossible fix: use `.len_at(0)` to get the "
       "length of the first dimension."},
      {"r.shape()", shape_op(ast::ShapeOp::shape(), var("r")),
       "`tensor dimension` is not supported for type `float`"},
  };
  // The texts are compared whole, including the blank line and the suggested fix, so rewording a
  // message means changing its row here.
  for (const auto& c : cases) EXPECT_EQ(message_of(infer_type(env, c.expr)), c.result) << c.what;
}

}  // namespace
}  // namespace bq::typing
