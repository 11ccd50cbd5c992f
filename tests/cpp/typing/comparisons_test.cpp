// Comparisons through inference: result types of static and dynamic comparisons of scalars,
// labels, arrays, streams and dictionaries, their evidence, the messages and frames of pairs
// that cannot be compared, and the conversions between the two evidence forms.
#include <gtest/gtest.h>

#include "ast/dictionary.h"
#include "deep_levels.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "latex_trees.h"
#include "operand_env.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "support/debug_writer.h"
#include "typing/inference/comparison.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::ComparisonOp;
using ast::ScalarKind;
using ast::Stage;

// The mode defaults to static, so call sites name only the kind. The arguments stand in the
// opposite order to those of `scalar`, which takes the mode first.
Type scalar_of(ScalarKind kind, Stage mode = Stage::Static) { return scalar(mode, kind); }
// Builds a tensor type with a single axis. With the default axis it prints as `Array[natural;
// ...]`, the form the expected messages and types below rely on. Both parameters are taken by
// value and moved into the spec.
Type vector_of(Type element, DimSpec axis = DimSpec::of(u(static_natural()))) {
  return Type::Tensor{make_tensor_spec({std::move(axis)}, u(std::move(element)))};
}

// Operands of every kind, static unless their name starts with x.
TypingEnv comparison_env() {
  // Each call builds a new environment, so declarations made for one case cannot reach another.
  // The names declared here are spelled out again in the case tables, and changing an operand's
  // type changes the printed types, evidence and frames expected there.
  TypingEnv env;
  // This has to run first: the declarations below refer to `N`, `M` and `f`, which nothing else in
  // this function binds.
  declare_scalar_operands(env);
  // A label of category `K`, to be set against `lab`, whose type prints as `CategoryLabel("L")`.
  // Two labels of one category compare with `==`; labels of `L` and `K` do not.
  env.declare(name("other"), Type::CategoryLabel{ast::located(name("K"))});
  auto below = [&](LRef bound) { return range_below(env, std::move(bound)); };
  // Shared by `vN` and `jag`, so both have the axis that prints as `N`. The axis of `vM` is built
  // from `M` instead, which makes `vN` and `vM` differ in length while agreeing in element type.
  const TypeRef below_n = below(var("N"));
  // Declaring this type succeeds. The float bound is noticed when `ifl` takes part in a
  // comparison, where the failure names the bound `f` itself: "Incompatible types: `f` and
  // `natural`".
  env.declare(name("ifl"), below(var("f"))->inner);  // a range whose bound is not a natural
  env.declare(name("vec"), vector_of(scalar_of(ScalarKind::Float)));
  env.declare(name("xvec"), vector_of(scalar_of(ScalarKind::Integer, Stage::Dynamic)));
  env.declare(name("vbool"), vector_of(bool_type()));
  // A default `DimSpec` leaves the length to be found from data. Such an axis unifies with a given
  // one, which is why `vdata` can be compared with `vN` although `vN` and `vM` cannot be compared
  // with each other.
  env.declare(name("vdata"), vector_of(scalar_of(ScalarKind::Float), DimSpec{}));
  env.declare(name("vN"), vector_of(scalar_of(ScalarKind::Integer), DimSpec::of(below_n)));
  env.declare(name("vM"), vector_of(scalar_of(ScalarKind::Integer), DimSpec::of(below(var("M")))));
  // Two axes against the one of `vec`. The elements, int and float, would compare, so the rank is
  // what makes that pair fail.
  env.declare(name("mat"), Type::Tensor{make_tensor_spec(
                               {DimSpec::of(u(static_natural())), DimSpec::of(u(static_natural()))},
                               u(scalar_of(ScalarKind::Integer)))});
  env.declare(name("vlab"), vector_of(Type::CategoryLabel{ast::located(name("L"))}));
  // `vstream` puts a stream inside a tensor and `svlab` a tensor inside a stream. The first
  // reaches the case where elements compare but the arrays have no common element type; the second
  // makes the rule descend two levels before it meets a label.
  env.declare(name("vstream"), vector_of(Type::Stream{u(static_natural())}));
  env.declare(name("svlab"),
              Type::Stream{u(vector_of(Type::CategoryLabel{ast::located(name("L"))}))});
  // The axis of `jag` is given and that of `jag2` comes from data; the elements are natural and
  // float. Comparing the two therefore needs both the shapes and the element kinds to be joined.
  env.declare(name("jag"), Type::Jagged{JaggedSpec{{DimSpec::of(below_n)}, u(static_natural())}});
  env.declare(name("jag2"), Type::Jagged{JaggedSpec{{DimSpec{}}, u(scalar_of(ScalarKind::Float))}});
  // `td` and `td2` share the key type natural and differ in their values, float and binary, so
  // they compare. `tdf` has the values of `td` but float keys, so `td == tdf` fails on the keys
  // alone.
  env.declare(name("td"),
              make_total_dict_type(u(static_natural()), u(scalar_of(ScalarKind::Float))));
  env.declare(name("td2"), make_total_dict_type(u(static_natural()), u(static_binary())));
  env.declare(name("tdf"), make_total_dict_type(u(scalar_of(ScalarKind::Float)),
                                                u(scalar_of(ScalarKind::Float))));
  // Differs from `td` in the mode of its values. That one change turns the result of comparing it
  // with `f` from `bool` into a `Comparison` type.
  env.declare(name("xtd"), make_total_dict_type(u(static_natural()),
                                                u(scalar_of(ScalarKind::Float, Stage::Dynamic))));
  env.declare(name("pd"), make_partial_dict_type(u(static_natural()), u(static_natural())));
  env.declare(name("sn"), Type::Stream{u(static_natural())});
  // Gives the type of an element drawn from a set expression, here a stream. Comparison looks
  // through this type to the set's elements: `eN` acts as a range, `ef` as a float, and `estr` as
  // the literal "a", which has no scalar kind to compare at.
  auto element_of = [&](LRef set) { return element_of_set(env, std::move(set)); };
  env.declare(name("eN"), element_of(e(ast::build::to_stream(var("N")))));
  env.declare(name("ef"), element_of(e(ast::build::to_stream(list({flt(1.5)})))));
  env.declare(name("estr"), element_of(e(ast::build::to_stream(list({str("a")})))));
  return env;
}

