// The numeric operators through inference: result types of scalars, ranges, arrays and
// dictionaries, their evidence, and the messages and frames of unsupported operands.
#include <gtest/gtest.h>

#include "ast/dictionary.h"
#include "diagnostics/records/type_error.h"
#include "support/debug_writer.h"
#include "deep_levels.h"
#include "inference_cases.h"
#include "operand_env.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::BinaryNumericOp;
using ast::ScalarKind;
using ast::Stage;
using ast::UnaryNumericOp;

// Operator and node are left without spans, since the tests here compare types, messages and frame
// texts and no locations.
LRef numeric_op(BinaryNumericOp op, LRef lhs, LRef rhs) {
  return e(ast::build::overloaded_binary_numeric(ast::located(op), std::move(lhs), std::move(rhs)));
}
LRef un(UnaryNumericOp op, LRef arg) {
  return e(ast::build::overloaded_unary_numeric(ast::located(op), std::move(arg)));
}

// One axis indexed by static naturals, so with float elements it prints as Array[natural; float].
Type natural_vector(Type element) {
  return Type::Tensor{make_tensor_spec({DimSpec::of(u(static_natural()))}, u(std::move(element)))};
}

// Operands of every kind: literals for static scalars, declared names for the rest.
TypingEnv operand_env() {
  TypingEnv env;
  const Type integer = scalar(Stage::Static, ScalarKind::Integer);
  const Type real = scalar(Stage::Static, ScalarKind::Float);
  declare_scalar_operands(env);
  // Has to come after the scalar operands, because nothing in this function declares N itself and
  // the range is built in this environment. The same ref serves as the key of tdN and the axis of
  // jag and vN, so they agree on the index type.
  const TypeRef below_n = range_below(env, var("N"));
  env.declare(name("vec"), natural_vector(real));
  // Two axes against the single one of vec, which gives the tests a pair of different ranks.
  env.declare(name("mat"), Type::Tensor{make_tensor_spec(
                               {DimSpec::of(u(static_natural())), DimSpec::of(u(static_natural()))},
                               u(integer))});
  // The dictionaries differ in one respect at a time: tdN and tdf change the key type, tdb, tdbool
  // and tdv the value type. td with tdf therefore fails on keys alone, and tdv makes a rule go
  // through a dictionary and then an array.
  env.declare(name("td"), make_total_dict_type(u(static_natural()), u(real)));
  env.declare(name("tdN"), make_total_dict_type(below_n, u(real)));
  env.declare(name("tdb"), make_total_dict_type(u(static_natural()), u(static_binary())));
  env.declare(name("tdbool"), make_total_dict_type(u(static_natural()), u(bool_type())));
  env.declare(name("tdf"), make_total_dict_type(u(real), u(real)));
  env.declare(name("tdv"), make_total_dict_type(u(static_natural()), u(natural_vector(real))));
  env.declare(name("vbool"), natural_vector(bool_type()));
  env.declare(name("jag"), Type::Jagged{JaggedSpec{{DimSpec::of(below_n)}, u(static_natural())}});
  // A vector whose length comes from the data, and one whose axis is specified by N.
  env.declare(name("vdata"), Type::Tensor{make_tensor_spec({DimSpec{}}, u(real))});
  // Integer elements against the float ones of vdata, so their sum shows two things at once: N
  // comes from this operand and float from the other.
  env.declare(name("vN"), Type::Tensor{make_tensor_spec({DimSpec::of(below_n)}, u(integer))});
  // Elements of sets: of the first 2 naturals, of a range of integers, of a set of strings.
  env.declare(name("e2"), element_of_set(env, e(ast::build::to_stream(lit(2)))));
  // The range starts at -1, so its elements are int and not natural.
  env.declare(name("eint"), element_of_set(env, range_from(lit(-1), lit(5))));
  // Its element type is the literal type of "a", which no numeric rule accepts even after the set
  // has been resolved.
  env.declare(name("estr"), element_of_set(env, e(ast::build::to_stream(list({str("a")})))));
  return env;
}

