// Tensor and dictionary arithmetic applied 10^5 times in a loop (`t = t + 1`, `t = t + x`,
// `d = d + 1`): the lazy result reads its elements and drops without recursing once per step,
// and an element that fails early in the chain reads as the same error at the end of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "containers/fn_producer.h"
#include "values/value_binary.h"
#include "values/value_builders.h"
#include "values/value_debug.h"
#include "values/value_unary.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::BinaryNumericOp;
using Case = typing::BinaryNumericDict;

// The expected texts below have this count worked into them, such as 1 + 100000 = 100001, so they
// change with it. The alternating row also needs it to be even.
constexpr int kSteps = 100000;

ast::Rc<Case> scalar_dict() { return ast::Rc<Case>::make(Case::Scalar{}); }
// The case is built on the first call and kept in a static, so the returned reference stays valid
// after the call.
const Case& tensor_vs_scalar_dict() {
  static const Case c = Case::TensorLikeVsScalar{tensor_dict_spec(), scalar_dict()};
  return c;
}
const Case& tensor_vs_tensor() {
  static const Case c = Case::TensorLikeVsTensorLike{tensor_only_spec(), scalar_dict()};
  return c;
}

// The tensor case wraps the scalar case that applies to its elements.
const typing::UnaryNumericDict& negate_tensor() {
  using Dict = typing::UnaryNumericDict;
  static const Dict d = Dict{Dict::Tensor{tensor_only_spec(), ast::Rc<Dict>::make(Dict::Scalar{})}};
  return d;
}

// Reading the element is what makes a lazy tensor produce its value. The single index fits tensors
// of one dimension.
std::string element_text(const Value& t, std::size_t i) {
  return value_debug_text(*t.as<Tensor>().array.get(std::vector<std::size_t>{i}));
}

// `t = op(t)` applied `steps` times to `start`.
template <class Step>
Value chain(Value start, int steps, Step step) {
  // Each step receives the current value by move and its result refills the slot, so the loop
  // itself holds no handle on earlier results.
  std::optional<Value> t = std::move(start);
  for (int i = 0; i < steps; ++i) {
    EvalResult<Value> next = step(std::move(*t));
    EXPECT_TRUE(next.has_value());
    t = std::move(*next);
  }
  return std::move(*t);
}

// Covers a scalar operand, a tensor operand and a mix of unary and binary steps. With t + x the
// last element starts at 3 and gains 3 per step, which gives 3 + 100000 * 3 = 300003.
TEST(DeepProducers, ArithmeticChainsReadAndDrop) {
  const Value x = ints({1, 2, 3});
  struct Row {
    const char* name;
    // A plain function pointer, so the lambdas in the rows capture nothing and get x as an
    // argument.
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
         // The counter lives outside the step and is captured by reference, so it carries over
         // from call to call. Even calls negate and odd calls subtract from 2: 1 becomes -1, then
         // 3. The 50000 pairs add 100000 in all.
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
    // Held in an optional so that the drop happens at the reset below, while the trace still names
    // the row.
    std::optional<Value> t = row.build(x);
    for (std::size_t i = 0; i < row.expected.size(); ++i)
      EXPECT_EQ(element_text(*t, i), row.expected[i]);
    t.reset();  // the drop of the whole chain
  }
}

// The string at index 1 cannot be added to, yet each step still succeeds as a whole, because the
// failure stays inside that element. Its neighbours go on counting, and the error text must not
// grow with the number of steps.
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

// As with the tensor cases, the scalar evidence here is for the values held under the keys.
const Case& dict_vs_scalar() {
  static const Case c =
      Case::TotalDictVsScalar{natural_located(), natural_located(), scalar_dict()};
  return c;
}
const Case& dict_vs_dict() {
  static const Case c =
      Case::TotalDictVsTotalDict{natural_located(), natural_located(), scalar_dict()};
  return c;
}

// Under "a" the scalar chain gives 1 + 100000 = 100001 and the dictionary chain 1 + 100000 * 10 =
// 1000001.
TEST(DeepProducers, DictionaryChainsReadAndDrop) {
  // The right operand lacks "c": the left keys are kept, "c" is not contained and its value
  // reads as the missing key, however deep the chain.
  const Value base = dict({{key("a"), I(1)}, {key("b"), S("x")}, {key("c"), I(3)}});
  const Value other = dict({{key("a"), I(10)}, {key("b"), I(20)}});
  const auto add_one = [](Value d) {
    return evaluate_binary_on_values(dict_vs_scalar(), BinaryNumericOp::Add, std::move(d), I(1));
  };
  const auto add_other = [&other](Value d) {
    return evaluate_binary_on_values(dict_vs_dict(), BinaryNumericOp::Add, std::move(d), other);
  };
  const auto text = [](const Value& d, const char* k) {
    return value_debug_text(d.as<Dict>().dict.get(key(k)));
  };
  std::optional<Value> ones = chain(base, kSteps, add_one);
  // A reference into the value held by the optional, so it must not be used once that is reset.
  const auto& dict_ones = ones->as<Dict>().dict;
  // Checks the recorded depth itself, which the values read below would not reveal.
  EXPECT_LT(dict_ones.chain_depth, containers::kMaxProducerChain);
  EXPECT_EQ(dict_ones.keys.len(), 3u);
  EXPECT_EQ(text(*ones, "a"), "Function(Constant(Integer(100001)))");
  // The expected text comes from a chain of one step, so the failure must read the same after
  // 100000 steps as after the first.
  EXPECT_EQ(text(*ones, "b"), text(chain(base, 1, add_one), "b"));  // the same failure
  EXPECT_TRUE(dict_ones.contains(key("c")));
  EXPECT_FALSE(dict_ones.contains(key("d")));
  ones.reset();

  std::optional<Value> sums = chain(base, kSteps, add_other);
  // Also a reference into its optional, valid until the reset at the end of the test.
  const auto& dict_sums = sums->as<Dict>().dict;
  EXPECT_EQ(text(*sums, "a"), "Function(Constant(Integer(1000001)))");
  EXPECT_TRUE(dict_sums.contains(key("a")));
  EXPECT_FALSE(dict_sums.contains(key("c")));
  EXPECT_EQ(text(*sums, "c"),
            "Error(ErrorValue(WithCallStack { error: InvalidDictKey { value: String(\"c\") }, "
            "call_stack: CallStack([]) }))");
  sums.reset();
}

}  // namespace
}  // namespace bq::values