// Types one expression in a new environment and keeps its printed type and its `ComparisonDict`
// evidence. This is the function the case tables are run through.
TypedRoot comparison_typed(const LRef& expr) {
  return typed_root<ComparisonDict>(comparison_env(), expr);
}

// Both sides are raised to the join of their kinds. Two static sides give `bool`; one dynamic side
// gives a `Comparison` whose two sides both print at the joined kind and as dynamic. In `float! ==
// int`, for example, the int side becomes `float!`, and in `int < natural!` the natural side
// becomes `int!`.
TEST(ComparisonsTest, ScalarsCompareAtTheirJoin) {
  using enum ComparisonOp;
  // Each row holds a description, the expression, the printed type and the printed evidence.
  // Static evidence records just the joined kind, while dynamic evidence carries a scalar type
  // with its mode.
  const std::vector<TypedCase> cases = {
      {"natural <= float", compare(Leq, var("n"), var("f")), "bool",
       "Static(Scalar(ComparableScalars(Float)))"},
      {"binary == binary literal", compare(Eql, var("b"), lit(1)), "bool",
       "Static(Scalar(ComparableScalars(Binary)))"},
      {"float! == int", compare(Eql, var("xf"), var("k")), "Comparison[float!, float!]",
       "Dynamic(Scalar(Scalar { mode: Dynamic, kind: Float }))"},
      {"int < natural!", compare(Lt, var("k"), var("xn")), "Comparison[int!, int!]",
       "Dynamic(Scalar(Scalar { mode: Dynamic, kind: Integer }))"},
      // Two ranges compare at the larger bound, as naturals.
      {"RangeNat(N) > RangeNat(M)", compare(Gt, var("iN"), var("iM")), "bool",
       "Static(Scalar(ComparableScalars(Natural)))"},
      {"RangeNat(N) != natural!", compare(Neq, var("iN"), var("xn")),
       "Comparison[natural!, natural!]",
       "Dynamic(Scalar(Scalar { mode: Dynamic, kind: Natural }))"},
      // A range below the constant 2 is binary.
      {"RangeNat(2) == binary", compare(Eql, var("i2"), var("b")), "bool",
       "Static(Scalar(ComparableScalars(Binary)))"},
      // An element of the naturals below N is a range; of a set of floats, a float.
      {"element of range N >= int", compare(Geq, var("eN"), var("k")), "bool",
       "Static(Scalar(ComparableScalars(Integer)))"},
      {"element of floats < natural!", compare(Lt, var("ef"), var("xn")),
       "Comparison[float!, float!]", "Dynamic(Scalar(Scalar { mode: Dynamic, kind: Float }))"},
      {"labels ==", compare(Eql, var("lab"), var("lab")), "bool",
       "Static(CategoryLabel { operator: Eql, name: \"L\" })"},
      {"labels !=", compare(Neq, var("lab"), var("lab")), "bool",
       "Static(CategoryLabel { operator: Neq, name: \"L\" })"},
  };
  // Evidence is matched in full here, since these strings are complete. The container test below
  // passes `true` because its strings stop partway.
  expect_typed(comparison_typed, cases);
}