// type is the displayed type, where a trailing ! marks the dynamic stage: natural is static and
// natural! is dynamic.
struct NumericCase {
  const char* what;
  LRef expr;
  const char* type;
};

// Builds a new environment for each row, so that nothing one inference leaves behind can affect
// the next row.
void expect_numeric_types(const std::vector<NumericCase>& cases) {
  for (const NumericCase& c : cases) {
    TypingEnv env = operand_env();
    EXPECT_EQ(type_of(infer_type(env, c.expr)), c.type) << c.what;
  }
}

TEST(NumericOperatorsTest, BinaryScalarKindsAndStages) {
  using enum BinaryNumericOp;
  // The kind depends on both operands. Two binaries add up to natural, since 1 + 1 = 2, and
  // subtract to int, since 0 - 1 = -1, but natural - natural stays natural. Dividing gives float
  // unless both sides are binary. Two ranges subtract to int, while a range minus a natural gives
  // natural. One dynamic operand is enough to make the result dynamic, as in int ** natural!,
  // which is int!.
  expect_numeric_types({
      {"binary + binary", numeric_op(Add, var("b"), var("b")), "natural"},
      {"binary - binary", numeric_op(Sub, var("b"), var("b")), "int"},
      {"binary * binary", numeric_op(Mul, var("b"), var("b")), "binary"},
      {"binary / binary", numeric_op(Div, var("b"), var("b")), "binary"},
      {"binary % binary", numeric_op(Rem, var("b"), var("b")), "binary"},
      {"binary ** binary", numeric_op(Pow, var("b"), var("b")), "binary"},
      {"max(binary, binary)", numeric_op(Max, var("b"), var("b")), "binary"},
      {"binary - natural", numeric_op(Sub, var("b"), var("n")), "natural"},
      {"natural - natural", numeric_op(Sub, var("n"), var("n")), "natural"},
      {"natural / natural", numeric_op(Div, var("n"), var("n")), "float"},
      {"binary / natural", numeric_op(Div, var("b"), var("n")), "float"},
      {"natural + int", numeric_op(Add, var("n"), var("k")), "int"},
      {"int + float", numeric_op(Add, var("k"), var("f")), "float"},
      {"float % int", numeric_op(Rem, var("f"), var("k")), "float"},
      {"int ** natural!", numeric_op(Pow, var("k"), var("xn")), "int!"},
      {"min(float!, binary)", numeric_op(Min, var("xf"), var("b")), "float!"},
      {"binary! * binary", numeric_op(Mul, var("xb"), var("b")), "binary!"},
      {"RangeNat(N) - RangeNat(M)", numeric_op(Sub, var("iN"), var("iM")), "int"},
      {"RangeNat(N) - natural", numeric_op(Sub, var("iN"), var("n")), "natural"},
      {"RangeNat(N) + binary", numeric_op(Add, var("iN"), var("b")), "natural"},
      {"RangeNat(N) + int!", numeric_op(Add, var("iN"), var("xk")), "int!"},
      // A range below the constant 2 is binary.
      {"RangeNat(2) + RangeNat(2)", numeric_op(Add, var("i2"), var("i2")), "natural"},
      {"literals 1 + 2", numeric_op(Add, lit(1), lit(2)), "natural"},
      // Normalisation reads an element of range(2) as binary; other sets give their element.
      {"element of range 2 / binary", numeric_op(Div, var("e2"), var("b")), "binary"},
      {"element of range(-1, 5) * natural", numeric_op(Mul, var("eint"), var("n")), "int"},
  });
}

