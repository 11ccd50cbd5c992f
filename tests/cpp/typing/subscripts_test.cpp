// Subscripts through inference: arrays indexed by naturals, slices and streams, tuples by
// literal positions, dictionaries by keys; their evidence, the messages, frames and spans of
// subscripts that do not apply, and subscripts nested far deeper than the ordinary stack.
#include <gtest/gtest.h>

#include <chrono>

#include "ast/dictionary.h"
#include "deep_levels.h"
#include "inference_cases.h"
#include "operand_env.h"
#include "diagnostics/records/type_error.h"
#include "support/debug_writer.h"
#include "typing/evidence/subscript_dict.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::ScalarKind;
using ast::Stage;
using Message = diagnostics::TypeErrorMessage;

// Takes the items by value so that each can be moved into a cell of its own. Their order is the
// tuple's positions, which the literal subscripts rely on: `t[1]` reads the second item.
Type tuple_of(std::vector<Type> items) {
  std::vector<TypeRef> refs;
  for (Type& item : items) refs.push_back(u(std::move(item)));
  return Type::Tuple{std::move(refs)};
}

// Puts `span` on the subscript node as a whole, while the body and the indices keep the spans they
// came with. The location tests need that difference to tell an error placed at the subscript from
// one placed at an index. An empty `indices` builds `x[]`, which is a case of its own.
LRef sub(LRef body, std::vector<LRef> indices, ast::SrcSpan span = line(1)) {
  return e(
      ast::build::subscript(std::move(body),
                            ast::located(ast::SubscriptItems<ast::LatexPhase>(std::move(indices)))),
      std::move(span));
}
// Leaves out whichever bound is not given, and the third part of the spec in every case. With no
// bound at all this is the bare `:`, whose evidence is `TakeAll`; with a bound it is a real slice,
// whose evidence is `TakeImage(Slice(...))`.
LRef slice_expr(std::optional<LRef> start = std::nullopt, std::optional<LRef> stop = std::nullopt) {
  return e(ast::build::slice(ast::located(ast::SliceSpec<LP>{start, stop, std::nullopt})));
}

// The spans of the axes of `x`, and of the indices named in the failure tests.
const ast::SrcSpan kFirstAxis = line(5);
const ast::SrcSpan kSecondAxis = line(6);
const ast::SrcSpan kFloatAxis = line(7);

// Builds a new environment on each call. The order of declarations matters: a bound or a set is
// read back by inferring a variable, so it has to be declared before the types that mention it.
TypingEnv subscript_env() {
  TypingEnv env;
  const Type real = scalar(Stage::Static, ScalarKind::Float);
  const Type integer = scalar(Stage::Static, ScalarKind::Integer);
  // Declared first because `below` infers `N` and `M` as variables. An unbound name would give a
  // failure there, and the `std::get` for the expression would throw.
  declare_naturals(env, {"N", "M", "i", "j", "k", "n"});
  env.declare(name("f"), real);
  env.declare(name("xi"), scalar(Stage::Dynamic, ScalarKind::Natural));
  env.declare(name("s"), Type::String{});
  env.declare(name("sl"), Type::Slice{});
  env.declare(name("xs"), stream_of(static_natural()));
  env.declare(name("fs"), stream_of(real));
  // Gets the bound as a typed expression by inference instead of building the node by hand, then
  // makes the type of naturals below it. The span given here lands on the axis cell; left out, the
  // cell is relocated to a default span.
  auto below = [&](const char* bound, ast::SrcSpan span = {}) {
    return relocated(make_range_nat_type(std::get<ExprRef>(infer_type(env, var(bound)))), span);
  };
  // One cell shared by `fdim`, `jag`, `d` and the arrays in `arrays`, and the source of the type
  // of `iN`. The test of axes checked in turn relies on `fdim` and `jag` holding this same axis.
  const TypeRef N = below("N");
  env.declare(name("iN"), N->inner);
  // Gets axis cells of its own instead of the shared `N`, since each must carry the span that the
  // location test looks for.
  env.declare(name("x"), array_of({below("N", kFirstAxis), below("M", kSecondAxis)}, real));
  // The float axis comes first and the natural one second, so a single index meets the float axis.
  // A bare slice may still take that axis whole, as it needs no position on it.
  env.declare(name("fdim"), array_of({u(real), N}, integer));
  // A one-axis array whose only axis is a float with a known span, so an invalid dimension can be
  // traced to that axis.
  env.declare(name("located_fdim"), array_of({relocated(u(real), kFloatAxis)}, integer));
  // The axis has no specified size here, yet a natural still indexes it.
  env.declare(name("vdata"), Type::Tensor{make_tensor_spec({DimSpec{}}, u(real))});
  env.declare(name("jag"), Type::Jagged{JaggedSpec{{DimSpec::of(N)}, u(integer)}});
  // Three components of different types, so the type of a result tells which position was read,
  // and the bound in the messages is `< 3`.
  env.declare(name("t"), tuple_of({static_natural(), real, Type::String{}}));
  env.declare(name("d"), make_total_dict_type(N, u(real)));
  env.declare(name("dn"), make_total_dict_type(u(static_natural()), u(real)));
  // The key is a pair, so both `d2[i, j]` and `d2[(i, j)]` have to reach it: the first through two
  // indices, the second through one tuple.
  env.declare(name("d2"),
              make_total_dict_type(u(tuple_of({static_natural(), static_natural()})), u(real)));
  env.declare(name("arrays"), stream_of(array_of({N}, real)));
  env.declare(name("naturals"), stream_of(static_natural()));
  // An `ElementOf` type holds the typed expression of its set, so the set must already be declared
  // when this is called.
  auto element_of = [&](const char* set) {
    return Type::ElementOf{std::get<ExprRef>(infer_type(env, var(set)))};
  };
  // `row` stands for an array and `one` for a natural. The first is subscripted through its set's
  // element type, and the second serves both as an index that fits and as a body that cannot be
  // subscripted.
  env.declare(name("row"), element_of("arrays"));
  env.declare(name("one"), element_of("naturals"));
  return env;
}

