// The repeat flags a compile and its detection run share: asked at once on two threads, computed
// once, and left to the next asker by one stopped with Ctrl-C.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ast/build.h"
#include "model/repeated_definitions.h"
#include "model_builders.h"
#include "support/interrupt.h"

namespace bq::model {
namespace {

using namespace testing;

// x, y continuous, b a float placeholder; "c": x + y <= b, added `times` times.
Problem repeated_problem(int times) {
  Problem p = problem_new("p", ProblemSense::MINIMIZE, std::nullopt);
  declare(p.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, var_args("y", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, placeholder_args("b", ast::ScalarKind::Float));
  for (int k = 0; k < times; ++k) {
    typing::TypingEnv env = p.namespace_.typing_env();
    auto c = new_single_constraint(
        env, "c", std::nullopt,
        lt::compare(ast::ComparisonOp::Leq,
                    lt::e(ast::build::overloaded_binary_numeric(
                        ast::located(ast::BinaryNumericOp::Add), lt::var("x"), lt::var("y"))),
                    lt::var("b")));
    EXPECT_TRUE(c.has_value());
    EXPECT_FALSE(add_constraint(p, ast::located(std::move(*c)), {}).has_value());
  }
  return p;
}

TEST(SharedRepeatedFlags, TwoThreadsAskingAtOnceShareOneAnswer) {
  const Problem p = repeated_problem(3);
  const ConstraintDefinitions& definitions = p.constraint_map.at("c");
  const std::vector<bool> expected{false, true, true};
  ASSERT_EQ(repeated_among(definitions), expected);
  for (int round = 0; round < 20; ++round) {
    SharedRepeatedFlags shared;
    const std::vector<bool>* beside = nullptr;
    std::thread other([&] { beside = &shared.of(definitions); });
    const std::vector<bool>& here = shared.of(definitions);
    other.join();
    EXPECT_EQ(here, expected);
    EXPECT_EQ(beside, &here);  // one answer, not one each
  }
}

TEST(SharedRepeatedFlags, AnAskerStoppedLeavesTheFlagsToTheNext) {
  const Problem p = repeated_problem(2);
  const ConstraintDefinitions& definitions = p.constraint_map.at("c");
  SharedRepeatedFlags shared;
  support::request_interrupt();  // no handler is installed here: flagged work stops
  EXPECT_THROW(shared.of(definitions), support::Interrupted);
  support::clear_interrupt_request();
  EXPECT_EQ(shared.of(definitions), (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace bq::model