// One side may be a container and the other a scalar, and the evidence then says on which side the
// container stands: `stream <= natural` gives `StreamVsScalar`, `int == stream` gives
// `ScalarVsStream`. The case inside it is the one for element against scalar, so a stream of
// naturals against an int is compared at `Integer`.
TEST(ComparisonsTest, ContainersCompareElementByElement) {
  using enum ComparisonOp;
  // In a dynamic result against a scalar each side keeps its own type: `xtd > f` prints a plain
  // `float` on the right, not `float!`. Two arrays behave differently: the float elements of `vec`
  // print as `float!` once they meet the dynamic ints of `xvec`.
  const std::vector<TypedCase> cases = {
      {"tensor < float", compare(Lt, var("vec"), var("f")), "bool",
       "Static(TensorLikeScalar(Tensor(TensorSpec"},
      {"tensor < float!", compare(Lt, var("vec"), var("xf")),
       "Comparison[Array[natural; float], float!]", "Dynamic(TensorLikeVsScalar(Tensor(TensorSpec"},
      {"float >= jagged", compare(Geq, var("f"), var("jag")), "bool",
       "Static(ScalarTensorLike(Scalar(ComparableScalars(Float)), Jagged(JaggedSpec"},
      {"float! >= jagged", compare(Geq, var("xf"), var("jag")),
       "Comparison[float!, JaggedArray[N; natural]]",
       "Dynamic(ScalarVsTensorLike(Jagged(JaggedSpec"},
      // The sides of two arrays carry the element comparison's sides.
      {"tensor == tensor of int!", compare(Eql, var("vec"), var("xvec")),
       "Comparison[Array[natural; float!], Array[natural; float!]]",
       "Dynamic(TensorLikeVsTensorLike(Tensor(TensorSpec"},
      {"tensors of a length from data and of N", compare(Leq, var("vdata"), var("vN")), "bool",
       "Static(SameShapeTensorLike(Tensor(TensorSpec"},
      {"jagged arrays", compare(Leq, var("jag"), var("jag2")), "bool",
       "Static(SameShapeTensorLike(Jagged(JaggedSpec"},
      {"labels of two tensors", compare(Eql, var("vlab"), var("vlab")), "bool",
       "Static(SameShapeTensorLike(Tensor(TensorSpec"},
      {"stream <= natural", compare(Leq, var("sn"), var("n")), "bool",
       "Static(StreamVsScalar(Scalar(ComparableScalars(Natural))))"},
      {"stream <= natural!", compare(Leq, var("sn"), var("xn")),
       "Comparison[Stream[natural], natural!]",
       "Dynamic(StreamVsScalar(Scalar(Scalar { mode: Dynamic, kind: Natural })))"},
      {"int == stream", compare(Eql, var("k"), range_to(lit(3))), "bool",
       "Static(ScalarVsStream(Scalar(ComparableScalars(Integer))))"},
      {"total dict > float", compare(Gt, var("td"), var("f")), "bool", "Static(TotalDictVsScalar("},
      {"total dict of float! > float", compare(Gt, var("xtd"), var("f")),
       "Comparison[TotalDict[natural; float!], float]", "Dynamic(TotalDictVsScalar("},
      {"natural < total dict", compare(Lt, var("n"), var("td")), "bool",
       "Static(ScalarVsTotalDict("},
      {"partial dict == natural", compare(Eql, var("pd"), var("n")), "bool",
       "Static(PartialDictVsScalar("},
      {"natural! == partial dict", compare(Eql, var("xn"), var("pd")),
       "Comparison[natural!, PartialDict[natural; natural]]", "Dynamic(ScalarVsPartialDict("},
      {"total dicts with one key type", compare(Eql, var("td"), var("td2")), "bool",
       "Static(TotalDictVsTotalDict("},
  };
  // The outer cases, up to the spec or the inner case.
  expect_typed(comparison_typed, cases, true);
}