// `type` holds the text of the type or, for a subscript that does not apply, `error: ` and the
// message. `evidence` counts only when the subscript has a type.
struct SubscriptCase {
  const char* what;
  LRef expr;
  const char* type;
  const char* evidence;
};

// Each row gives the result type together with the plan recorded for the subscript. An array plan
// has one entry per axis, not per index: `x[i]` has one index but two entries, the second being
// `TakeAll` for the axis left out.
TEST(SubscriptsTest, TypesAndEvidence) {
  // One position on the first of the two axes, so the result is still an array, over the second
  // axis.
  const char* kRowPlan = "Tensor(TakingImage([SingleIndex(NaturalIndex), TakeAll]))";
  // A position on both axes leaves none over, so the plan is `IntoElement` and the result is the
  // element type, not an array.
  const char* kElementPlan =
      "Tensor(IntoElement([SingleIndex(NaturalIndex), SingleIndex(NaturalIndex)]))";
  // An axis taken by a single index disappears from the result, one taken whole stays as it is,
  // and one taken by a stream is replaced by the stream's element type. So `x[xs]` turns `Array[N,
  // M; float]` into `Array[natural, M; float]`. A slice with bounds keeps the axis: `x[1:3]` is
  // still over `N`, not over a shorter range.
  const SubscriptCase cases[] = {
      {"x[i]", sub(var("x"), {var("i")}), "Array[M; float]", kRowPlan},
      {"x[i, j]", sub(var("x"), {var("i"), var("j")}), "float", kElementPlan},
      {"an index below N", sub(var("x"), {var("iN")}), "Array[M; float]", kRowPlan},
      {"a literal index", sub(var("x"), {lit(0), lit(3)}), "float", kElementPlan},
      {"x[:, j]", sub(var("x"), {slice_expr(), var("j")}), "Array[N; float]",
       "Tensor(TakingImage([TakeAll, SingleIndex(NaturalIndex)]))"},
      {"x[1:3]", sub(var("x"), {slice_expr(lit(1), lit(3))}), "Array[N, M; float]",
       "Tensor(TakingImage([TakeImage(Slice(NaturalIndex)), TakeAll]))"},
      {"a slice-typed index", sub(var("x"), {var("sl"), var("j")}), "Array[N; float]",
       "Tensor(TakingImage([TakeImage(Slice(NaturalIndex)), SingleIndex(NaturalIndex)]))"},
      {"a stream of naturals", sub(var("x"), {var("xs")}), "Array[natural, M; float]",
       "Tensor(TakingImage([TakeImage(AlongStreamOfElement(NaturalIndex)), TakeAll]))"},
      {"no index at all", sub(var("x"), {}), "Array[N, M; float]",
       "Tensor(TakingImage([TakeAll, TakeAll]))"},
      {"a bare slice on a float axis", sub(var("fdim"), {slice_expr(), var("i")}),
       "Array[float; int]", "Tensor(TakingImage([TakeAll, SingleIndex(NaturalIndex)]))"},
      {"an axis from the data", sub(var("vdata"), {var("i")}), "float",
       "Tensor(IntoElement([SingleIndex(NaturalIndex)]))"},
      {"jag[i]", sub(var("jag"), {var("i")}), "int",
       "Jagged(IntoElement([SingleIndex(NaturalIndex)]))"},
      {"t[1]", sub(var("t"), {lit(1)}), "float", "Tuple"},
      {"t[2.0]", sub(var("t"), {flt(2.0)}),
       "error: Could not match actual type `float` with "
       "expected `literal natural number < 3` on an expression `2`",
       ""},
      {"t[] is the tuple", sub(var("t"), {}), "Tuple[natural, float, str]", "Tuple"},
      // The key RangeNat(N) is read as natural.
      {"d[i]", sub(var("d"), {var("i")}), "float", "Dict"},
      {"dn[3]", sub(var("dn"), {lit(3)}), "float", "Dict"},
      {"d2[i, j]", sub(var("d2"), {var("i"), var("j")}), "float", "Dict"},
      {"d2[(i, j)]", sub(var("d2"), {tuple({var("i"), var("j")})}), "float", "Dict"},
      // An element of a set of arrays is subscripted as an array.
      {"row[i]", sub(var("row"), {var("i")}), "float",
       "Tensor(IntoElement([SingleIndex(NaturalIndex)]))"},
      {"x[one]", sub(var("x"), {var("one"), var("j")}), "float", kElementPlan},
  };
  for (const SubscriptCase& c : cases) {
    // A new environment for each row, so a row's outcome cannot depend on what an earlier one left
    // behind.
    TypingEnv env = subscript_env();
    auto result = infer_type(env, c.expr);
    EXPECT_EQ(type_of(result), c.type) << c.what;
    // A failed inference has no evidence to read. The row `t[2.0]` leaves its evidence empty and
    // is checked by its message alone.
    if (!failure_of(result)) {
      EXPECT_EQ(evidence_text<SubscriptDict>(result), c.evidence) << c.what;
    }
  }
}

