// Functions as deep as a chain built in a Python loop (`e = e - x` 10^5 times) convert, hash,
// compare, print, copy and drop without exhausting the stack.
#include <gtest/gtest.h>

#include <string>

#include "ast/deep_recursion.h"
#include "support/debug_writer.h"
#include "typing/deep_levels.h"
#include "values/function_arith.h"
#include "values/function_to_ommx.h"

namespace bq::values {
namespace {

// The sanitizer's large stack is smaller; the depth follows it.
using typing::testing_depth::kDeepLevels;

// x0 - x1 - x2 - ... (left-deep), with the variables cycling through `distinct` ids.
FunctionRepr subtraction_chain(int levels, int distinct) {
  FunctionRepr f = FunctionRepr::dec_var(0);
  for (int i = 1; i <= levels; ++i)
    f = function_sub(std::move(f), FunctionRepr::dec_var(static_cast<std::uint64_t>(i % distinct)));
  return f;
}

TEST(DeepFunction, SubtractionChainConverts) {
  auto converted = function_to_ommx(subtraction_chain(kDeepLevels, 4));
  ASSERT_TRUE(converted.has_value());
  ASSERT_EQ(converted->kind(), ommx::Function::Kind::Linear);
  // x0 appears once positively and every fourth subtraction takes one away.
  const auto& terms = converted->as_linear().terms();
  const double per_id = kDeepLevels / 4.0;
  EXPECT_EQ(terms.at(0), 1.0 - per_id);
  EXPECT_EQ(terms.at(1), -per_id);
}

// g <- -(g + 1), two levels per step: sums whose first term is the deep rest.
FunctionRepr negated_sums(int levels) {
  FunctionRepr g = FunctionRepr::dec_var(1);
  for (int i = 0; i < levels / 2; ++i) {
    g = function_add(std::move(g), FunctionRepr::constant(numbers::Number::integer(1)));
    g = function_unary(ast::UnaryNumericOp::Neg, std::move(g));
  }
  return g;
}

TEST(DeepFunction, AlternatingNegationsAndSumsConvert) {
  // An even number of negations brings x back.
  auto converted = function_to_ommx(negated_sums(kDeepLevels));
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(ommx::to_string(*converted), "x1");
}

// A static is destroyed at exit after the thread's thread_local objects; the function it holds
// must be released without them (valgrind or the sanitizer report a fault here).
TEST(DeepFunction, FunctionHeldByAStaticIsReleasedAtExit) {
  { const FunctionRepr dropped = subtraction_chain(1000, 3); }  // gives the queue a buffer
  static const FunctionRepr parked = subtraction_chain(1000, 3);
  EXPECT_EQ(parked.kind(), FunctionRepr::Kind::NonAssocBinary);
}

TEST(DeepFunction, HashEqualityPrintCopyAndDrop) {
  FunctionRepr a = subtraction_chain(kDeepLevels, 7);
  FunctionRepr b = subtraction_chain(kDeepLevels, 7);
  EXPECT_TRUE(function_repr_eq(a, b));
  EXPECT_EQ(hash_function_repr(a), hash_function_repr(b));

  FunctionRepr c = a.clone();
  EXPECT_TRUE(function_repr_eq(a, c));
  FunctionRepr d = subtraction_chain(kDeepLevels, 8);
  EXPECT_FALSE(function_repr_eq(a, d));

  const std::string text = support::debug_string(a);
  const std::string head = "NonAssocBinary(Sub, NonAssocBinary(Sub, ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string tail = ", DecVar(DecisionVarId(" + std::to_string(kDeepLevels % 7) + ")))";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // a, b, c and d drop here, each through the drop queue.
}

TEST(DeepFunction, DeepSumsHashCompareCopyAndDrop) {
  FunctionRepr a = negated_sums(kDeepLevels);
  FunctionRepr c = a.clone();
  EXPECT_TRUE(function_repr_eq(a, c));
  EXPECT_EQ(hash_function_repr(a), hash_function_repr(c));
  EXPECT_FALSE(function_repr_eq(a, negated_sums(kDeepLevels - 2)));
  const std::string text = support::debug_string(a);
  EXPECT_EQ(text.substr(0, 30), "Unary(Neg, AssocOp(Add, [Unary");
}

}  // namespace
}  // namespace bq::values
