#include <gtest/gtest.h>

#include "typed_trees.h"

namespace bq::typing::testing {
namespace {

using SetDict = ast::ToStreamDict;

ExprRef to_stream(ExprRef operand, SetDict dict, ast::SrcSpan span) {
  const ast::TypedExt ext = ast::WithTypeAndDictionary{
      ast::Rc<Type>(stream(natural())), ast::make_dictionary(std::move(dict)), {}};
  return node(Expr::ToStream{std::move(operand), ext}, std::move(span));
}
SetDict redundant() { return SetDict::Stream{ast::Rc<Type>(stream(natural()))}; }

TEST(StripRedundantToStream, RemovesOnlyTheOuterStreamToStreamChain) {
  const ExprRef var = fv("s", stream(natural()), at(1));

  // Two redundant wrappers around a variable: the variable's own node, span included.
  EXPECT_EQ(
      strip_redundant_to_stream(to_stream(to_stream(var, redundant(), at(2)), redundant(), at(3))),
      var);

  // A wrapper reading a natural as a stream is kept whole, even over a redundant one.
  const ExprRef from_natural =
      to_stream(to_stream(var, redundant(), at(2)), SetDict::FromNatural{}, at(3));
  EXPECT_EQ(strip_redundant_to_stream(from_natural), from_natural);

  // Stripping stops at the first kept node.
  const ExprRef under = to_stream(from_natural, redundant(), at(4));
  EXPECT_EQ(strip_redundant_to_stream(under), from_natural);

  // Any other node is returned unchanged.
  EXPECT_EQ(strip_redundant_to_stream(var), var);
}

}  // namespace
}  // namespace bq::typing::testing