// Each row gives the subscript, the message and the frames, innermost first: the check of one
// index comes before the check of the whole subscript. The rows also fix which error wins when
// several are possible. In `x[s, j, k]` the string index is reported although there is also one
// index too many, and in `n[nowhere]` the unbound name is reported although a natural has no
// subscripts.
TEST(SubscriptsTest, ArrayFailures) {
  expect_failures(
      subscript_env,
      std::vector<OperatorFailure>{
          {"three indices",
           sub(var("x"), {var("i"), var("j"), var("k")}),
           "Too many subscripts: the array has 2 dimension(s) (shape `[N, M]`), but 3 subscript(s) "
           "were given (types: `natural, natural, natural`).\n\nPossible fix: give the array at "
           "most "
           "one subscript per dimension.",
           {"checking if type `Array[N, M; float]` can be subscripted with (i, j, k): (natural, "
            "natural, natural)"}},
          // Past the few indices read on the stack: each still named with its own type.
          {"six indices of several types",
           sub(var("x"), {var("i"), var("j"), var("k"), var("s"), var("n"), var("f")}),
           "Too many subscripts: the array has 2 dimension(s) (shape `[N, M]`), but 6 subscript(s) "
           "were given (types: `natural, natural, natural, str, natural, float`).\n\nPossible "
           "fix: give the array at most one subscript per dimension.",
           {"checking if type `Array[N, M; float]` can be subscripted with (i, j, k, s, n, f): "
            "(natural, natural, natural, str, natural, float)"}},
          // An earlier index that fails is reported before the missing axis.
          {"a bad index among too many",
           sub(var("x"), {var("s"), var("j"), var("k")}),
           "Could not match actual type `str` with expected `indexable type` on an expression `s`",
           {"checking if expression `s` has type `indexable type`",
            "checking if type `Array[N, M; float]` can be subscripted with (s, j, k): (str, "
            "natural, "
            "natural)"}},
          {"a float index",
           sub(var("x"), {var("f")}),
           "Could not match actual type `float` with expected `natural` on an expression `f`",
           {"checking if expression `f` has type `natural`",
            "checking if type `Array[N, M; float]` can be subscripted with (f): (float)"}},
          // Positions never involve decision variables.
          {"a dynamic index",
           sub(var("x"), {var("xi")}),
           "Could not match actual type `natural!` with expected `natural` on an expression `xi`",
           {"checking if expression `xi` has type `natural`"}},
          {"a negative literal index",
           sub(var("x"), {lit(-1)}),
           "Could not match actual type `int` with expected `natural` on an expression `-1`",
           {"checking if expression `-1` has type `natural`"}},
          {"a stream of floats",
           sub(var("x"), {var("fs")}),
           "Could not match actual type `stream containing float` with expected `stream containing "
           "natural` on an expression `fs`",
           {"checking if expression `fs` has type `stream containing natural`",
            "checking if type `Array[N, M; float]` can be subscripted with (fs): (Stream[float])"}},
          {"an index on a float axis",
           sub(var("fdim"), {var("i")}),
           "Invalid dimension: expected natural number not involving decision variables, but got "
           "`float`",
           {"checking if type `Array[float, N; int]` can be subscripted with (i): (natural)"}},
          {"a slice on a float axis",
           sub(var("fdim"), {slice_expr(lit(1))}),
           "Invalid dimension: expected natural number not involving decision variables, but got "
           "`float`",
           {}},
          // A string index on a float axis is not an index at all.
          {"a string on a float axis",
           sub(var("fdim"), {var("s")}),
           "Could not match actual type `str` with expected `indexable type` on an expression `s`",
           {}},
          {"a natural",
           sub(var("n"), {var("i")}),
           "An expression of type `natural` cannot be subscripted.\n\nOnly tensors, jagged arrays, "
           "tuples, and dicts support subscripts.",
           {"checking if type `natural` can be subscripted with (i): (natural)"}},
          // The retry with the set's element shows both body types.
          {"an element of a set of naturals",
           sub(var("one"), {var("i")}),
           "An expression of type `natural` cannot be subscripted.\n\nOnly tensors, jagged arrays, "
           "tuples, and dicts support subscripts.",
           {"checking if type `natural` can be subscripted with (i): (natural)",
            "checking if type `ElementOf[naturals]` can be subscripted with (i): (natural)"}},
          // The indices are inferred before the body's type is looked at.
          {"an unbound index",
           sub(var("n"), {var("nowhere")}),
           "Unbound variable `nowhere`.\n\nPossible fix: define it in the problem before using it.",
           {}},
      });
}