TEST(NumericOperatorsTest, UnaryScalarTable) {
  using enum UnaryNumericOp;
  // Operators that leave a natural unchanged keep the exact range, so abs and floor of iN still
  // print N, while negation widens it to int and sin to float. Floor and ceil bring a float back
  // to int, but ceil of a binary gives natural. The stage of the operand carries over to the
  // result in each row.
  expect_numeric_types({
      {"-natural", un(Neg, var("n")), "int"},
      {"-binary!", un(Neg, var("xb")), "int!"},
      {"-float", un(Neg, var("f")), "float"},
      {"abs(int)", un(Abs, var("k")), "natural"},
      {"abs(binary)", un(Abs, var("b")), "binary"},
      {"abs(float!)", un(Abs, var("xf")), "float!"},
      {"sqrt(binary)", un(Sqrt, var("b")), "float"},
      {"log2(int!)", un(Log2, var("xk")), "float!"},
      {"atanh(natural)", un(Atanh, var("n")), "float"},
      {"floor(float!)", un(Floor, var("xf")), "int!"},
      {"ceil(binary)", un(Ceil, var("b")), "natural"},
      {"ceil(int)", un(Ceil, var("k")), "int"},
      {"abs(RangeNat(N))", un(Abs, var("iN")), "N"},
      {"floor(RangeNat(N))", un(Floor, var("iN")), "N"},
      {"-RangeNat(N)", un(Neg, var("iN")), "int"},
      {"sin(RangeNat(N))", un(Sin, var("iN")), "float"},
      {"-RangeNat(2)", un(Neg, var("i2")), "int"},
      {"abs(element of range 2)", un(Abs, var("e2")), "binary"},
      {"-(element of range(-1, 5))", un(Neg, var("eint")), "int"},
  });
}

TEST(NumericOperatorsTest, BroadcastOverArraysAndDictionaries) {
  using enum BinaryNumericOp;
  using enum UnaryNumericOp;
  // The scalar rule is applied to the element type and the container keeps its shape. tdv * xf
  // goes down twice, through the dictionary and then the array, to float * float! = float!. Nested
  // lists count as one array with two axes, hence Array[2, 1; float]. An axis without an index
  // type takes that of the other operand, in either order. In {1: 2} the key 1 is binary and stays
  // so, while the value natural / natural becomes float.
  expect_numeric_types({
      {"[1.0, 2.0] + int", numeric_op(Add, list({flt(1.0), flt(2.0)}), var("k")),
       "Array[2; float]"},
      {"int! * [1, 2]", numeric_op(Mul, var("xk"), list({lit(1), lit(2)})), "Array[2; int!]"},
      {"[1, 2] - [3, 4]", numeric_op(Sub, list({lit(1), lit(2)}), list({lit(3), lit(4)})),
       "Array[2; natural]"},
      {"-[1, 2]", un(Neg, list({lit(1), lit(2)})), "Array[2; int]"},
      {"exp([[1], [2]])", un(Exp, list({list({lit(1)}), list({lit(2)})})), "Array[2, 1; float]"},
      {"abs of a declared matrix", un(Abs, var("mat")), "Array[natural, natural; natural]"},
      {"TotalDict + binary", numeric_op(Add, var("td"), var("b")), "TotalDict[natural; float]"},
      {"binary + TotalDict[natural; binary]", numeric_op(Add, var("b"), var("tdb")),
       "TotalDict[natural; natural]"},
      {"TotalDict of vectors * float!", numeric_op(Mul, var("tdv"), var("xf")),
       "TotalDict[natural; Array[natural; float!]]"},
      {"int * JaggedArray[N; natural]", numeric_op(Mul, var("k"), var("jag")),
       "JaggedArray[N; int]"},
      {"JaggedArray[N; natural] - binary!", numeric_op(Sub, var("jag"), var("xb")),
       "JaggedArray[N; natural!]"},
      {"floor(JaggedArray[N; natural])", un(Floor, var("jag")), "JaggedArray[N; natural]"},
      {"inferred length meets N", numeric_op(Add, var("vdata"), var("vN")), "Array[N; float]"},
      {"N meets inferred length", numeric_op(Add, var("vN"), var("vdata")), "Array[N; float]"},
      {"{1: 2} / natural", numeric_op(Div, dict({{lit(1), lit(2)}}), var("n")),
       "PartialDict[binary; float]"},
  });
}

// R selects the kind of evidence record to read from the root, so it has to match the operator:
// BinaryNumericDict for numeric_op and UnaryNumericDict for un.
template <class R>
std::string numeric_evidence_of(const LRef& expr) {
  TypingEnv env = operand_env();
  return evidence_text<R>(infer_type(env, expr));
}

