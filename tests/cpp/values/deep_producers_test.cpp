// Tensor arithmetic applied 10^5 times in a loop (`t = t + 1`, `t = t + x`): the lazy result
// reads its elements and drops without recursing once per step, and an element that fails
// early in the chain reads as the same error at the end of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "values/value_binary.h"
#include "values/value_builders.h"
#include "values/value_debug.h"
#include "values/value_unary.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::BinaryNumericOp;
using Case = typing::BinaryNumericDict;

constexpr int kSteps = 100000;

ast::Rc<Case> scalar_dict() { return ast::Rc<Case>::make(Case::Scalar{}); }
const Case& tensor_vs_scalar_dict() {
  static const Case c = Case::TensorLikeVsScalar{tensor_dict_spec(), scalar_dict()};
  return c;
}
const Case& tensor_vs_tensor() {
  static const Case c = Case::TensorLikeVsTensorLike{tensor_only_spec(), scalar_dict()};
  return c;
}

const typing::UnaryNumericDict& negate_tensor() {
  using Dict = typing::UnaryNumericDict;
  static const Dict d = Dict{Dict::Tensor{tensor_only_spec(), ast::Rc<Dict>::make(Dict::Scalar{})}};
  return d;
}

std::string element_text(const Value& t, std::size_t i) {
  return value_debug_text(*t.as<Tensor>().array.get(std::vector<std::size_t>{i}));
}

// `t = op(t)` applied `steps` times to `start`.
template <class Step>
Value chain(Value start, int steps, Step step) {
  std::optional<Value> t = std::move(start);
  for (int i = 0; i < steps; ++i) {
    EvalResult<Value> next = step(std::move(*t));
    EXPECT_TRUE(next.has_value());
    t = std::move(*next);
  }
  return std::move(*t);
}

TEST(DeepProducers, ArithmeticChainsReadAndDrop) {
  const Value x = ints({1, 2, 3});
  struct Row {
    const char* name;
    Value (*build)(const Value& x);
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"t + 1",
       [](const Value& x) {
         return chain(x, kSteps, [](Value t) {
           return evaluate_binary_on_values(tensor_vs_scalar_dict(), BinaryNumericOp::Add,
                                            std::move(t), I(1));
         });
       },
       {"Function(Constant(Integer(100001)))", "Function(Constant(Integer(100002)))",
        "Function(Constant(Integer(100003)))"}},
      {"t + x",
       [](const Value& x) {
         return chain(x, kSteps, [&x](Value t) {
           return evaluate_binary_on_values(tensor_vs_tensor(), BinaryNumericOp::Add, std::move(t),
                                            x);
         });
       },
       {"Function(Constant(Integer(100001)))", "Function(Constant(Integer(200002)))",
        "Function(Constant(Integer(300003)))"}},
      {"-t then 2 - t, alternately",
       [](const Value& x) {
         int i = 0;
         return chain(x, kSteps, [&i](Value t) {
           if (i++ % 2 == 0)
             return evaluate_unary_on_value(negate_tensor(), ast::UnaryNumericOp::Neg,
                                            std::move(t));
           return evaluate_binary_on_values(
               Case::ScalarVsTensorLike{scalar_dict(), tensor_dict_spec()}, BinaryNumericOp::Sub,
               I(2), std::move(t));
         });
       },
       // Each pair of steps maps v to 2 + v.
       {"Function(Constant(Integer(100001)))", "Function(Constant(Integer(100002)))",
        "Function(Constant(Integer(100003)))"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<Value> t = row.build(x);
    for (std::size_t i = 0; i < row.expected.size(); ++i)
      EXPECT_EQ(element_text(*t, i), row.expected[i]);
    t.reset();  // the drop of the whole chain
  }
}

TEST(DeepProducers, AnEarlyFailureIsTheSameErrorElementAtTheEnd) {
  const Value start = tensor(containers::Dims{3}, {I(1), S("a"), I(3)});
  const auto add_one = [](Value t) {
    return evaluate_binary_on_values(tensor_vs_scalar_dict(), BinaryNumericOp::Add, std::move(t),
                                     I(1));
  };
  const Value shallow = chain(start, 2, add_one);
  const Value deep = chain(start, kSteps, add_one);
  EXPECT_EQ(element_text(deep, 1), element_text(shallow, 1));
  EXPECT_EQ(element_text(deep, 1),
            "Error(ErrorValue(WithCallStack { error: ConversionError(CouldNotConvertValue { from: "
            "\"string\", to: \"Function\" }), call_stack: CallStack([]) }))");
  EXPECT_EQ(element_text(deep, 0), "Function(Constant(Integer(100001)))");
  EXPECT_EQ(element_text(deep, 2), "Function(Constant(Integer(100003)))");
}

}  // namespace
}  // namespace bq::values
