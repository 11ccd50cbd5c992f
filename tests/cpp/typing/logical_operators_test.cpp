// The logical operators through inference and checking: truth values and sets, their
// evidence, the messages and frames of operands that are neither, and long chains.
#include <gtest/gtest.h>

#include "ast/dictionary.h"
#include "deep_levels.h"
#include "latex_trees.h"
#include "operand_env.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "support/debug_writer.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::BinaryLogicalOp;
using ast::ComparisonOp;

// The operator carries no span here, so tests of a reported location use negation with its
// op_span.
LRef logical(BinaryLogicalOp op, LRef lhs, LRef rhs) {
  return e(ast::build::overloaded_binary_logical(ast::located(op), std::move(lhs), std::move(rhs)));
}
// op_span is put on the operator and not on the whole node, which lets a test tell the two places
// apart.
LRef negation(LRef arg, ast::SrcSpan op_span = {}) {
  return e(ast::build::overloaded_unary_logical(ast::located(ast::UnaryLogicalOp{}, op_span),
                                                std::move(arg)));
}
Type label_type(const char* label) { return Type::CategoryLabel{ast::located(name(label))}; }

// Adds sets to the shared scalar operands, chosen in pairs: sn and sk hold natural and int, which
// can be joined and met, while sL and sK hold labels of different categories, whose join fails.
TypingEnv logical_env() {
  TypingEnv env;
  declare_scalar_operands(env);
  env.declare(name("sn"), Type::Stream{u(static_natural())});
  env.declare(name("sk"), Type::Stream{u(scalar(ast::Stage::Static, ast::ScalarKind::Integer))});
  env.declare(name("sL"), Type::Stream{u(label_type("L"))});
  env.declare(name("sK"), Type::Stream{u(label_type("K"))});
  // Elements of a set of truth values and of a set of floats.
  env.declare(name("eb"), element_of_set(env, e(ast::build::to_stream(list({var("flag")})))));
  // Resolving this element gives float, which is still no truth value, so it exercises a retry
  // that fails.
  env.declare(name("ef"), element_of_set(env, e(ast::build::to_stream(list({flt(1.5)})))));
  return env;
}

// Names both record types because a table may mix binary operators and negations at the root.
TypedRoot logical_typed(const LRef& expr) {
  return typed_root<BinaryLogicalDict, UnaryLogicalDict>(logical_env(), expr);
}

TEST(LogicalOperatorsTest, TruthValuesAndSets) {
  using enum BinaryLogicalOp;
  // Each row gives a label, the expression, the displayed type and the evidence. For natural and
  // int sets, || widens to Stream[int] and && narrows to Stream[natural], with the evidence Stream
  // either way.
  const std::vector<TypedCase> cases = {
      {"bool && bool", logical(And, var("flag"), var("flag")), "bool", "Bool"},
      {"bool || bool", logical(Or, var("flag"), var("flag")), "bool", "Bool"},
      {"bool ^ bool", logical(Xor, var("flag"), var("flag")), "bool", "Bool"},
      {"bool diff bool", logical(Diff, var("flag"), var("flag")), "bool", "Bool"},
      // Two sets: or and xor join the element types, and and diff meet them.
      {"Stream[natural] || Stream[int]", logical(Or, var("sn"), var("sk")), "Stream[int]",
       "Stream"},
      {"Stream[natural] ^ Stream[int]", logical(Xor, var("sn"), var("sk")), "Stream[int]",
       "Stream"},
      {"Stream[natural] && Stream[int]", logical(And, var("sn"), var("sk")), "Stream[natural]",
       "Stream"},
      {"Stream[natural] diff Stream[int]", logical(Diff, var("sn"), var("sk")), "Stream[natural]",
       "Stream"},
      {"comparisons over data",
       logical(Or, compare(ComparisonOp::Lt, var("n"), var("f")),
               compare(ComparisonOp::Eql, var("lab"), var("lab"))),
       "bool", "Bool"},
      // An element of a set of truth values is one after the retry.
      {"element of bools && bool", logical(And, var("eb"), var("flag")), "bool", "Bool"},
      {"!bool", negation(var("flag")), "bool", "Bool"},
      {"!(natural < float)", negation(compare(ComparisonOp::Lt, var("n"), var("f"))), "bool",
       "Bool"},
      {"!element of bools", negation(var("eb")), "bool", "Bool"},
  };
  expect_typed(logical_typed, cases);
  // Negation keeps evidence of its own kind.
  EXPECT_EQ(typed_root<UnaryLogicalDict>(logical_env(), negation(var("flag"))).evidence, "Bool");
}