TEST(NumericOperatorsTest, EvidenceOfTheChosenCase) {
  using enum BinaryNumericOp;
  EXPECT_EQ(numeric_evidence_of<BinaryNumericDict>(numeric_op(Add, var("n"), var("f"))), "Scalar");
  // The evidence names the scalar kind Natural even though the type of abs(iN) remains the range
  // N.
  EXPECT_EQ(numeric_evidence_of<UnaryNumericDict>(un(UnaryNumericOp::Abs, var("iN"))),
            "Scalar(Natural)");
  // The evidence nests: the outer case says that a scalar meets an array, and the inner Scalar is
  // the case used for the elements.
  const std::string vector_case =
      numeric_evidence_of<BinaryNumericDict>(numeric_op(Mul, var("k"), list({lit(1), lit(2)})));
  // Compares only the start of the text, so the details of the tensor spec stay free to change.
  EXPECT_EQ(vector_case.rfind("ScalarVsTensorLike(Scalar, Tensor(TensorSpec", 0), 0u)
      << vector_case;
}

TEST(NumericOperatorsTest, UnsupportedOperandsReportKindTypesAndFrames) {
  using enum BinaryNumericOp;
  // The message names the innermost pair of types that was refused, and the frames run from there
  // outwards: sqrt of [flag] reports bool, then the frame for bool, then the one for Array[1;
  // bool]. Operands refused as a whole, such as vec + mat with ranks 1 and 2, give a single frame
  // because no element is reached. A key mismatch adds its reason to the operator in the message
  // but not in the frame. The literal 1 is typed binary, so label + 1 mentions binary and not
  // natural.
  const std::vector<OperatorFailure> failures = {
      {"label + 1",
       numeric_op(Add, var("lab"), lit(1)),
       "`numeric operator +` is not supported between types `CategoryLabel(\"L\")` and `binary`",
       {"checking if types `CategoryLabel(\"L\")` and `binary` can be combined with numeric "
        "operator `+`"}},
      {"abs of a total dict",
       un(UnaryNumericOp::Abs, var("tdN")),
       "`numeric operator abs` is not supported for type `TotalDict[N; float]`",
       {"checking if type `TotalDict[N; float]` supports unary numeric operator `abs`"}},
      {"sqrt of a bool array",
       un(UnaryNumericOp::Sqrt, list({var("flag")})),
       "`numeric operator sqrt` is not supported for type `bool`",
       {"checking if type `bool` supports unary numeric operator `sqrt`",
        "checking if type `Array[1; bool]` supports unary numeric operator `sqrt`"}},
      {"bool dict - natural",
       numeric_op(Sub, var("tdbool"), var("n")),
       "`numeric operator -` is not supported between types `bool` and `natural`",
       {"checking if types `bool` and `natural` can be combined with numeric operator `-`",
        "checking if types `TotalDict[natural; bool]` and `natural` can be combined with numeric "
        "operator `-`"}},
      {"vectors of different ranks",
       numeric_op(Add, var("vec"), var("mat")),
       "`numeric operator +` is not supported between types `Array[natural; float]` and "
       "`Array[natural, natural; int]`",
       {"checking if types `Array[natural; float]` and `Array[natural, natural; int]` can be "
        "combined with numeric operator `+`"}},
      {"dicts with different keys",
       numeric_op(Mul, var("td"), var("tdf")),
       "`numeric operator * (incompatible key types)` is not supported between types "
       "`TotalDict[natural; float]` and `TotalDict[float; float]`",
       {"checking if types `TotalDict[natural; float]` and `TotalDict[float; float]` can be "
        "combined with numeric operator `*`"}},
      {"bool vector + float vector",
       numeric_op(Add, var("vbool"), var("vec")),
       "`numeric operator +` is not supported between types `bool` and `float`",
       {"checking if types `bool` and `float` can be combined with numeric operator `+`",
        "checking if types `Array[natural; bool]` and `Array[natural; float]` can be combined "
        "with numeric operator `+`"}},
      {"tensor + jagged",
       numeric_op(Add, var("vec"), var("jag")),
       "`numeric operator +` is not supported between types `Array[natural; float]` and "
       "`JaggedArray[N; natural]`",
       {"checking if types `Array[natural; float]` and `JaggedArray[N; natural]` can be combined "
        "with numeric operator `+`"}},
      // The retry with the set's element type shows its own frame before the first one.
      {"element of strings + 1",
       numeric_op(Add, var("estr"), lit(1)),
       "`numeric operator +` is not supported between types `Literal[\"a\"]` and `binary`",
       {"checking if types `Literal[\"a\"]` and `binary` can be combined with numeric operator "
        "`+`",
        "checking if types `ElementOf[stream([\"a\"])]` and `binary` can be combined with "
        "numeric operator `+`"}},
      {"partial dict + partial dict",
       numeric_op(Add, dict({{lit(1), lit(2)}}), dict({{lit(1), lit(2)}})),
       "`numeric operator +` is not supported between types `PartialDict[binary; natural]` and "
       "`PartialDict[binary; natural]`",
       {"checking if types `PartialDict[binary; natural]` and `PartialDict[binary; natural]` can "
        "be combined with numeric operator `+`"}},
      {"stream + natural",
       numeric_op(Add, range_to(lit(4)), var("n")),
       "`numeric operator +` is not supported between types `Stream[natural]` and `natural`",
       {"checking if types `Stream[natural]` and `natural` can be combined with numeric operator "
        "`+`"}},
  };
  // Passes the function itself and not an environment, so the helper can create environments as it
  // needs them.
  expect_failures(operand_env, failures);
}