// A tuple needs a literal position below its length, since each position has its own type. So
// `t[i]` fails although `i` is a natural, and `t[3]` fails on a tuple of three. For dictionaries
// the rows differ in where the error lands: `d2[i, f]` names `f` straight away, `d2[(i, f)]` adds
// a frame for the written tuple, and `dn[i, j]` reports both keys together as one pair.
TEST(SubscriptsTest, TupleAndDictionaryFailures) {
  expect_failures(
      subscript_env,
      std::vector<OperatorFailure>{
          {"t[3]",
           sub(var("t"), {lit(3)}),
           "Could not match actual type `natural` with expected `literal natural number < 3` on an "
           "expression `3`",
           {"checking if expression `3` has type `literal natural number < 3`",
            "checking if type `Tuple[natural, float, str]` can be subscripted with (3): "
            "(natural)"}},
          {"t[i]",
           sub(var("t"), {var("i")}),
           "Could not match actual type `natural` with expected `literal natural number < 3` on an "
           "expression `i`",
           {}},
          {"t[-1]",
           sub(var("t"), {lit(-1)}),
           "Could not match actual type `int` with expected `literal natural number < 3` on an "
           "expression `-1`",
           {}},
          {"t[0, 1]",
           sub(var("t"), {lit(0), lit(1)}),
           "`2-ary subscript` is not supported for type `Tuple[natural, float, str]`",
           {"checking if type `Tuple[natural, float, str]` can be subscripted with (0, 1): "
            "(binary, "
            "binary)"}},
          {"d[f]",
           sub(var("d"), {var("f")}),
           "Could not match actual type `float` with expected `natural` on an expression `f`",
           {"checking if expression `f` has type `natural`"}},
          {"d2[i]",
           sub(var("d2"), {var("i")}),
           "Could not match actual type `natural` with expected `Tuple[natural, natural]` on an "
           "expression `i`",
           {"checking if expression `i` has type `Tuple[natural, natural]`"}},
          {"d2[i, f]",
           sub(var("d2"), {var("i"), var("f")}),
           "Could not match actual type `float` with expected `natural` on an expression `f`",
           {"checking if expression `f` has type `natural`"}},
          {"d2[(i, f)]",
           sub(var("d2"), {tuple({var("i"), var("f")})}),
           "Could not match actual type `float` with expected `natural` on an expression `f`",
           {"checking if expression `f` has type `natural`",
            "checking if expression `(i, f)` has type `Tuple[natural, natural]`"}},
          {"dn[i, j]",
           sub(var("dn"), {var("i"), var("j")}),
           "Could not match actual type `Tuple[natural, natural]` with expected `natural` on an "
           "expression `(i, j)`",
           {"checking if expression `(i, j)` has type `natural`",
            "checking if type `TotalDict[natural; float]` can be subscripted with (i, j): "
            "(natural, "
            "natural)"}},
      });
}

