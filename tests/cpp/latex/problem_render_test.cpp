#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/build.h"
#include "latex/problem/constraint_latex.h"
#include "latex/problem/problem_latex.h"
#include "model/model_builders.h"
#include "support/interrupt.h"

namespace bq::latex {
namespace {

namespace mt = model::testing;
namespace lt = typing::testing_latex;

lt::LRef rendered_subscript(const char* base, lt::LRef index) {
  ast::SubscriptItems<ast::LatexPhase> indices{std::move(index)};
  return lt::e(ast::build::subscript(
      lt::var(base), ast::Located<ast::SubscriptItems<ast::LatexPhase>>{std::move(indices), {}}));
}

// N, x of shape (N,) with the upper bound lambda a: a, and the family x[i] <= 1 over range(N).
model::Problem rendered_problem() {
  model::Problem p = model::problem_new("p", model::ProblemSense::MAXIMIZE, std::nullopt);
  mt::declare(p.namespace_, mt::placeholder_args("N", ast::ScalarKind::Natural));
  model::DecisionVarArguments x = mt::var_args("x", model::DecisionVarKind::CONTINUOUS);
  x.shape = ast::Located<std::vector<typing::LatexExprRef>>{{lt::var("N")}, {}};
  x.upper_bound = lt::lam(lt::pvar(0, "a"), lt::bvar(0, 0));
  mt::declare(p.namespace_, x);
  typing::TypingEnv env = p.namespace_.typing_env();
  auto family = model::new_stream_expression(
      env, lt::range_to(lt::var("N")),
      lt::lam(lt::pvar(0, "i"), lt::compare(ast::ComparisonOp::Leq,
                                            rendered_subscript("x", lt::bvar(0, 0)), lt::lit(1))),
      "c", std::string("at most one"));
  EXPECT_TRUE(std::holds_alternative<model::Constraint>(family));
  auto error = model::add_constraint(
      p, ast::Located<model::Constraint>{std::get<model::Constraint>(family), {}}, {});
  EXPECT_FALSE(error.has_value());
  return p;
}

TEST(ProblemRendering, FamiliesBoundsAndBindersEndToEnd) {
  model::Problem p = rendered_problem();
  std::string text = problem_latex_wrapper(p, build_problem_latex_env(p)).take();
  for (const char* piece : {
           "\\displaystyle \\max &",
           "\\text{c}&\\quad \\displaystyle {x}_{i}\\leq 1\\quad \\forall i\\;\\text{s.t.}\\;",
           "\\\\&\\text{at most one}\\end{aligned}",
           "{x}_{a}&\\in \\mathbb{R}\\;\\left(0\\leq {x}_{a}\\leq a\\right)",
           "&\\forall a\\in \\left\\{0,\\ldots ,N-1\\right\\}&&",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\nin\n" << text;
  }
  const model::Constraint& c = p.constraint_map.at("c").front().inner;
  egraph::LatexConversionEnv empty = egraph::latex_conversion_env_new(egraph::LatexContext{});
  EXPECT_EQ(constraint_repr_latex(c, empty).take().rfind(
                "$$\\text{c}\\colon \\quad {x}_{i}\\leq 1\\quad ", 0),
            0u);
}

// A handler that lets every poll before the `stop_at`-th go on (raising the flag again, so that
// each poll asks) and stops that one.
std::size_t polls_asked = 0;
std::size_t stop_at = 0;
bool stop_at_one_poll() {
  if (++polls_asked == stop_at) return true;
  support::request_interrupt();
  return false;
}

// Ctrl-C at any poll of a problem's rendering ends it: a stop that a step took for one of its
// failures would let the rendering return with the interpreter's KeyboardInterrupt set.
TEST(ProblemRendering, AStopAtAnyPollUnwinds) {
  const model::Problem p = rendered_problem();
  const LatexConversionEnv env = build_problem_latex_env(p);
  const std::string whole = problem_latex_wrapper(p, env).take();
  for (stop_at = 1;; ++stop_at) {
    polls_asked = 0;
    support::set_interrupt_handler(&stop_at_one_poll);
    support::request_interrupt();
    bool stopped = false;
    std::string text;
    try {
      text = problem_latex_wrapper(p, env).take();
    } catch (const support::Interrupted&) {
      stopped = true;
    }
    support::set_interrupt_handler(nullptr);
    support::clear_interrupt_request();
    ASSERT_EQ(stopped, polls_asked >= stop_at) << "the stop at poll " << stop_at;
    if (!stopped) {
      EXPECT_EQ(text, whole);
      break;
    }
  }
}

}  // namespace
}  // namespace bq::latex
