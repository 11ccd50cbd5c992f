// Converting one element of instance data against its resolved type: what each type accepts,
// and the exact texts of what it refuses.
#include <gtest/gtest.h>

#include <memory>

#include "model/instance_data/element_value.h"
#include "tree_source.h"

namespace bq::model {
namespace {

using namespace testing;

ResolvedDtype scalar(ast::ScalarKind kind) { return ResolvedDtype{ResolvedDtype::Scalar{kind}}; }
// The bound is exclusive: range(5) accepts 4 and refuses 5.
ResolvedDtype range(std::uint64_t bound) {
  return ResolvedDtype{ResolvedDtype::RangeNat{bound, std::nullopt}};
}
// Both values are strings. The integer 1 is therefore refused as a non-member, while 1.5 fails
// earlier, because a float cannot be a label value at all.
ResolvedDtype labels_ab() {
  auto values = std::make_shared<CategoryLabelValues>();
  values->insert(DictKeyElement::string("a"));
  values->insert(DictKeyElement::string("b"));
  return ResolvedDtype{ResolvedDtype::CategoryLabel{{support::Symbol::intern("K"), values}}};
}
// A tuple type takes a tuple or a list of matching length. The string "ab" also has two items but
// is refused as a vector.
ResolvedDtype pair_of(ResolvedDtype a, ResolvedDtype b) {
  return ResolvedDtype{ResolvedDtype::Tuple{{std::move(a), std::move(b)}}};
}

// Folds success and failure into one string, so a single table can hold both. Accepted values show
// in debug form, which reveals whether a number was stored as Integer or Float.
std::string element_outcome(const ResolvedDtype& dtype, Tree tree) {
  TreeSource source(std::move(tree));
  auto converted = convert_element_value(dtype, source);
  if (!converted) return ast::conversion_error_message(converted.error());
  return support::debug_string(*converted);
}

TEST(ElementValueTest, EachTypeAcceptsAndRefuses) {
  using K = ast::ScalarKind;
  const double inf = std::numeric_limits<double>::infinity();
  // Binary values are converted in two steps, first to an unsigned integer and then to 0 or 1. So
  // -1 and 0.5 fail in the first step with its messages, and 2 gets through it and fails in the
  // second. For naturals, 1e19 would fit in an unsigned 64-bit integer but exceeds the signed
  // limit of 2^63 - 1.
  const struct {
    ResolvedDtype dtype;
    // An integer given for a Float type stays an Integer. Infinity is a valid Float but has no
    // Integer form.
    Tree input;
    // In the case with three items for a pair, the first two would fit on their own; the length
    // alone causes the refusal.
    std::string expected;
  } cases[] = {
      {scalar(K::Binary), num(1), "Number(Integer(1))"},
      {scalar(K::Binary), flt(1.0), "Number(Integer(1))"},
      {scalar(K::Binary), num(2),
       "Could not convert value from unsigned integer 2 to binary value"},
      {scalar(K::Binary), num(-1), "Value `-1` is out of the valid range: non-negative integers"},
      {scalar(K::Binary), flt(0.5),
       "Could not convert value from floating point number 0.5 to u64"},
      {scalar(K::Natural), flt(7.0), "Number(Integer(7))"},
      // Naturals a Number cannot hold are refused, not wrapped.
      {scalar(K::Natural), flt(1e19),
       "Value `10000000000000000000` is out of the valid range: natural number less than "
       "9223372036854775808"},
      {scalar(K::Natural), flt(9223372036854775808.0),
       "Value `9223372036854775808` is out of the valid range: natural number less than "
       "9223372036854775808"},
      {scalar(K::Integer), flt(3.0), "Number(Integer(3))"},
      {scalar(K::Integer), flt(3.5),
       "Could not convert value from floating point number 3.5 to i64"},
      {scalar(K::Integer), flt(inf),
       "Could not convert value from floating point number inf to i64"},
      {scalar(K::Integer), text("3"),
       "Could not convert value from Python object of type <class 'str'> to scalar"},
      {scalar(K::Float), num(3), "Number(Integer(3))"},
      {scalar(K::Float), flt(inf), "Number(Float(inf))"},
      {range(5), num(4), "Number(Integer(4))"},
      {range(5), num(5), "Value `5` is out of the valid range: natural number less than 5"},
      {range(5), num(-2), "Value `-2` is out of the valid range: non-negative integers"},
      {labels_ab(), text("b"), "CategoryLabel(String(\"b\"))"},
      {labels_ab(), text("c"),
       "Value `String(\"c\")` is out of the valid range: one of {String(\"a\"), String(\"b\")}"},
      {labels_ab(), num(1),
       "Value `Integer(1)` is out of the valid range: one of {String(\"a\"), String(\"b\")}"},
      {labels_ab(), flt(1.5),
       "Could not convert value from Python object of type <class 'float'> to category label "
       "value"},
      {pair_of(scalar(K::Natural), labels_ab()), tuple({num(1), text("a")}),
       "Tuple([Number(Integer(1)), CategoryLabel(String(\"a\"))])"},
      {pair_of(scalar(K::Natural), range(3)), list({num(1), num(2)}),
       "Tuple([Number(Integer(1)), Number(Integer(2))])"},
      {pair_of(scalar(K::Natural), range(3)), tuple({num(1), num(2), num(3)}),
       "Could not convert value from tuple of length 3 to tuple of length 2"},
      // Components are checked in order: the first failing one is reported.
      {pair_of(scalar(K::Natural), range(3)), tuple({num(-1), num(9)}),
       "Value `-1` is out of the valid range: non-negative integers"},
      {pair_of(scalar(K::Natural), range(3)), text("ab"),
       "Could not convert value from Python object of type <class 'str'> to vector"},
  };
  // The parameter is taken by value, so each call consumes a copy and the table stays intact. A
  // failure message adds the type, since the rows have no names.
  for (const auto& c : cases)
    EXPECT_EQ(element_outcome(c.dtype, c.input), c.expected) << support::debug_string(c.dtype);
}

TEST(ElementValueTest, DeclaredShapesMatchWhereSizesAreGiven) {
  // The first size is fixed at 2 and the second is left open, so any second size matches, such as
  // the 7 below.
  const DeclaredShape declared{2, std::nullopt};
  EXPECT_TRUE(shape_matches_declared(declared, DeclaredShape{2, 7}));
  // An open size still counts as a dimension, so a shape with one dimension does not match.
  EXPECT_FALSE(shape_matches_declared(declared, DeclaredShape{2}));
  EXPECT_FALSE(shape_matches_declared(declared, DeclaredShape{3, 7}));
  // The match is not symmetric: an open size on the declared side accepts anything, but an unknown
  // actual size does not satisfy the declared 2.
  EXPECT_FALSE(shape_matches_declared(declared, DeclaredShape{std::nullopt, 7}));
  // Two shapes without dimensions match, as there is no size to disagree on.
  EXPECT_TRUE(shape_matches_declared(DeclaredShape{}, DeclaredShape{}));
}

}  // namespace
}  // namespace bq::model