TEST(SubscriptsTest, ErrorsPointAtTheAxisAndTheIndex) {
  TypingEnv env = subscript_env();
  // Expects the inference to fail with a type mismatch: `std::get` throws on another kind of
  // error. The mismatch is returned by value because `result` ends with the call.
  const auto mismatch_of = [&](const LRef& expr) {
    auto result = infer_type(env, expr);
    return std::get<Message::TypeMismatch>(failure_of(result)->error->value);
  };
  const auto string_index = mismatch_of(sub(var("x"), {var("i"), var("s", line(3))}));
  EXPECT_EQ(string_index.loc, kSecondAxis);
  EXPECT_EQ(string_index.term->loc, line(3));
  // Here the axis is at fault and not the index, so the location is that of the axis although the
  // index has a span of its own.
  auto invalid = infer_type(env, sub(var("located_fdim"), {var("i", line(3))}));
  EXPECT_EQ(std::get<Message::InvalidDimension>(failure_of(invalid)->error->value).loc, kFloatAxis);
  const auto tuple_index = mismatch_of(sub(var("t"), {var("i", line(3))}, line(2)));
  EXPECT_EQ(tuple_index.loc, line(2));
  // Several keys are named together, from the first to the last.
  const auto keys = mismatch_of(sub(var("dn"), {var("i", line(3)), var("j", line(4))}, line(2)));
  EXPECT_EQ(keys.loc, line(2));
  EXPECT_EQ(keys.term->loc, ast::SrcSpan::real("model.py", ast::SrcLoc{3, 0}, ast::SrcLoc{4, 4}));
  // A surplus index belongs to no axis, so this error too is located at the subscript.
  auto too_many = infer_type(env, sub(var("x"), {var("i"), var("j"), var("k")}, line(2)));
  EXPECT_EQ(std::get<Message::DimensionMismatch>(failure_of(too_many)->error->value).loc, line(2));
}

// Subscripts typed in turn in one environment: an axis found to hold naturals is not compared
// again, and one that does not fails each time it is met, before or after one that does.
TEST(SubscriptsTest, AxesCheckedInTurnInOneEnvironment) {
  // One environment serves all the cases on purpose. A new one for each would leave nothing
  // remembered between them, and the order of the cases would no longer test anything.
  TypingEnv env = subscript_env();
  // `fits` set to false stands for one particular failure, an invalid dimension, and no other kind
  // is accepted.
  struct Case {
    const char* what;
    LRef expr;
    bool fits;
  };
  // The order is part of the test. An axis that fits comes first, then the float axis twice, to
  // show that its first failure does not let the second through. `jag` follows on the cell that
  // `fdim` holds as its second axis, then another float axis after one that fits, and last `x`
  // again with its indices swapped.
  const std::vector<Case> cases = {
      {"x on its two axes", sub(var("x"), {var("i"), var("j")}), true},
      {"fdim on its float axis", sub(var("fdim"), {var("i"), var("j")}), false},
      {"fdim on its float axis again", sub(var("fdim"), {var("i"), var("j")}), false},
      {"jag on the axis fdim shares", sub(var("jag"), {var("i")}), true},
      {"located_fdim after a natural axis", sub(var("located_fdim"), {var("i")}), false},
      {"x once more", sub(var("x"), {var("j"), var("i")}), true},
  };
  for (const Case& c : cases) {
    const auto result = infer_type(env, c.expr);
    const TypingError* failure = failure_of(result);
    // A null failure means that the subscript was typed, so this compares the outcome with `fits`
    // in both directions.
    EXPECT_EQ(failure == nullptr, c.fits) << c.what;
    if (failure != nullptr) {
      EXPECT_TRUE(std::holds_alternative<Message::InvalidDimension>(failure->error->value))
          << c.what;
    }
  }
}