// Takes the operand types as they were before normalisation, which can differ from those in the
// message: for i2 ^ i2 the frame shows 2 and 2 while the message says binary and binary.
std::string binary_frame(const char* lhs, const char* rhs, const char* op) {
  return std::string("checking if types `") + lhs + "` and `" + rhs +
         "` can be combined with logical operator `" + op + "`";
}
// UnaryLogicalOp is built without a choice of operator, so the text can fix the operator as !.
std::string not_frame(const char* type) {
  return std::string("checking if type `") + type + "` supports unary logical operator `!`";
}

TEST(LogicalOperatorsTest, OperandsThatAreNeitherTruthValuesNorSets) {
  using enum BinaryLogicalOp;
  // Because xn is dynamic, this has a Comparison type and not bool. The literal 3 is shown as
  // natural! too, so both sides read as dynamic.
  const LRef dynamic_at_most = compare(ComparisonOp::Leq, var("xn"), lit(3));
  // Each row gives a label, the expression, the message and the rule's frames. An element of a set
  // is first tried as it is and then as its element type. The retry's frame comes first and the
  // message quotes the retried type, so ef gives float there and ElementOf[stream([1.5])] only in
  // the second frame. The two label sets fail while their element types are joined, so their
  // message speaks of incompatible types although the frame is that of ||.
  const std::vector<OperatorFailure> failures = {
      {"!binary",
       negation(var("b")),
       "`logical operator !` is not supported for type `binary`",
       {not_frame("binary")}},
      {"! of a comparison with a variable",
       negation(dynamic_at_most),
       "`logical operator !` is not supported for type `Comparison[natural!, natural!]`",
       {not_frame("Comparison[natural!, natural!]")}},
      {"! of an element of floats",
       negation(var("ef")),
       "`logical operator !` is not supported for type `float`",
       {not_frame("float"), not_frame("ElementOf[stream([1.5])]")}},
      {"bool && stream",
       logical(And, var("flag"), var("sn")),
       "`logical operator &&` is not supported between types `bool` and `Stream[natural]`",
       {binary_frame("bool", "Stream[natural]", "&&")}},
      {"stream || bool",
       logical(Or, var("sn"), var("flag")),
       "`logical operator ||` is not supported between types `Stream[natural]` and `bool`",
       {binary_frame("Stream[natural]", "bool", "||")}},
      {"bool diff natural",
       logical(Diff, var("flag"), var("n")),
       "`logical operator diff` is not supported between types `bool` and `natural`",
       {binary_frame("bool", "natural", "diff")}},
      {"two ranges",
       logical(Xor, var("iN"), var("iM")),
       "`logical operator ^` is not supported between types `N` and `M`",
       {binary_frame("N", "M", "^")}},
      {"ranges below 2 are binary, not truth values",
       logical(Xor, var("i2"), var("i2")),
       "`logical operator ^` is not supported between types `binary` and `binary`",
       {binary_frame("2", "2", "^")}},
      {"two comparisons with a variable",
       logical(And, dynamic_at_most, dynamic_at_most),
       "`logical operator &&` is not supported between types `Comparison[natural!, natural!]` "
       "and `Comparison[natural!, natural!]`",
       {binary_frame("Comparison[natural!, natural!]", "Comparison[natural!, natural!]", "&&")}},
      {"an element of floats || bool",
       logical(Or, var("ef"), var("flag")),
       "`logical operator ||` is not supported between types `float` and `bool`",
       {binary_frame("float", "bool", "||"),
        binary_frame("ElementOf[stream([1.5])]", "bool", "||")}},
      {"sets of labels of two categories",
       logical(Or, var("sL"), var("sK")),
       "Incompatible types: `CategoryLabel(\"L\")` and `CategoryLabel(\"K\")`",
       {binary_frame("Stream[CategoryLabel(\"L\")]", "Stream[CategoryLabel(\"K\")]", "||")}},
  };
  // The two Infer frames of the operator node follow the rule's.
  expect_failures(logical_env, failures, 2);
}