TEST(ComparisonsTest, AComparisonOverDataIsATruthValue) {
  // The three checks below share this environment.
  TypingEnv env = comparison_env();
  // A filter's predicate is checked against a function into bool.
  const LRef below_three = lam(pvar(0, "i"), compare(ComparisonOp::Lt, bvar(0), lit(3)));
  // `bvar(0)` is the lambda's parameter, drawn from a stream of naturals, and 3 is a static
  // literal. The predicate therefore has type `bool` and the filter is accepted, keeping the
  // stream's element type.
  EXPECT_EQ(type_of(infer_type(env, e(ast::build::filter(below_three, range_to(lit(5)))))),
            "Stream[natural]");
  // A null failure means the check succeeded: natural against int is static on both sides, so the
  // inferred type is `bool`.
  EXPECT_EQ(failure_of(check_type(env, compare(ComparisonOp::Eql, var("n"), var("k")),
                                  unlocated(bool_type()))),
            nullptr);
  // `xn` is dynamic, so the literal 3 is raised to `natural!` and the whole has a `Comparison`
  // type. That type does not match `bool`, even though the expression is written like a truth
  // value.
  const auto with_variable =
      check_type(env, compare(ComparisonOp::Leq, var("xn"), lit(3)), unlocated(bool_type()));
  // Stops the test here if the check unexpectedly succeeded, because `message_of` below needs an
  // error to read.
  ASSERT_NE(failure_of(with_variable), nullptr);
  // `rfind` with position 0 returning 0 means "starts with", so text after this opening is left
  // open.
  EXPECT_EQ(message_of(with_variable)
                .rfind("Could not match actual type `Comparison[natural!, "
                       "natural!]` with expected `bool`",
                       0),
            0u)
      << message_of(with_variable);
}

// Looks inside the array evidence that the container test matches only by its beginning: the axes
// of the spec and the case chosen for the elements.
TEST(ComparisonsTest, ArrayEvidenceKeepsTheSpecAndTheElementCase) {
  const TypedRoot t = comparison_typed(compare(ComparisonOp::Lt, var("vec"), var("f")));
  EXPECT_NE(t.evidence.find("TensorSpec { shape: [Specified("), std::string::npos) << t.evidence;
  // The four closing parentheses end `ComparableScalars`, `Scalar`, `TensorLikeScalar` and
  // `Static`, so this also fixes the element case as the last part of the evidence.
  EXPECT_NE(t.evidence.find("Scalar(ComparableScalars(Float))))"), std::string::npos) << t.evidence;
  // An axis given on one side only is taken by the joined spec.
  const TypedRoot merged = comparison_typed(compare(ComparisonOp::Leq, var("vdata"), var("vN")));
  // `vdata` brings an axis without a length and `vN` brings `N`. If the rule stored the left
  // operand's spec instead of the joined one, `InferredFromData` would show up here.
  EXPECT_EQ(merged.evidence.find("InferredFromData"), std::string::npos) << merged.evidence;
}

// Builds the expected text of one comparison frame. The arguments are types as they print, such as
// `Array[N; int]`, and the operator's symbol, such as `<=`.
std::string frame_text(const char* lhs, const char* rhs, const char* op) {
  return std::string("checking if types `") + lhs + "` and `" + rhs + "` can be compared with `" +
         op + "`";
}