// Indices bound by a lambda: checked from the type their binder gave them, named by their
// fresh name when they do not fit.
TEST(SubscriptsTest, BoundIndices) {
  TypingEnv env = subscript_env();
  // Maps `i` to `x[i]` over the named set. `bvar(0)` refers to the variable that `pvar(0, "i")`
  // binds, so the index takes its type from the elements of the set and not from the `i` declared
  // in the environment.
  const auto over = [](const char* set) {
    return e(ast::build::map(lam(pvar(0, "i"), sub(var("x"), {bvar(0)})), var(set)));
  };
  // The elements of `xs` are naturals, so `x[i]` is a row of `x` and the map is a stream of rows.
  EXPECT_EQ(type_of(infer_type(env, over("xs"))), "Stream[Array[M; float]]");
  const std::string message = message_of(infer_type(env, over("fs")));
  // `rfind` with position 0 asks whether the message starts with this text. The check stops after
  // `i_` because what follows belongs to the generated name.
  EXPECT_EQ(message.rfind("Could not match actual type `float` with expected `natural` on an "
                          "expression `i_",
                          0),
            0u)
      << message;
}

// idx = nxt[idx], repeated: each subscript is typed once, so the chain types in linear time
// (typing the components again at every level would take 2^depth steps).
TEST(SubscriptsTest, NestedSubscriptsTypeOnce) {
  // The smaller depth is timed and the larger one only has to finish with the right answer.
  for (const int depth : {2000, testing_depth::kDeepLevels}) {
    TypingEnv env = subscript_env();
    // Both the axis and the element are naturals, so the result of one subscript can be the index
    // of the next to any depth.
    env.declare(name("nxt"), array_of({u(static_natural())}, static_natural()));
    LRef ok = var("i");
    LRef bad = var("f");
    // Both chains have the same shape and differ only in the innermost index. `ok` therefore types
    // all the way up, while `bad` fails at the bottom, and its message must name just `f` and none
    // of the subscripts around it.
    for (int level = 0; level < depth; ++level) {
      ok = sub(var("nxt"), {ok});
      bad = sub(var("nxt"), {bad});
    }
    // The time covers both chains, the one that types and the one that fails.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(type_of(infer_type(env, ok)), "natural") << depth;
    EXPECT_EQ(message_of(infer_type(env, bad)),
              "Could not match actual type `float` with expected `natural` on an expression `f`")
        << depth;
    // The limit is loose on purpose: it allows for a slow machine and still catches typing that
    // doubles at each level, which would not finish at this depth.
    if (depth == 2000) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
  }
}

// A key check that fails at the top of a deep subscript shows the whole key once.
TEST(SubscriptsTest, DeepKeyFailsAtTheTop) {
  TypingEnv env = subscript_env();
  env.declare(name("nxt"), array_of({u(static_natural())}, static_natural()));
  // The keys are strings, so a key that is a natural fails only in this last check, after the
  // whole chain below it has been typed.
  env.declare(name("labelled"), make_total_dict_type(u(Type::String{}), u(static_natural())));
  LRef key = var("i");
  // Builds `nxt[nxt[...[i]]]`, which has type natural by itself, so the failure does not come from
  // inside the key.
  for (int level = 0; level < testing_depth::kDeepLevels; ++level) key = sub(var("nxt"), {key});
  const std::string message = message_of(infer_type(env, sub(var("labelled"), {key})));
  // Only the start of the message is compared, up to the second `nxt[`, since the text of the key
  // grows with the depth.
  EXPECT_EQ(message.rfind("Could not match actual type `natural` with expected `str` on an "
                          "expression `nxt[nxt[",
                          0),
            0u);
}

}  // namespace
}  // namespace bq::typing
