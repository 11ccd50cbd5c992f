/*
 * Checks the exact wording of typing frames and type errors, and the source span that a frame
 * reports. The fixture builds small types, each text test lists records beside their expected
 * text, and one loop formats them all. The records are filled by position, so adding or moving a
 * field changes what these initialisers mean.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"

namespace bq::diagnostics {
namespace {

using Ty = ast::Type<ast::TypedPhase>;

class TypingTexts : public ::testing::Test {
 protected:
  static TypeRef boolean() { return TypeRef(std::make_shared<const Ty>(Ty::Bool{})); }
  static TypeRef floating() {
    return TypeRef(
        std::make_shared<const Ty>(Ty::Scalar{ast::Stage::Static, ast::ScalarKind::Float}));
  }
  // Copies the type out of its reference into a new located node with an empty span, so the result
  // does not share the node of `t`.
  static LocatedTypeRef located(TypeRef t) {
    return LocatedTypeRef(std::make_shared<const ast::Located<Ty>>(ast::Located<Ty>{*t, {}}));
  }
};

TEST_F(TypingTexts, FrameTexts) {
  using F = TypingFrame;
  ast::SrcSpan none;
  struct Case {
    TypingFrame frame;
    const char* text;
  };
  // InferSupertype prints its argument types in reverse of the stored order: {bool, float} is
  // written as `float, bool`. The two CheckTensorFold cases differ in their axes, where
  // std::nullopt drops the "along axis" part and a list of 0 and 2 prints `0, 2`.
  const Case cases[] = {
      {{F::InferSupertype{boolean(), {boolean(), floating()}, none}},
       "inferring the result type of `bool` applied to argument types `float, bool`"},
      {{F::CheckTensorFold{ast::OverloadedFoldOp::Sum, floating(), std::nullopt, none}},
       "checking if type `float` can be folded with `sum`"},
      {{F::CheckTensorFold{ast::OverloadedFoldOp::Max, floating(),
                           std::vector<ast::Located<std::uint64_t>>{{0, {}}, {2, {}}}, none}},
       "checking if type `float` can be folded with `max` along axis `0, 2`"},
      {{F::CheckComparison{floating(), boolean(), ast::ComparisonOp::Leq, none}},
       "checking if types `float` and `bool` can be compared with `<=`"},
      {{F::CheckBinaryNumericOp{floating(), floating(), ast::BinaryNumericOp::Pow, none}},
       "checking if types `float` and `float` can be combined with numeric operator `**`"},
      {{F::CheckBinaryLogicalOp{boolean(), boolean(), ast::BinaryLogicalOp::And, none}},
       "checking if types `bool` and `bool` can be combined with logical operator `&&`"},
      {{F::CheckUnaryLogicalOp{boolean(), {}, none}},
       "checking if type `bool` supports unary logical operator `!`"},
      {{F::CheckUnaryNumericOp{floating(), ast::UnaryNumericOp::Neg, none}},
       "checking if type `float` supports unary numeric operator `-`"},
      {{F::CheckTensorLikeOp{floating(), ast::ShapeOp::len_at({1, {}}), none}},
       "checking if type `float` supports `len_at(1)`"},
      {{F::CheckMonoid{floating(), ast::OverloadedFoldOp::Prod, none}},
       "checking if type `float` can be reduced with `prod`"},
      {{F::CheckToBool{floating(), none}}, "checking if type `float` is convertible to Bool"},
  };
  for (const Case& c : cases) EXPECT_EQ(typing_frame_text(c.frame), c.text);
}

TEST_F(TypingTexts, FrameLocations) {
  // A frame built with a span must give back that same span, while frames left with default fields
  // must report none instead of failing.
  ast::SrcSpan here = ast::SrcSpan::real("m.py", {4, 1}, {4, 6});
  EXPECT_EQ(typing_frame_location({TypingFrame::CheckFoldable{floating(), here}}), here);
  EXPECT_TRUE(typing_frame_location({TypingFrame::CheckPattern{}}).is_none());
  EXPECT_TRUE(typing_frame_location({TypingFrame::Infer{}}).is_none());
}

TEST_F(TypingTexts, TypeErrorMessages) {
  using TE = TypeErrorMessage;
  struct Case {
    TE error;
    const char* text;
  };
  // ExpectedFunction reverses its stored arguments as the frames do, but DimensionMismatch keeps
  // both of its lists in order. Its counts come from the list lengths, here 2 and 3, and a
  // dimension without a type prints as `:`. That shape is bracketed, whereas the shape in the
  // LenAtExceedsDimension text is a bare type list, so the one-element shape reads `float`.
  const Case cases[] = {
      {{TE::ExpectedFunction{"`x`", {boolean(), floating()}, {}}},
       "Expected a function, but got `x` applied to argument(s) of type `float, bool`.\n\nPossible "
       "fix: pass a function (e.g. a lambda), or remove the extra argument(s)."},
      {{TE::DimensionMismatch{
           {std::nullopt, located(boolean())}, {floating(), floating(), boolean()}, {}}},
       "Too many subscripts: the array has 2 dimension(s) (shape `[:, bool]`), but 3 subscript(s) "
       "were given (types: `float, float, bool`).\n\nPossible fix: give the array at most one "
       "subscript per dimension."},
      {{TE::LenAtExceedsDimension{3, {located(floating())}, {}}},
       "`len_at(3)` is out of range: the array with shape float has no axis 3"},
      {{TE::IncompatibleTypes{boolean(), floating(), {}}},
       "Incompatible types: `bool` and `float`"},
      {{TE::CouldNotInferFunction{located(boolean()), located(floating())}},
       "Internal error: could not infer the function supertype of `bool -> float` because no "
       "information about the argument type is available."},
  };
  for (const Case& c : cases) EXPECT_EQ(type_error_message(c.error), c.text);
}

}  // namespace
}  // namespace bq::diagnostics
