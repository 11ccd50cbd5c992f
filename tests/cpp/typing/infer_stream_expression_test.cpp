// Typing an expression as a stream, as rebuilt domains and key sets need it.
#include <gtest/gtest.h>

#include "latex_trees.h"
#include "typed_trees.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

TEST(InferStreamExpression, StreamsComeBackBareOtherSetsWrapped) {
  TypingEnv env;
  env.declare(sym("s"), stream(real()));
  env.declare(sym("n"), natural());
  env.declare(sym("r"), real());

  // A stream is typed as itself, with no ToStream around it; a natural is read through the
  // ToStream node, at the expression's span.
  const struct {
    const char* name;
    bool wrapped;
    const char* type;
  } cases[] = {{"s", false, "Stream[float]"}, {"n", true, "Stream[natural]"}};
  for (const auto& c : cases) {
    const TypingResult<ExprRef> result = infer_stream_expression(env, var(c.name, line(7)));
    ASSERT_EQ(failure_of(result), nullptr) << c.name;
    const ExprRef& typed = std::get<ExprRef>(result);
    EXPECT_EQ(typed->inner.get_if<Expr::ToStream>() != nullptr, c.wrapped) << c.name;
    EXPECT_EQ(typed->src_span, line(7)) << c.name;
    EXPECT_EQ(type_of(result), c.type) << c.name;
  }

  // A float is no set: the inference failure passes through unchanged.
  EXPECT_EQ(message_of(infer_stream_expression(env, var("r"))),
            "`iteration as a set` is not supported for type `float`");
  EXPECT_EQ(
      message_of(infer_stream_expression(env, var("unknown"))),
      "Unbound variable `unknown`.\n\nPossible fix: define it in the problem before using it.");
}

}  // namespace
}  // namespace bq::typing