// Frames are listed innermost first. The compared pair itself closes each list and appears twice;
// every container level entered on the way to the failure adds one frame before it. For `svlab >
// f` that is label against float, then tensor against float, then the stream against float twice.
TEST(ComparisonsTest, PairsThatCannotBeComparedReportKindTypesAndFrames) {
  using enum ComparisonOp;
  // Used for both entries of the first row: `sn` and `range_to(lit(4))` are different expressions
  // but print as the same type.
  const std::string streams = frame_text("Stream[natural]", "Stream[natural]", "==");
  const std::string vec_mat =
      frame_text("Array[natural; float]", "Array[natural, natural; int]", "<");
  // Each row holds a description, the expression, the message and the frames. The message names
  // the pair at which the rule gave up, which need not be the operands: `vbool >= vec` reports
  // `bool` and `float`, whereas `vstream == vN` reports the whole arrays, because their elements
  // do compare. Literal 1 prints as `binary`.
  const std::vector<OperatorFailure> failures = {
      {"two streams",
       compare(Eql, var("sn"), range_to(lit(4))),
       "`comparison operator ==` is not supported between types `Stream[natural]` and "
       "`Stream[natural]`",
       {streams, streams}},
      {"labels of two categories",
       compare(Eql, var("lab"), var("other")),
       "`comparison operator ==` is not supported between types `CategoryLabel(\"L\")` and "
       "`CategoryLabel(\"K\")`",
       {frame_text("CategoryLabel(\"L\")", "CategoryLabel(\"K\")", "=="),
        frame_text("CategoryLabel(\"L\")", "CategoryLabel(\"K\")", "==")}},
      {"a label against a scalar",
       compare(Neq, var("lab"), lit(1)),
       "`comparison operator !=` is not supported between types `CategoryLabel(\"L\")` and "
       "`binary`",
       {frame_text("CategoryLabel(\"L\")", "binary", "!="),
        frame_text("CategoryLabel(\"L\")", "binary", "!=")}},
      {"bool against bool",
       compare(Eql, var("flag"), var("flag")),
       "`comparison operator ==` is not supported between types `bool` and `bool`",
       {frame_text("bool", "bool", "=="), frame_text("bool", "bool", "==")}},
      {"tensor against jagged",
       compare(Leq, var("vec"), var("jag")),
       "`comparison operator <=` is not supported between types `Array[natural; float]` and "
       "`JaggedArray[N; natural]`",
       {frame_text("Array[natural; float]", "JaggedArray[N; natural]", "<="),
        frame_text("Array[natural; float]", "JaggedArray[N; natural]", "<=")}},
      // Shapes are unified before the elements are looked at: no element frame.
      {"tensors of different ranks",
       compare(Lt, var("vec"), var("mat")),
       "`comparison operator <` is not supported between types `Array[natural; float]` and "
       "`Array[natural, natural; int]`",
       {vec_mat, vec_mat}},
      {"tensors of lengths N and M",
       compare(Lt, var("vN"), var("vM")),
       "`comparison operator <` is not supported between types `Array[N; int]` and "
       "`Array[M; int]`",
       {frame_text("Array[N; int]", "Array[M; int]", "<"),
        frame_text("Array[N; int]", "Array[M; int]", "<")}},
      {"elements that cannot be compared",
       compare(Geq, var("vbool"), var("vec")),
       "`comparison operator >=` is not supported between types `bool` and `float`",
       {frame_text("bool", "float", ">="),
        frame_text("Array[natural; bool]", "Array[natural; float]", ">="),
        frame_text("Array[natural; bool]", "Array[natural; float]", ">=")}},
      // Elements that compare (a stream against a scalar) but have no common element type.
      {"a tensor of streams against a tensor of naturals",
       compare(Eql, var("vstream"), var("vN")),
       "`comparison operator ==` is not supported between types `Array[natural; "
       "Stream[natural]]` and `Array[N; int]`",
       {frame_text("Array[natural; Stream[natural]]", "Array[N; int]", "=="),
        frame_text("Array[natural; Stream[natural]]", "Array[N; int]", "==")}},
      {"a stream of label tensors against a float",
       compare(Gt, var("svlab"), var("f")),
       "`comparison operator >` is not supported between types `CategoryLabel(\"L\")` and "
       "`float`",
       {frame_text("CategoryLabel(\"L\")", "float", ">"),
        frame_text("Array[natural; CategoryLabel(\"L\")]", "float", ">"),
        frame_text("Stream[Array[natural; CategoryLabel(\"L\")]]", "float", ">"),
        frame_text("Stream[Array[natural; CategoryLabel(\"L\")]]", "float", ">")}},
      {"total dicts with different keys",
       compare(Eql, var("td"), var("tdf")),
       "`comparison operator == (incompatible key types)` is not supported between types "
       "`TotalDict[natural; float]` and `TotalDict[float; float]`",
       {frame_text("TotalDict[natural; float]", "TotalDict[float; float]", "=="),
        frame_text("TotalDict[natural; float]", "TotalDict[float; float]", "==")}},
      {"two partial dicts",
       compare(Eql, var("pd"), var("pd")),
       "`comparison operator ==` is not supported between types `PartialDict[natural; "
       "natural]` "
       "and `PartialDict[natural; natural]`",
       {frame_text("PartialDict[natural; natural]", "PartialDict[natural; natural]", "=="),
        frame_text("PartialDict[natural; natural]", "PartialDict[natural; natural]", "==")}},
      {"a range whose bound is a float",
       compare(Lt, var("ifl"), var("n")),
       "Incompatible types: `f` and `natural`",
       {frame_text("f", "natural", "<"), frame_text("f", "natural", "<")}},
      // The retry with the set's element type has a frame of its own, before the first one.
      {"an element of strings against 1",
       compare(Eql, var("estr"), lit(1)),
       "`comparison operator ==` is not supported between types `Literal[\"a\"]` and `binary`",
       {frame_text("Literal[\"a\"]", "binary", "=="),
        frame_text("ElementOf[stream([\"a\"])]", "binary", "=="),
        frame_text("ElementOf[stream([\"a\"])]", "binary", "==")}},
  };
  // The two Infer frames of the comparison node follow the rule's.
  expect_failures(comparison_env, failures, 2);
}

