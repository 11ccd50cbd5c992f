// Types against their exact printed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/printing/display.h"
#include "ast/printing/printers.h"
#include "ast/printing/trees.h"

namespace bq::ast {
namespace {

template <class P>
class TypeText : public ::testing::Test {};
using Phases = ::testing::Types<LatexPhase, TypedPhase, PlainPhase>;
TYPED_TEST_SUITE(TypeText, Phases);

TYPED_TEST(TypeText, EveryVariant) {
  using T = trees::Trees<TypeParam>;
  using Ty = Type<TypeParam>;
  const auto natural = T::scalar(ScalarKind::Natural);
  const auto real = T::scalar(ScalarKind::Float);
  const auto integer = T::scalar(ScalarKind::Integer);
  const auto fn = T::arrow(natural, real);
  const std::vector<std::pair<TypeRef<TypeParam>, std::string>> cases = {
      {T::ty(typename Ty::Bool{}), "bool"},
      {T::ty(typename Ty::String{}), "str"},
      {T::literal_strings({"a", "b"}), "Literal[\"a\", \"b\"]"},
      {T::literal_strings({}), "Literal[]"},
      {T::literal_strings({"say \"hi\"", "back\\slash"}),
       "Literal[\"say \\\"hi\\\"\", \"back\\\\slash\"]"},
      {T::label("L"), "CategoryLabel(\"L\")"},
      {natural, "natural"},
      {T::scalar(ScalarKind::Float, Stage::Dynamic), "float!"},
      {T::scalar(ScalarKind::Binary, Stage::Dynamic), "binary!"},
      {integer, "int"},
      {real, "float"},
      {T::tensor({T::dim("N"), T::dim("M")}, T::scalar(ScalarKind::Float, Stage::Dynamic)),
       "Array[N, M; float!]"},
      {T::tensor({T::dim_any(), T::dim("N")}, real), "Array[:, N; float]"},
      {T::tensor({}, real), "Array[; float]"},
      {T::tensor({T::dim("N")}, fn), "Array[N; (natural -> float)]"},
      {T::jagged({T::dim("N")}, integer), "JaggedArray[N; int]"},
      {T::ttuple({natural, T::ty(typename Ty::String{})}), "Tuple[natural, str]"},
      {T::ttuple({}), "Tuple[]"},
      {T::ttuple({fn, integer}), "Tuple[natural -> float, int]"},
      {T::stream(natural), "Stream[natural]"},
      {T::stream(fn), "Stream[(natural -> float)]"},
      {fn, "natural -> float"},
      {T::arrow(fn, integer), "(natural -> float) -> int"},
      {T::arrow(natural, T::arrow(real, integer)), "natural -> float -> int"},
      {T::tcmp(T::scalar(ScalarKind::Float, Stage::Dynamic), real), "Comparison[float!, float]"},
      {T::tcmp(fn, fn), "Comparison[natural -> float, natural -> float]"},
      {T::range_nat(T::fv("N")), "N"},
      {T::range_nat(T::bin(BinaryNumericOp::Add, T::fv("n"), T::i(1))), "n + 1"},
      {T::tensor({DimSpec<TypeParam>::of(
                     T::range_nat(T::bin(BinaryNumericOp::Mul, T::fv("n"), T::i(2))))},
                 real),
       "Array[n * 2; float]"},
      {T::element_of(T::fv("S")), "ElementOf[S]"},
      {T::ty(typename Ty::Slice{}), "Slice"},
      {T::ty(typename Ty::Bottom{}), "Never"},
      {T::partial_dict(T::ty(typename Ty::String{}), real), "PartialDict[str; float]"},
      {T::total_dict(T::range_nat(T::fv("N")), integer), "TotalDict[N; int]"},
      {T::total_dict(T::ttuple({natural, T::label("K")}), fn),
       "TotalDict[Tuple[natural, CategoryLabel(\"K\")]; natural -> float]"},
  };
  for (const auto& [type, expected] : cases) {
    EXPECT_EQ(display_type(type->inner), expected);
  }
}

TYPED_TEST(TypeText, ShapeDimensions) {
  using T = trees::Trees<TypeParam>;
  EXPECT_EQ(display_dim(T::dim_any()), ":");
  EXPECT_EQ(display_dim(T::dim("N")), "N");
}

TEST(TypeText, ScalarKindsInMessages) {
  const std::pair<ScalarKind, const char*> cases[] = {{ScalarKind::Binary, "binary"},
                                                      {ScalarKind::Natural, "natural"},
                                                      {ScalarKind::Integer, "integer"},
                                                      {ScalarKind::Float, "float"}};
  for (const auto& [kind, text] : cases) {
    std::string out;
    fmt_scalar_kind(out, kind);
    EXPECT_EQ(out, text);
  }
}

// An arrow is parenthesised at any precedence but the loosest; nothing else reacts to it.
TEST(TypeText, OnlyArrowsReactToPrecedence) {
  using T = trees::Trees<LatexPhase>;
  const auto fn = T::arrow(T::scalar(ScalarKind::Natural), T::scalar(ScalarKind::Float));
  const auto array = T::tensor({T::dim("N")}, T::scalar(ScalarKind::Float));
  for (std::uint64_t p : {1u, 4u, 11u}) {
    std::string arrow_text, array_text;
    print_type(fn->inner, print_env_with_precedence(new_print_env(), p), arrow_text);
    print_type(array->inner, print_env_with_precedence(new_print_env(), p), array_text);
    EXPECT_EQ(arrow_text, "(natural -> float)") << p;
    EXPECT_EQ(array_text, "Array[N; float]") << p;
  }
}

}  // namespace
}  // namespace bq::ast
