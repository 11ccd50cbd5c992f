// The lowering-session bracket and its misuse: every broken bracket aborts with its text.
#include <gtest/gtest.h>

#include <functional>

#include "ir_fixtures.h"
#include "support/internal_error.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;

// Only an InternalError is turned into text; another exception passes through and fails the test.
// A step that returns normally gives "no abort", which equals none of the expected messages, so a
// missing abort fails the comparison.
std::string abort_text(const std::function<void()>& step) {
  try {
    step();
  } catch (const support::InternalError& e) {
    return e.what();
  }
  return "no abort";
}

TEST(LoweringSessionTest, MisuseAborts) {
  // The steps that lower something capture this expression by reference, so it is declared before
  // the cases and outlives them.
  const TypedRef x = typed(var("x"));
  struct Case {
    const char* what;
    std::function<void(IrModuleBuilder&)> steps;
    const char* text;
  };
  const Case cases[] = {
      {"a second session",
       [](IrModuleBuilder& b) {
         start_lowering_session(b);
         start_lowering_session(b);
       },
       "occurrence lowering started while another lowering session is active"},
      {"freezing during a session",
       [](IrModuleBuilder& b) {
         start_lowering_session(b);
         (void)std::move(b).freeze();
       },
       "cannot freeze occurrences during an active lowering session"},
      {"finishing twice",
       [&](IrModuleBuilder& b) {
         start_lowering_session(b);
         // One root is lowered first so that the first finish succeeds. The abort then comes from
         // the second finish, which finds no session active.
         lower_expression(b, *x);
         finish_lowering_session(b);
         finish_lowering_session(b);
       },
       "occurrence lowering finished outside a lowering session"},
      {"lowering outside a session", [&](IrModuleBuilder& b) { lower_expression(b, *x); },
       "occurrence frame opened outside a lowering session"},
      {"a session without a root",
       [](IrModuleBuilder& b) {
         start_lowering_session(b);
         finish_lowering_session(b);
       },
       "occurrence lowering must produce exactly one root"},
      {"a session with two roots",
       [&](IrModuleBuilder& b) {
         start_lowering_session(b);
         // The same expression is lowered twice, so the check counts the roots recorded in the
         // session and not the distinct expressions among them.
         lower_expression(b, *x);
         lower_expression(b, *x);
         finish_lowering_session(b);
       },
       "occurrence lowering must produce exactly one root"},
      {"a frame left open",
       [&](IrModuleBuilder& b) {
         start_lowering_session(b);
         // This gives the session its one root, which leaves the open frame as the only broken
         // rule.
         lower_expression(b, *x);
         b.occurrences().open_frame();
         finish_lowering_session(b);
       },
       "occurrence lowering finished with unclosed occurrence frames"},
      {"recording without a frame",
       [](IrModuleBuilder& b) {
         start_lowering_session(b);
         // A session is active here, unlike in the case of lowering outside one, so the message is
         // about the missing frame.
         b.occurrences().record(0, ast::SrcSpan{});
       },
       "occurrence interning attempted without an open occurrence frame"},
  };
  for (const Case& c : cases) {
    // Each case gets a builder of its own, because a step that aborts can leave its builder in the
    // middle of a session.
    IrModuleBuilder builder;
    EXPECT_EQ(abort_text([&] { c.steps(builder); }), c.text) << c.what;
  }
}

TEST(LoweringSessionTest, SessionsInARowShareOneModule) {
  IrModuleBuilder builder;
  // Each expression gets its own session in the same builder, and the roots come back in the order
  // of the list. Nodes of the first session stay available to the second, which is how x is
  // shared.
  const std::vector<LoweredRoot> roots = lower_expression_list(
      builder,
      {typed(plus(var("x"), var("y"))), typed(op(BinaryNumericOp::Mul, var("x"), lit(2)))});
  ASSERT_EQ(roots.size(), 2u);
  // x, y, x + y, 2, x * 2: the shared x is one node.
  EXPECT_EQ(builder.node_count(), 5u);
  const IrModule module = std::move(builder).freeze();
  // In both expressions x is the first operand, so the first child of each root must be the same
  // node id.
  EXPECT_EQ(module.child_nodes(roots[0].node)[0], module.child_nodes(roots[1].node)[0]);
}

TEST(LoweringSessionTest, OutOfRangeReadsOfAModuleAbort) {
  IrModuleBuilder builder;
  // The tuple and its x make two nodes, two occurrences and one child entry. Valid ids are
  // therefore 0 and 1, so 2 is the first id past the end, and the range reaches beyond the single
  // child entry.
  lower_in_session(builder, *typed(tuple({var("x")})));
  const IrModule module = std::move(builder).freeze();
  EXPECT_EQ(abort_text([&] { module.node(2); }), "IR node id out of range");
  EXPECT_EQ(abort_text([&] { module.children(ChildRange{0, 2}); }), "IR child range out of range");
  EXPECT_EQ(abort_text([&] { module.occurrences().node(2); }), "IR occurrence id out of range");
}

}  // namespace
}  // namespace bq::compiler_ir