// Both labels belong to category `L`, so the pair itself is acceptable and `==` would succeed. It
// is the operator that is refused, with a message and code of its own instead of the "not
// supported between types" text of the table above.
TEST(ComparisonsTest, OrderingLabelsIsAConversionError) {
  TypingEnv env = comparison_env();
  auto result = infer_type(env, compare(ComparisonOp::Lt, var("lab"), var("lab")));
  const TypingError* error = failure_of(result);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(diagnostics::type_error_message(*error->error),
            "The comparison operator `<` is not supported for category-label values.\n\nOnly "
            "`==` and `!=` are allowed.");
  EXPECT_EQ(diagnostics::code_text(diagnostics::typing_error_code(*error->error)), "E-TE0505");
  const std::string frame = frame_text("CategoryLabel(\"L\")", "CategoryLabel(\"L\")", "<");
  // The list continues with frames of the enclosing inference, which `resize` cuts off. Were there
  // fewer than two frames, `resize` would pad with empty strings and the comparison below would
  // fail.
  std::vector<std::string> frames = frames_of(*error);
  frames.resize(2);
  EXPECT_EQ(frames, (std::vector<std::string>{frame, frame}));
}

TEST(ComparisonsTest, OperandsFirstLeftToRightAndTheOperatorSpanLocatesTheFrames) {
  TypingEnv env = comparison_env();
  // Both operands unbound: the left one's error only.
  auto unbound = infer_type(env, compare(ComparisonOp::Eql, var("nope"), var("nada")));
  ASSERT_NE(failure_of(unbound), nullptr);
  // Only `nope` is looked for. Finding it shows that the left operand is inferred first and that
  // its error ends the inference.
  EXPECT_NE(message_of(unbound).find("nope"), std::string::npos) << message_of(unbound);

  // `line(7)` is the location given to the operator; the other comparisons in these tests leave
  // that argument out.
  auto failing = infer_type(env, compare(ComparisonOp::Eql, var("sn"), var("sn"), line(7)));
  ASSERT_NE(failure_of(failing), nullptr);
  const auto& frames = failure_of(failing)->call_stack.items;
  for (std::size_t i = 0; i < 2; ++i) {
    // `get_if` yields null when the entry is another kind of frame, so the assertion below guards
    // the read of `loc`.
    const auto* frame = std::get_if<diagnostics::TypingFrame::CheckComparison>(&frames[i].value);
    ASSERT_NE(frame, nullptr);
    // Both frames must carry the operator's location, not that of either operand.
    EXPECT_EQ(frame->loc, line(7));
  }

  // A comparison is never a function.
  const PendingArgs args = PendingArgs{}.push(SharedType(static_natural()));
  // The left operand is unbound on purpose. The message is still the one about a function, so
  // pending arguments are rejected before any operand is inferred.
  auto applied =
      infer_type_with_arguments(env, compare(ComparisonOp::Eql, var("nope"), var("n")), args);
  ASSERT_NE(failure_of(applied), nullptr);
  EXPECT_EQ(message_of(applied).rfind("Expected a function, but got a comparison expression", 0),
            0u)
      << message_of(applied);
}

