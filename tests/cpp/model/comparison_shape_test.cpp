/*
 * Checks how a comparison case found by typing is reduced to the shape of a constraint, and how
 * the type of a compared element gives its scalar kind. Small builders make the nested cases and
 * array specs that the tests feed to comparison_shape_of. The two table tests hold each expected
 * outcome as text, so rows that succeed and rows that fail share one loop. The last test looks
 * into the resulting variant instead, because it must compare the specs and key types carried
 * along.
 */
#include "model/comparison_shape.h"

#include "ast/debug/debug_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "model_test_support.h"
#include "support/debug_writer.h"
#include "typing/typed_trees.h"

namespace bq::model {
namespace {

using typing::JaggedSpec;
using typing::TensorSpec;
using typing::Type;
using typing::testing::any_dim;
using typing::testing::dim;
using typing::testing::dyn;
using typing::testing::label;
using typing::testing::natural;
using typing::testing::range_of;
using typing::testing::real;
using typing::testing::ScalarKind;
using typing::testing::sym;
using typing::testing::t;
using typing::testing::tensor;
using Case = typing::DynamicComparisonCase;

// The innermost level of a comparison. Container cases hold their element comparison as a shared
// Case, so the result is wrapped once more and can be nested directly.
ast::Rc<Case> scalars(Type type) {
  return ast::Rc<Case>(Case{Case::Scalar{ast::Rc<Type>(std::move(type))}});
}
ast::TensorLikeSpec tensor_spec(Type element) {
  return ast::TensorLikeSpec{TensorSpec{{dim(range_of("N"))}, t(std::move(element))}};
}
// Differs from tensor_spec in the variant alternative it holds, which is what makes the same
// TensorLikeVsTensorLike case accepted for one and refused for the other.
ast::TensorLikeSpec jagged_spec(Type element) {
  return ast::TensorLikeSpec{JaggedSpec{{any_dim()}, t(std::move(element))}};
}

TEST(ComparisonShape, ScalarKindOfTheComparedElements) {
  struct Row {
    Type type;
    std::string expected;  // the kind, or the error message
  };
  // A bounded range counts as Natural, like the plain natural type. An array has no scalar kind,
  // even though its elements are floats.
  const Row rows[] = {
      {dyn(ScalarKind::Float), "Float"},
      {natural(), "Natural"},
      {range_of("N"), "Natural"},
      {tensor({any_dim()}, real()),
       "Invalid comparison involving an operand of type `Array[:; float]`.\n\nComparison operands "
       "in this position must be scalar values."},
  };
  for (const Row& row : rows) {
    auto kind = comparison_scalar_kind(row.type);
    if (kind) {
      EXPECT_EQ(support::debug_string(*kind), row.expected);
    } else {
      // The error here is a bare conversion error, so it is wrapped into a model error message to
      // get its text. That text has no code in front, unlike the errors of the next test.
      EXPECT_EQ(diagnostics::model_error_message(diagnostics::ModelErrorMessage{
                    diagnostics::ModelErrorMessage::ConversionError{kind.error()}}),
                row.expected);
    }
  }
}

TEST(ComparisonShape, FromTheComparisonCase) {
  struct Row {
    std::string what;
    Case comparison;
    std::string expected;  // the shape's debug form, or the error with its code
  };
  // A stream row succeeds when its nested case is a plain scalar, and the shape keeps that
  // scalar's kind. An array inside a stream is one level too many. An array of labels gets the
  // nesting error E-MD0003, not the E-TE0506 that a bare label gets.
  const Row rows[] = {
      {"two scalars", Case{Case::Scalar{ast::Rc<Type>(dyn(ScalarKind::Integer))}},
       "Scalar(Integer)"},
      {"stream of naturals", Case{Case::StreamVsScalar{scalars(natural())}},
       "StreamVsScalar { scalar: Natural }"},
      {"scalar and stream of ranges", Case{Case::ScalarVsStream{scalars(range_of("N"))}},
       "ScalarVsStream { scalar: Natural }"},
      {"stream of arrays",
       Case{Case::StreamVsScalar{
           ast::Rc<Case>(Case{Case::TensorLikeVsScalar{tensor_spec(real()), scalars(real())}})}},
       "E-MD0003: Nested comparisons are not supported in constraints yet.\n\nA constraint must "
       "be a single `<=`, `>=`, or `==` comparison."},
      {"two jagged arrays",
       Case{Case::TensorLikeVsTensorLike{jagged_spec(real()), scalars(dyn(ScalarKind::Float))}},
       "E-MD0004: Constraints comparing jagged arrays are not supported.\n\nPossible fix: "
       "compare regular arrays or scalar elements instead."},
      {"category labels", Case{Case::CategoryLabel{ast::EqualityOp::Eql, sym("L")}},
       "E-TE0506: The category label `L` cannot be used in a constraint"},
      {"array of labels",
       Case{Case::TensorLikeVsScalar{
           tensor_spec(label("L")),
           ast::Rc<Case>(Case{Case::CategoryLabel{ast::EqualityOp::Eql, sym("L")}})}},
       "E-MD0003: Nested comparisons are not supported in constraints yet.\n\nA constraint must "
       "be a single `<=`, `>=`, or `==` comparison."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto shape = comparison_shape_of(row.comparison);
    EXPECT_EQ(shape ? support::debug_string(*shape) : testing::error_text(shape.error()),
              row.expected);
  }
}

TEST(ComparisonShape, ArraysAndDictionariesKeepTheirSpecs) {
  auto same = comparison_shape_of(
      Case{Case::TensorLikeVsTensorLike{tensor_spec(real()), scalars(dyn(ScalarKind::Float))}});
  ASSERT_TRUE(same);
  // The pointer leads into the result held by same, which must stay alive while it is read.
  const auto* arrays = std::get_if<ComparisonShape::SameTensorLike>(&same->node);
  ASSERT_NE(arrays, nullptr);
  // Dereferences the handle so that the specs are compared by content; the expected one is built
  // afresh.
  EXPECT_EQ(*arrays->spec, std::get<TensorSpec>(tensor_spec(real()).node));

  // The first type is the key, read back below as the range up to N.
  auto dicts = comparison_shape_of(Case{
      Case::TotalDictVsTotalDict{t(range_of("N")), t(real()), scalars(dyn(ScalarKind::Float))}});
  ASSERT_TRUE(dicts);
  const auto* keyed = std::get_if<ComparisonShape::SameTotalDict>(&dicts->node);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->types->key->inner, range_of("N"));
  EXPECT_EQ(keyed->scalar, ScalarKind::Float);
}

}  // namespace
}  // namespace bq::model
