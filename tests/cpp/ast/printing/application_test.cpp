// Operator application over operands that are not expressions: every notation form, and the
// precedence handed to each operand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/printing/application.h"
#include "ast/printing/notation.h"

namespace bq::ast {
namespace {

// An operand that writes its name, in parentheses when the context binds tighter than its
// own precedence, and records the precedence it was printed at.
class Named final : public ApplicationOperand {
 public:
  explicit Named(std::string name, OperandShape shape = {})
      : name_(std::move(name)), shape_(shape) {}
  void print(std::uint64_t precedence, std::string& out) const override {
    // Recorded before any parentheses are decided, so a test sees the precedence handed down even
    // when the text does not depend on it.
    seen.push_back(precedence);
    // The comparison is strict: an operand of precedence 6 printed at 6 stays bare, and at 7 it is
    // wrapped. An operand of kind Other is never wrapped.
    const bool parens = shape_.kind != OperandShape::Kind::Other && precedence > shape_.precedence;
    out += parens ? "(" + name_ + ")" : name_;
  }
  OperandShape shape() const override { return shape_; }
  // One entry per call of print, in call order. It is mutable because print is const in the
  // interface.
  mutable std::vector<std::uint64_t> seen;

 private:
  std::string name_;
  OperandShape shape_;
};

OpNotation notation(OpNotation::Form form, std::string text, std::uint64_t precedence = 0,
                    std::vector<std::string> before = {}, std::vector<std::string> after = {}) {
  // Fields not set here, associativity among them, keep their defaults, so this helper suits only
  // cases that do not turn on them.
  OpNotation n;
  n.form = form;
  n.text = std::move(text);
  n.precedence = precedence;
  n.extra_args_before = std::move(before);
  n.extra_args_after = std::move(after);
  return n;
}

using Form = OpNotation::Form;

TEST(Application, UnaryForms) {
  struct Case {
    OpNotation n;
    std::uint64_t context;
    const char* text;
    std::uint64_t operand_precedence;
  };
  // Calls and methods are never wrapped, even at context 11, because their own brackets delimit
  // them. A call argument is printed at 0, a method receiver at 11. Extra arguments surround the
  // operand in a call, but for a method both groups land inside the brackets, the ones before
  // first. Prefix and postfix forms are wrapped only when the context exceeds their precedence: 6
  // in context 6 is bare, in context 7 wrapped, and the operand still gets 6 either way.
  const Case cases[] = {
      {notation(Form::Call, "sin"), 11, "sin(x)", 0},
      {notation(Form::Call, "f", 0, {"a"}, {"b"}), 0, "f(a, x, b)", 0},
      {notation(Form::Method, "abs"), 11, "x.abs()", 11},
      {notation(Form::Method, "name", 0, {"b"}, {"a"}), 0, "x.name(b, a)", 11},
      {notation(Form::Prefix, "-", 6), 6, "- x", 6},
      {notation(Form::Prefix, "-", 6), 7, "(- x)", 6},
      {notation(Form::Postfix, "?", 3), 4, "(x ?)", 3},
      {notation(Form::Postfix, "?", 3), 3, "x ?", 3},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that the list of precedences holds this print alone.
    const Named x("x");
    std::string out;
    print_unary_application(c.n, c.context, x, out);
    EXPECT_EQ(out, c.text);
    // The operand must be printed exactly once; the check also guards the index below.
    ASSERT_EQ(x.seen.size(), 1u);
    EXPECT_EQ(x.seen[0], c.operand_precedence) << c.text;
  }
}

TEST(Application, BinaryForms) {
  struct Case {
    OpNotation n;
    std::uint64_t context;
    const char* text;
  };
  // With Method the left operand is the receiver and the right one the first argument. With
  // MethodOnRight the roles swap: the right operand is the receiver, and the left one sits between
  // the extra arguments, as in b.m(p, a, q). Infix forms follow the same strict rule as the unary
  // ones: + at 6 is bare in context 6 and wrapped in context 7.
  const Case cases[] = {
      {arithmetic_op_notation(BinaryNumericOp::Min), 11, "min(a, b)"},
      {notation(Form::Call, "f", 0, {"p"}, {"q"}), 0, "f(p, a, b, q)"},
      {notation(Form::Method, "roll", 0, {}, {"k"}), 0, "a.roll(b, k)"},
      {notation(Form::MethodOnRight, "filter"), 0, "b.filter(a)"},
      {notation(Form::MethodOnRight, "m", 0, {"p"}, {"q"}), 0, "b.m(p, a, q)"},
      {arithmetic_op_notation(BinaryNumericOp::Add), 6, "a + b"},
      {arithmetic_op_notation(BinaryNumericOp::Add), 7, "(a + b)"},
      {comparison_op_notation(ComparisonOp::Leq), 4, "a <= b"},
      {comparison_op_notation(ComparisonOp::Leq), 5, "(a <= b)"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The operands are temporaries, so only the text is checked here; the precedences handed to
    // infix operands are covered by the next test.
    print_binary_application(c.n, c.context, Named("a"), Named("b"), out);
    EXPECT_EQ(out, c.text);
  }
}

TEST(Application, OperandPrecedencesOfInfixAndPrefix) {
  // Shapes describe the operand being printed, notations the operator that asks. This default
  // shape stands for an operand that is not itself an operator application.
  const OperandShape other{};
  const OperandShape sum = OperandShape::of(arithmetic_op_notation(BinaryNumericOp::Add));
  const OperandShape difference = OperandShape::of(arithmetic_op_notation(BinaryNumericOp::Sub));
  const OperandShape product = OperandShape::of(arithmetic_op_notation(BinaryNumericOp::Mul));
  const OperandShape power = OperandShape::of(arithmetic_op_notation(BinaryNumericOp::Pow));
  const OperandShape negation = OperandShape::of(unary_op_notation(UnaryNumericOp::Neg));
  const OperandShape comparison = OperandShape::of(comparison_op_notation(ComparisonOp::Eql));
  const OpNotation add = arithmetic_op_notation(BinaryNumericOp::Add);
  const OpNotation sub = arithmetic_op_notation(BinaryNumericOp::Sub);
  const OpNotation mul = arithmetic_op_notation(BinaryNumericOp::Mul);
  const OpNotation pow = arithmetic_op_notation(BinaryNumericOp::Pow);
  const OpNotation eq = comparison_op_notation(ComparisonOp::Eql);
  const OpNotation neg = unary_op_notation(UnaryNumericOp::Neg);
  // The trailing underscores are needed: xor and or are operator tokens in C++ and cannot name
  // variables.
  const OpNotation xor_ = logical_op_notation(BinaryLogicalOp::Xor);
  const OpNotation or_ = logical_op_notation(BinaryLogicalOp::Or);
  const OperandShape exclusive = OperandShape::of(xor_);
  const OperandShape disjunction = OperandShape::of(or_);

  struct Case {
    const char* what;
    std::uint64_t actual;
    std::uint64_t expected;
  };
  // An operand is wrapped when its own precedence is below the number given, so one above the
  // operator's level forces parentheses on equals. The right side of - gets 7, which keeps a - (b
  // - c) grouped, and the left side of ** gets 8, which keeps (a ** b) ** c grouped. Associative
  // operators give both sides their own level. Both ^ and || sit at 2, so only associativity
  // separates them: the right side gets 3 under ^ and 2 under ||.
  const Case cases[] = {
      {"left of +", infix_left_precedence(add, sum), 6},
      {"right of + (plain)", infix_right_precedence(add, other), 6},
      {"right of + (prefix)", infix_right_precedence(add, negation), 6},
      {"right of + (sum)", infix_right_precedence(add, sum), 6},
      {"right of + (difference)", infix_right_precedence(add, difference), 6},
      {"right of + (product)", infix_right_precedence(add, product), 6},
      {"left of -", infix_left_precedence(sub, difference), 6},
      {"right of -", infix_right_precedence(sub, other), 7},
      {"right of * (power)", infix_right_precedence(mul, power), 7},
      {"right of * (product)", infix_right_precedence(mul, product), 7},
      {"left of **", infix_left_precedence(pow, other), 8},
      {"right of ** (power)", infix_right_precedence(pow, power), 7},
      {"right of ** (product)", infix_right_precedence(pow, product), 7},
      {"left of ==", infix_left_precedence(eq, comparison), 4},
      {"right of ==", infix_right_precedence(eq, other), 4},
      {"operand of - (plain)", prefix_operand_precedence(neg, other), 6},
      {"operand of - (prefix)", prefix_operand_precedence(neg, negation), 6},
      {"operand of - (power)", prefix_operand_precedence(neg, power), 6},
      {"operand of - (sum)", prefix_operand_precedence(neg, sum), 6},
      {"operand of - (product)", prefix_operand_precedence(neg, product), 6},
      {"left of ^ (or)", infix_left_precedence(xor_, disjunction), 2},
      {"left of ^ (^)", infix_left_precedence(xor_, exclusive), 2},
      {"right of ^ (^)", infix_right_precedence(xor_, exclusive), 3},
      {"right of || (^)", infix_right_precedence(or_, exclusive), 2},
      {"right of || (||)", infix_right_precedence(or_, disjunction), 2},
      {"operand of - (^)", prefix_operand_precedence(neg, exclusive), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Texts, precedences and associativities are pinned together because the infix rules above are
// computed from the last two: changing either here changes where parentheses appear in printed
// expressions.
TEST(NotationTables, TextsFormsAndPrecedences) {
  using A = OpNotation::Assoc;
  struct Case {
    OpNotation n;
    const char* text;
    Form form;
    A assoc;
    std::uint64_t precedence;
  };
  const Case cases[] = {
      {comparison_op_notation(ComparisonOp::Neq), "!=", Form::Infix, A::Associative, 4},
      {comparison_op_notation(ComparisonOp::Gt), ">", Form::Infix, A::Associative, 4},
      {logical_op_notation(BinaryLogicalOp::And), "&&", Form::Infix, A::Associative, 3},
      {logical_op_notation(BinaryLogicalOp::Or), "||", Form::Infix, A::Associative, 2},
      {logical_op_notation(BinaryLogicalOp::Xor), "^", Form::Infix, A::Left, 2},
      {arithmetic_op_notation(BinaryNumericOp::Sub), "-", Form::Infix, A::Left, 6},
      {arithmetic_op_notation(BinaryNumericOp::Mul), "*", Form::Infix, A::Associative, 7},
      {arithmetic_op_notation(BinaryNumericOp::Rem), "%", Form::Infix, A::Left, 7},
      {arithmetic_op_notation(BinaryNumericOp::Pow), "**", Form::Infix, A::Right, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.n.text, c.text);
    EXPECT_EQ(c.n.form, c.form) << c.text;
    EXPECT_EQ(c.n.assoc, c.assoc) << c.text;
    EXPECT_EQ(c.n.precedence, c.precedence) << c.text;
  }
  // Operators without an infix symbol are written as calls or methods, so parentheses around them
  // never depend on precedence.
  EXPECT_EQ(logical_op_notation(BinaryLogicalOp::Diff).form, Form::Call);
  EXPECT_EQ(arithmetic_op_notation(BinaryNumericOp::Max).form, Form::Call);
  EXPECT_EQ(dict_op_notation(DictOpKind::Items).text, "items");
  EXPECT_EQ(dict_op_notation(DictOpKind::Items).form, Form::Method);
  // The index travels as text in the extra arguments, so it is written inside the method's
  // brackets and not as part of the name.
  const OpNotation len = len_op_notation(ShapeOp::len_at(located<std::uint64_t>(2)));
  EXPECT_EQ(len.form, Form::Method);
  EXPECT_EQ(len.extra_args_before, std::vector<std::string>{"2"});
}

TEST(NotationTables, OperatorTextsAlone) {
  // Each writer appends to the same string, which lets one comparison cover them all. Operators
  // are written without operands: len_at keeps its index, but shape has no brackets, and min and
  // diff are bare words though their notations are calls.
  std::string out;
  write_len_op(out, ShapeOp::len_at(located<std::uint64_t>(0)));
  out += ' ';
  write_len_op(out, ShapeOp::shape());
  out += ' ';
  write_arithmetic_op(out, BinaryNumericOp::Min);
  out += ' ';
  write_arithmetic_op(out, BinaryNumericOp::Rem);
  out += ' ';
  write_logical_op(out, BinaryLogicalOp::Diff);
  out += ' ';
  write_comparison_op(out, ComparisonOp::Geq);
  out += ' ';
  write_fold_op(out, OverloadedFoldOp::Prod);
  EXPECT_EQ(out, "len_at(0) shape min % diff >= prod");
}

}  // namespace
}  // namespace bq::ast