// The compact static form stores a scalar as a bare kind, while the dynamic form stores a whole
// type. Converting to the dynamic form therefore has to pick a mode, and converting to the static
// form has to refuse what a bare kind cannot express.
TEST(ComparisonsTest, StaticAndDynamicCasesConvertBothWays) {
  using C = DynamicComparisonCase;
  using S = StaticComparisonCase;
  // Back from the compact form, a scalar is the dynamic scalar of its kind.
  const C back = from_static_comparison_case(
      S(S::TensorLikeScalar{TensorLikeSpec{make_tensor_spec({}, u(static_natural()))},
                            Rc<S>(S(S::Scalar{ComparableScalars{ScalarKind::Integer}}))}));
  const std::string back_form = support::debug_string(back);
  // The beginning and the end are checked separately, which leaves the printed spec between them
  // free to change. The integer kind survives the conversion and gains `mode: Dynamic`.
  EXPECT_EQ(back_form.rfind("TensorLikeVsScalar(Tensor(TensorSpec", 0), 0u) << back_form;
  EXPECT_TRUE(back_form.ends_with(", Scalar(Scalar { mode: Dynamic, kind: Integer }))"))
      << back_form;
  // A dynamic scalar has no compact form.
  auto refused = to_static_comparison_case(C(C::StreamVsScalar{
      Rc<C>(C(C::Scalar{Rc<Type>(scalar_of(ScalarKind::Float, Stage::Dynamic))}))}));
  // The dynamic scalar sits inside a `StreamVsScalar`, so this also shows that a refusal of the
  // inner case becomes the result of the whole conversion.
  const TypingError* error = failure_of(refused);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(diagnostics::type_error_message(*error->error),
            "Invalid comparison involving an operand of type `float!`.\n\nComparison operands in "
            "this position must be scalar values.");
  EXPECT_EQ(diagnostics::code_text(diagnostics::typing_error_code(*error->error)), "E-TE0507");
  // The conversion is called directly, outside inference, so no typing frame has been added to the
  // error.
  EXPECT_TRUE(error->call_stack.items.empty());
  // A range compares as a natural.
  TypingEnv env = comparison_env();
  // `RangeNat` holds a typed expression, so `N` has to go through inference first. `std::get`
  // throws if that inference returned an error instead of an expression.
  const ExprRef bound = std::get<ExprRef>(infer_type(env, var("N")));
  auto range = to_static_comparison_case(C(C::Scalar{Rc<Type>(Type(Type::RangeNat{bound}))}));
  ASSERT_EQ(failure_of(range), nullptr);
  // The bound `N` does not appear in the result: the range is reduced to its kind, `Natural`.
  EXPECT_EQ(support::debug_string(std::get<S>(range)), "Scalar(ComparableScalars(Natural))");
}

// Runs inference on trees `kDeepLevels` deep, once with the comparison at the root and once with a
// failing one at the innermost level, to check that depth changes neither the result nor the
// error.
TEST(ComparisonsTest, ComparisonsAtTheTopAndBottomOfDeepSums) {
  constexpr int kDepth = testing_depth::kDeepLevels;
  LRef sum = var("n");
  // Each pass makes the previous sum the left operand of a new addition, so `n` ends up at the
  // bottom and the nesting grows to the left. Adding `xf` makes the sum `float!`, and the static
  // `f` is raised to match it in the comparison.
  for (int i = 0; i < kDepth; ++i) {
    sum = e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add), sum,
                                                  var("xf")));
  }
  EXPECT_EQ(comparison_typed(compare(ComparisonOp::Leq, sum, var("f"))).type,
            "Comparison[float!, float!]");
  // A failing comparison at the bottom of a deep chain of comparisons against streams.
  LRef chain = compare(ComparisonOp::Eql, var("sn"), var("sn"));
  // Every new comparison takes the previous chain as its left operand. Left operands are inferred
  // first, so inference goes down through all levels to `sn == sn` before any outer pair is
  // judged.
  for (int i = 0; i < kDepth; ++i) chain = compare(ComparisonOp::Eql, chain, var("n"));
  TypingEnv env = comparison_env();
  auto result = infer_type(env, chain);
  ASSERT_NE(failure_of(result), nullptr);
  // The whole message is matched: the innermost error comes up through every level unchanged, and
  // none of the outer comparisons replaces it with one about its own operands.
  EXPECT_EQ(message_of(result),
            "`comparison operator ==` is not supported between types `Stream[natural]` and "
            "`Stream[natural]`");
}

}  // namespace
}  // namespace bq::typing