TEST(LogicalOperatorsTest, NegationCheckedAgainstAnExpectedType) {
  // One environment serves all three checks, so the last one also runs after a check that failed.
  TypingEnv env = logical_env();
  // Both n and the literal are static, so the comparison is a bool and may be negated.
  const auto checked = check_type(env, negation(compare(ComparisonOp::Lt, var("n"), lit(3))),
                                  unlocated(bool_type()));
  // Must stop the test here on failure, since the std::get below throws when the result holds an
  // error.
  ASSERT_EQ(failure_of(checked), nullptr) << message_of(checked);
  const ExprRef& root = std::get<ExprRef>(checked);
  EXPECT_EQ(ast::display_type(recorded_type(*root)), "bool");
  // Checking has to record evidence on the node just as inference does, and it has to be the unary
  // kind.
  const auto& ext = std::get<ast::WithTypeAndDictionary>(root->inner.ext());
  EXPECT_NE(ast::dictionary_record<UnaryLogicalDict>(ext.dictionary), nullptr);

  // The expected type flows into the operand: a binary operand is refused there.
  const auto binary = check_type(env, negation(var("b")), unlocated(bool_type()));
  ASSERT_NE(failure_of(binary), nullptr);
  // rfind with position 0 returns 0 exactly when the text starts with the given prefix, so
  // whatever follows the named expression is left open.
  EXPECT_EQ(
      message_of(binary).rfind(
          "Could not match actual type `binary` with expected `bool` on an expression `b`", 0),
      0u)
      << message_of(binary);

  // An operand that fits the expected type, which is no truth value: the rule refuses it, at
  // the operator's span.
  const Type comparison =
      make_comparison_type(u(scalar(ast::Stage::Dynamic, ast::ScalarKind::Natural)),
                           u(scalar(ast::Stage::Dynamic, ast::ScalarKind::Natural)));
  // line(4) is given to the ! alone, so finding it in the frame shows that the location was taken
  // from the operator and not from the comparison.
  const auto refused = check_type(
      env, negation(compare(ComparisonOp::Leq, var("xn"), lit(3)), line(4)), unlocated(comparison));
  const TypingError* error = failure_of(refused);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(diagnostics::type_error_message(*error->error),
            "`logical operator !` is not supported for type `Comparison[natural!, natural!]`");
  const std::vector<std::string> frames = frames_of(*error);
  // Has to be an ASSERT, because the lines below index the first frame.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], not_frame("Comparison[natural!, natural!]"));
  // The rendered text of the frame has no location in it, so the stored record is read to compare
  // the span.
  const auto* rule_frame =
      std::get_if<diagnostics::TypingFrame::CheckUnaryLogicalOp>(&error->call_stack.items[0].value);
  ASSERT_NE(rule_frame, nullptr);
  EXPECT_EQ(rule_frame->loc, line(4));
}

TEST(LogicalOperatorsTest, LongChainsAsLoopsBuildThem) {
  // Each round wraps the tree of the round before, so nesting grows by one level per round and
  // code that recursed plainly would need stack for every level.
  constexpr int kDepth = testing_depth::kDeepLevels;
  LRef conjunction = var("flag");
  // The b sits at the very bottom, so the first || built is the one that fails and its error has
  // to travel out through every later level.
  LRef failing = var("b");
  LRef negations = var("flag");
  for (int i = 0; i < kDepth; ++i) {
    // The growing tree is the left operand: after two rounds it is (flag && n < 0) && n < 1.
    conjunction =
        logical(BinaryLogicalOp::And, conjunction, compare(ComparisonOp::Lt, var("n"), lit(i)));
    failing = logical(BinaryLogicalOp::Or, failing, var("flag"));
    negations = negation(negations);
  }
  TypingEnv env = logical_env();
  EXPECT_EQ(type_of(infer_type(env, conjunction)), "bool");
  // The message names binary and bool, the operands of the innermost ||, however many levels
  // surround it.
  EXPECT_EQ(message_of(infer_type(env, failing)),
            "`logical operator ||` is not supported between types `binary` and `bool`");
  EXPECT_EQ(type_of(infer_type(env, negations)), "bool");
  // Checking is tried as well as inference because it passes the expected bool down through each
  // negation, which is a different path through the same chain.
  EXPECT_EQ(failure_of(check_type(env, negations, unlocated(bool_type()))), nullptr);
}

}  // namespace
}  // namespace bq::typing
