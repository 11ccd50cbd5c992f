/*
 * Fills the typing environment that the operator tests share and checks tables of expressions.
 * Declaring the operands runs real inference, because the range-typed ones take their bounds from
 * names declared just before them. Of the two table checkers, one compares the printed type and
 * evidence, the other the error message and the innermost frames of the call stack.
 */
#include "operand_env.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"

namespace bq::typing::testing_latex {

TypeRef range_below(TypingEnv& env, LRef bound) {
  // std::get throws when inference failed, so a bound that does not type stops the test here.
  return make_range_nat_type(std::get<ExprRef>(infer_type(env, bound)));
}

Type element_of_set(TypingEnv& env, LRef set) {
  return Type::ElementOf{std::get<ExprRef>(infer_type(env, std::move(set)))};
}

void declare_scalar_operands(TypingEnv& env) {
  using ast::ScalarKind;
  using ast::Stage;
  env.declare(name("N"), static_natural());
  env.declare(name("M"), static_natural());
  env.declare(name("n"), static_natural());
  env.declare(name("b"), static_binary());
  env.declare(name("k"), scalar(Stage::Static, ScalarKind::Integer));
  env.declare(name("f"), scalar(Stage::Static, ScalarKind::Float));
  env.declare(name("xn"), scalar(Stage::Dynamic, ScalarKind::Natural));
  env.declare(name("xk"), scalar(Stage::Dynamic, ScalarKind::Integer));
  env.declare(name("xf"), scalar(Stage::Dynamic, ScalarKind::Float));
  env.declare(name("xb"), scalar(Stage::Dynamic, ScalarKind::Binary));
  env.declare(name("flag"), bool_type());
  env.declare(name("lab"), Type::CategoryLabel{ast::located(name("L"))});
  // The bounds are inferred in this same environment, so N and M must already be declared.
  env.declare(name("iN"), range_below(env, var("N"))->inner);
  env.declare(name("iM"), range_below(env, var("M"))->inner);
  env.declare(name("i2"), range_below(env, lit(2))->inner);
}

void expect_typed(TypedRoot (*typer)(const LRef&), const std::vector<TypedCase>& cases,
                  bool evidence_prefix) {
  for (const TypedCase& c : cases) {
    const TypedRoot t = typer(c.expr);
    EXPECT_EQ(t.type, c.type) << c.what;
    if (evidence_prefix) {
      EXPECT_EQ(t.evidence.rfind(c.evidence, 0), 0u) << c.what << ": " << t.evidence;
    } else {
      EXPECT_EQ(t.evidence, c.evidence) << c.what;
    }
  }
}

void expect_failures(TypingEnv (*make_env)(), const std::vector<OperatorFailure>& cases,
                     std::optional<std::size_t> infer_frames) {
  for (const OperatorFailure& c : cases) {
    // A new environment for each case keeps whatever a failed inference leaves behind away from
    // the next one.
    TypingEnv env = make_env();
    auto result = infer_type(env, c.expr);
    const TypingError* error = failure_of(result);
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(diagnostics::type_error_message(*error->error), c.message) << c.what;
    std::vector<std::string> frames = frames_of(*error);
    // The resize below may only cut: on a shorter stack it would pad with empty strings. With two
    // expected frames and `infer_frames` of 1, the stack must hold exactly three.
    ASSERT_GE(frames.size(), c.frames.size()) << c.what;
    if (infer_frames) {
      EXPECT_EQ(frames.size(), c.frames.size() + *infer_frames) << c.what;
    }
    frames.resize(c.frames.size());
    EXPECT_EQ(frames, c.frames) << c.what;
  }
}

}  // namespace bq::typing::testing_latex