TEST(NumericOperatorsTest, CheckingAgainstAnExpectedType) {
  TypingEnv env = operand_env();
  // The sum of two binaries is natural, which lies between the two expected types tried below: it
  // fits float and does not fit binary.
  const LRef sum = numeric_op(BinaryNumericOp::Add, var("b"), var("b"));
  EXPECT_EQ(failure_of(check_type(env, sum, unlocated(scalar(Stage::Static, ScalarKind::Float)))),
            nullptr);
  // An expected binary does not narrow the sum, because 1 + 1 = 2 is outside it; the message names
  // the natural that was inferred.
  const auto narrower = check_type(env, sum, unlocated(static_binary()));
  ASSERT_NE(failure_of(narrower), nullptr);
  // Only the start of the message is compared, as rfind with position 0 finds nothing but a
  // prefix.
  EXPECT_EQ(diagnostics::type_error_message(*failure_of(narrower)->error)
                .rfind("Could not match actual type `natural` with expected `binary`", 0),
            0u);
}

TEST(NumericOperatorsTest, LeftDeepChainAsALoopBuildsIt) {
  // e = e + k * xf, repeated: far deeper than the ordinary stack.
  constexpr int kDepth = testing_depth::kDeepLevels;
  // The first round already turns the natural into float!, since k * xf is int * float!, and later
  // rounds must keep it there.
  LRef ok = var("n");
  // The label is at the bottom of the chain, so the first addition built is the one that fails.
  LRef bad = var("lab");
  for (int i = 0; i < kDepth; ++i) {
    // The left operand grows while the right one stays a single product: after two rounds the tree
    // is (n + k * xf) + k * xf.
    ok =
        numeric_op(BinaryNumericOp::Add, ok, numeric_op(BinaryNumericOp::Mul, var("k"), var("xf")));
    // Adds one level around the failing addition per round, so the error has to pass out through
    // all of them.
    bad = numeric_op(BinaryNumericOp::Add, bad, var("n"));
  }
  TypingEnv env = operand_env();
  EXPECT_EQ(type_of(infer_type(env, ok)), "float!");
  const auto result = infer_type(env, bad);
  // Guards the dereference below, since failure_of returns null for a result that typed.
  ASSERT_NE(failure_of(result), nullptr);
  // The operands named are those of the innermost addition, lab and n, so the depth around it does
  // not alter the message.
  EXPECT_EQ(diagnostics::type_error_message(*failure_of(result)->error),
            "`numeric operator +` is not supported between types `CategoryLabel(\"L\")` and "
            "`natural`");
}

}  // namespace
}  // namespace bq::typing
