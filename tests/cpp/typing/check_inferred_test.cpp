// Checking an already inferred expression against an expected type must give what check_type
// gives for the expression itself: the same success, or the same message and frames.
#include <gtest/gtest.h>

#include <functional>

#include "latex_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/cores.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::ScalarKind;
using ast::Stage;

Type float_type() { return scalar(Stage::Static, ScalarKind::Float); }
// Two components, so that the cases can miss it by a component's type, as `(i, f)` does, by count,
// as `(i)` does, or by nesting.
Type pair_of_naturals() { return Type::Tuple{{u(static_natural()), u(static_natural())}}; }

// Declares the names the cases read. `xi` is a natural like `i` but Dynamic, so against the static
// natural it differs by its stage alone. A new case reading another name needs it declared here,
// or its inference gives no typed expression to start from.
TypingEnv env_with_operands() {
  TypingEnv env;
  env.declare(name("i"), static_natural());
  env.declare(name("f"), float_type());
  env.declare(name("xi"), scalar(Stage::Dynamic, ScalarKind::Natural));
  env.declare(name("v"), Type::Tensor{make_tensor_spec({DimSpec{}}, u(static_natural()))});
  env.declare(name("d"), make_total_dict_type(u(static_natural()), u(float_type())));
  env.declare(name("xs"), Type::Stream{u(static_natural())});
  env.declare(name("flag"), bool_type());
  return env;
}

// The outcome as text: "ok", or the message followed by the frames.
std::string outcome(const std::function<void()>& run) {
  // A TypingFailure alone becomes text; another kind of exception passes through and fails the
  // test, instead of looking like a typing outcome.
  try {
    run();
    return "ok";
  } catch (TypingFailure& failure) {
    std::string text = diagnostics::type_error_message(*failure.error.error);
    // Each frame takes an indented line of its own, in the order given, so two texts agree only if
    // the message, the number of frames and their order agree.
    for (const std::string& frame : frames_of(failure.error)) text += "\n  " + frame;
    return text;
  }
}

// No message is written down here: the direct check of a case is the yardstick for the check that
// starts from its inferred form. A change to the wording of messages therefore leaves this test
// alone, so long as both ways change together.
TEST(CheckInferredTest, SameOutcomeAsCheckingAgain) {
  TypingEnv env = env_with_operands();
  // ElementOf holds a typed expression, so `xs` is inferred first, in the env the cases use.
  const TypeRef elements_of_xs = u(Type::ElementOf{std::get<ExprRef>(infer_type(env, var("xs")))});
  const std::vector<std::pair<LRef, TypeRef>> cases = {
      {lit(3), u(static_natural())},
      {lit(-1), u(static_natural())},
      {flt(2.5), u(static_natural())},
      {str("a"), u(static_natural())},
      {var("i"), u(static_natural())},
      {var("f"), u(static_natural())},
      {var("xi"), u(static_natural())},
      {var("i"), u(float_type())},
      {sig(var("i"), lt(lnatural())), u(static_natural())},
      {sig(var("i"), lt(lfloat())), u(static_natural())},
      {tuple({var("i"), var("i")}), u(pair_of_naturals())},
      {tuple({var("i"), var("f")}), u(pair_of_naturals())},
      {tuple({var("i"), tuple({var("f")})}), u(pair_of_naturals())},
      {tuple({var("i")}), u(pair_of_naturals())},
      {tuple({var("i"), var("i")}), u(static_natural())},
      {list({lit(1)}), u(static_natural())},
      {dict({{lit(1), lit(2)}}), u(static_natural())},
      {e(ast::build::dict_op(ast::located(ast::DictOpKind::Keys), var("d"))), u(static_natural())},
      {e(ast::build::subscript(var("v"),
                               ast::located(ast::SubscriptItems<ast::LatexPhase>{var("i")}))),
       u(static_natural())},
      {e(ast::build::subscript(var("d"),
                               ast::located(ast::SubscriptItems<ast::LatexPhase>{var("i")}))),
       u(static_natural())},
      {e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add), var("i"),
                                               var("f"))),
       u(static_natural())},
      {range_to(lit(3)), u(static_natural())},
      {e(ast::build::overloaded_unary_logical(ast::located(ast::UnaryLogicalOp{}), var("flag"))),
       u(static_natural())},
      {e(ast::build::overloaded_binary_logical(ast::located(ast::BinaryLogicalOp::And), var("flag"),
                                               var("flag"))),
       u(static_natural())},
      {e(L::OverloadedComparison{
           ast::Comparison<LP>{ast::located(ast::ComparisonOp::Eql), var("i"), var("f"), {}}}),
       u(static_natural())},
      // An element of a set is checked as the set's element, with a frame of its own.
      {var("i"), elements_of_xs},
      {var("f"), elements_of_xs},
  };
  for (const auto& [expr, expected] : cases) {
    // The typed result is dropped: a success counts as "ok", whatever tree came with it.
    const std::string direct = outcome([&] { (void)raising::check_type(env, expr, expected); });
    // std::get throws if inference fails, so each case must be an expression that types by itself,
    // even when it does not fit the expected type.
    const ExprRef typed = std::get<ExprRef>(infer_type(env, expr));
    const std::string from_inference = outcome([&] { check_inferred(env, expr, typed, expected); });
    EXPECT_EQ(from_inference, direct) << ast::display_expr(expr->inner);
  }
}

}  // namespace
}  // namespace bq::typing
