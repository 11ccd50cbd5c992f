// Messages and constructors of conversion errors.
#include <gtest/gtest.h>

#include <cmath>

#include "ast/conversion_error.h"

namespace bq::ast {
namespace {

using CE = ConversionError;

// The expected texts are written out in full, so this test also notices a change in the
// catalogue's wording, which the template test below would follow silently.
TEST(ConversionErrorMessage, FieldsFillTheTemplates) {
  struct Case {
    ConversionError error;
    std::uint32_t code;
    std::string message;
  };
  // Each code here is 500 plus the variant's position: the category-label constraint error is
  // entry 6 in the table of the next test and has code 506. Of the logical-operation error's three
  // fields only the middle one shows in the message; "OTHER" does not.
  const std::vector<Case> cases = {
      {CE::CouldNotConvertValue{"tuple", "subscript item"}, 500,
       "Could not convert value from tuple to subscript item"},
      {CE::ValueOutOfRange{"-1", "[0, 10)"}, 501, "Value `-1` is out of the valid range: [0, 10)"},
      {CE::InvalidConstraintSense{ComparisonOp::Neq}, 504,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `!=`"},
      {CE::UnsupportedComparisonOperatorOnCategoryLabel{ComparisonOp::Lt}, 505,
       "The comparison operator `<` is not supported for category-label values.\n\nOnly `==` "
       "and `!=` are allowed."},
      {CE::CategoryLabelCannotBeConstrained{"color"}, 506,
       "The category label `color` cannot be used in a constraint"},
      {CE::InvalidLogicalOperationInvolvingDecisionVariable{"comparison", "Tuple[int]", "OTHER"},
       507,
       "Invalid comparison involving an operand of type `Tuple[int]`.\n\nComparison operands "
       "in this position must be scalar values."},
      {CE::DivideByZero{"x + 1"}, 508, "Division by zero: `x + 1 / 0`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(conversion_error_message(c.error), c.message);
  }
  // This variant has no fields, so its message is the template at position 2 unchanged.
  EXPECT_EQ(conversion_error_message(CE::JaggedArrayDepthUndetermined{}),
            conversion_error_template(2));
}

// The message of every variant is its catalogue template with the placeholders filled.
TEST(ConversionErrorMessage, MessagesFollowTheCatalogueTemplates) {
  struct Case {
    ConversionError error;
    std::vector<std::pair<std::string, std::string>> fill;
  };
  const std::vector<Case> cases = {
      {CE::CouldNotConvertValue{"a", "b"}, {{"{from}", "a"}, {"{to}", "b"}}},
      {CE::ValueOutOfRange{"7", "[0, 3]"}, {{"{value}", "7"}, {"{range}", "[0, 3]"}}},
      {CE::JaggedArrayDepthUndetermined{}, {}},
      {CE::ShapeError{"incompatible shapes"}, {{"{0}", "incompatible shapes"}}},
      {CE::InvalidConstraintSense{ComparisonOp::Gt}, {{"{}", ">"}}},
      {CE::UnsupportedComparisonOperatorOnCategoryLabel{ComparisonOp::Leq}, {{"{}", "<="}}},
      {CE::CategoryLabelCannotBeConstrained{"c"}, {{"{name}", "c"}}},
      {CE::InvalidLogicalOperationInvolvingDecisionVariable{"op", "float!", "int"},
       {{"{lhs}", "float!"}}},
      {CE::DivideByZero{"n"}, {{"{lhs}", "n"}}},
      {CE::OmmxCoefficientError{"the coefficient is zero"}, {{"{0}", "the coefficient is zero"}}},
  };
  // A variant added to the error type fails here until it gets a row of its own.
  ASSERT_EQ(cases.size(), kConversionErrorVariantCount);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Row i must hold variant i, since the template is looked up by the row's index and not by the
    // error.
    ASSERT_EQ(cases[i].error.position(), i);
    std::string expected(conversion_error_template(i));
    for (const auto& [placeholder, text] : cases[i].fill) {
      // A placeholder missing from the template must stop the test here, because replace() throws
      // when given npos.
      const std::size_t at = expected.find(placeholder);
      ASSERT_NE(at, std::string::npos) << placeholder;
      // Only the first occurrence is filled, one placeholder after another. For the range error,
      // `{value}` becomes 7 and then `{range}` becomes [0, 3]. No inserted text contains braces,
      // so a later search cannot match an earlier filling.
      expected.replace(at, placeholder.size(), text);
    }
    EXPECT_EQ(conversion_error_message(cases[i].error), expected) << i;
  }
}

TEST(ConversionErrorMessage, ShapeErrorDescriptions) {
  struct Case {
    const char* display;
    const char* description;
  };
  // The prefix is cut through the first ": " only, so "ShapeError/Overflow: arithmetic overflow:
  // more" keeps its second colon. Text without the "ShapeError/" start, or without a separator
  // after it, is kept whole.
  const Case cases[] = {
      {"ShapeError/IncompatibleShape: incompatible shapes", "incompatible shapes"},
      {"ShapeError/Overflow: arithmetic overflow: more", "arithmetic overflow: more"},
      {"ShapeError/no separator", "ShapeError/no separator"},
      {"something else: x", "something else: x"},
      {"ShapeError/", "ShapeError/"},
  };
  for (const Case& c : cases) {
    const ConversionError e = conversion_error_from_shape_error(c.display);
    // The code is asserted first because std::get throws if the error holds another variant.
    ASSERT_EQ(e.code(), 503u);
    EXPECT_EQ(std::get<CE::ShapeError>(e.error).description, c.description) << c.display;
  }
  EXPECT_EQ(conversion_error_message(conversion_error_from_shape_error(
                "ShapeError/IncompatibleShape: incompatible shapes")),
            "Invalid array shape while constructing an array: incompatible shapes.\n\nPossible "
            "fix: ensure the data matches the declared shape.");
}

TEST(ConversionErrorMessage, CoefficientErrors) {
  const auto text = [](CoefficientError e) {
    return std::get<CE::OmmxCoefficientError>(conversion_error_from_coefficient_error(e).error)
        .description;
  };
  EXPECT_EQ(text(CoefficientError::Zero), "the coefficient is zero");
  EXPECT_EQ(text(CoefficientError::Infinite), "the coefficient is infinite");
  EXPECT_EQ(text(CoefficientError::NaN), "the coefficient is NaN");
  const std::string message =
      conversion_error_message(conversion_error_from_coefficient_error(CoefficientError::NaN));
  // Only the opening is compared, so the advice after the blank line can be reworded without
  // touching this test.
  EXPECT_TRUE(message.starts_with(
      "Invalid coefficient for the OMMX instance: the coefficient is NaN.\n\n"));
}

TEST(ConversionErrorMessage, NanCannotEnterAModel) {
  // Comparing the result with a plain number is false when it holds an error, so one check covers
  // both success and value. Infinity passes this function; NaN is what it refuses.
  EXPECT_EQ(checked_model_number(2.5), 2.5);
  EXPECT_EQ(checked_model_number(-INFINITY), -INFINITY);
  const auto nan = checked_model_number(NAN);
  // This has to be an ASSERT: error() may be read only when there is no value.
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(conversion_error_message(nan.error()),
            "Could not convert value from the float `nan` to a number a model can hold");
}

// The loop asks only that each position has some text. The two fixed lookups pin the order, at
// position 1 and at the last position, 9.
TEST(ConversionErrorCatalogue, OneEntryPerCode) {
  for (std::size_t i = 0; i < kConversionErrorVariantCount; ++i) {
    EXPECT_FALSE(conversion_error_title(i).empty());
    EXPECT_FALSE(conversion_error_template(i).empty());
  }
  EXPECT_EQ(conversion_error_variant_name(9), "OmmxCoefficientError");
  EXPECT_EQ(conversion_error_title(1), "Value out of range");
}

}  // namespace
}  // namespace bq::ast
