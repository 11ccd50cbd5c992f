// Every unary and binary operator of the expression tree through every layer that handles it:
// its type, its value, its engine term and the way back, its LaTeX and its protobuf code. Each
// table has one row per operator, found by the operator's name; the loops run over the tree's
// enumerations, so an operator added there fails the test of each layer that does not know it
// yet (and this table's own row check until it is described here).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../evaluation/eval_fixtures.h"
#include "ast/build.h"
#include "ast/printing/display.h"
#include "diagnostics/debug/error_debug_forms.h"
#include "egraph/conversion_env.h"
#include "egraph/operators.h"
#include "egraph/tree/from_bq_expr.h"
#include "egraph/tree/to_bq_expr.h"
#include "latex/expressions/expression_to_latex.h"
#include "numbers/number.h"
#include "protobuf/decode_expression.h"
#include "protobuf/encode_expression.h"
#include "protobuf/message_codec.h"
#include "support/debug_writer.h"
#include "typing/inference/typing_env.h"
#include "typing/type_terms.h"

namespace bq::operators_testing {
namespace {

using evaluation::testing::boolean;
using evaluation::testing::debug_of;
using evaluation::testing::eval_ok;
using evaluation::testing::model_env;
using evaluation::testing::model_resolver;
using numbers::Number;
using typing::testing_latex::flt;
using typing::testing_latex::lit;
using typing::testing_latex::LRef;
using typing::testing_latex::name;
using typing::testing_latex::var;

// What one operator gives in each layer. Operands: `x` and `y` dynamic floats, `n` and `m`
// static naturals, `p` and `q` static booleans; the value is that of the operator on literals.
struct Row {
  std::string_view name;
  int protobuf_code;             // the enumeration value of its kind in the protobuf schema
  const char* latex;             // of the operator on x (and y, or p and q)
  const char* type_on_floats;    // of the operator on x (and y, or p and q)
  const char* type_on_naturals;  // on n (and m); nullptr where it takes no numbers
  // Of the operator on the literals it is evaluated on: for a unary operator its `argument`,
  // passed in at run time so that the reference is the library's, not the compiler's folding.
  std::function<values::Value(double argument)> value;
  double argument = 0.5;
};

// A numeric value comes out of the evaluator as a constant function.
values::Value number(double x) {
  return values::function_value(values::FunctionRepr::constant(Number::floating(x)));
}
values::Value integer(std::int64_t i) {
  return values::function_value(values::FunctionRepr::constant(Number::integer(i)));
}

// The unary operators on 0.5 (acosh on 1.5).
const Row kUnary[] = {
    {"Neg", 1, "-x", "float!", "int", [](double) { return number(-0.5); }},
    {"Abs", 2, "\\left \\lvert x\\right \\rvert ", "float!", "natural",
     [](double) { return number(0.5); }},
    {"Sqrt", 3, "\\sqrt{x}", "float!", "float", [](double a) { return number(std::sqrt(a)); }},
    {"Sin", 4, "\\sin \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::sin(a)); }},
    {"Cos", 5, "\\cos \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::cos(a)); }},
    {"Tan", 6, "\\tan \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::tan(a)); }},
    {"Asin", 7, "\\operatorname{asin}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::asin(a)); }},
    {"Acos", 8, "\\operatorname{acos}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::acos(a)); }},
    {"Atan", 9, "\\operatorname{atan}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::atan(a)); }},
    {"Sinh", 10, "\\operatorname{sinh}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::sinh(a)); }},
    {"Cosh", 11, "\\operatorname{cosh}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::cosh(a)); }},
    {"Tanh", 12, "\\operatorname{tanh}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::tanh(a)); }},
    {"Asinh", 13, "\\operatorname{asinh}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::asinh(a)); }},
    {"Acosh", 14, "\\operatorname{acosh}\\left(x\\right)", "float!", "float",
     [](double a) { return number(std::acosh(a)); }, 1.5},
    // 0.5 log1p(2x / (1 - x)), not the library's atanh.
    {"Atanh", 15, "\\operatorname{atanh}\\left(x\\right)", "float!", "float",
     [](double) { return number(0.5493061443340548); }},
    {"Exp", 16, "\\exp \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::exp(a)); }},
    {"Ln", 17, "\\ln \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::log(a)); }},
    {"Log10", 18, "\\log_{10} \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::log10(a)); }},
    {"Log2", 19, "\\log_{2} \\left(x\\right)", "float!", "float",
     [](double a) { return number(std::log2(a)); }},
    {"Ceil", 20, "\\mathop{\\mathtt{ceil}}\\left(x\\right)", "int!", "natural",
     [](double) { return integer(1); }},
    {"Floor", 21, "\\mathop{\\mathtt{floor}}\\left(x\\right)", "int!", "natural",
     [](double) { return integer(0); }},
};

// The unary operators where a float would lose what the operand holds: integers past 2^53 (no
// float holds 2^53 + 1), negatives, -0.0 and the ends of the 64-bit integers. The expected
// values are Python's, worked out apart from the library (math.floor(2**53 + 1),
// math.atanh(-0.5), math.sqrt(-0.0), ...); a rounding operator that goes through a float fails.
struct EdgeRow {
  std::string_view name;
  std::function<LRef()> argument;
  std::function<values::Value()> value;
};

constexpr std::int64_t kPastFloats = (std::int64_t{1} << 53) + 1;  // 9007199254740993
constexpr std::int64_t kNegativePast = -(std::int64_t{1} << 60) + 1;
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr double kTwoPow63 = 9223372036854775808.0;

const EdgeRow kUnaryEdges[] = {
    {"Neg", [] { return lit(kPastFloats); }, [] { return integer(-9007199254740993); }},
    {"Neg", [] { return lit(kNegativePast); }, [] { return integer(1152921504606846975); }},
    {"Neg", [] { return lit(-7); }, [] { return integer(7); }},
    {"Neg", [] { return flt(-0.0); }, [] { return number(0.0); }},
    {"Neg", [] { return flt(0.0); }, [] { return number(-0.0); }},
    // Its negation is past every 64-bit integer: the nearest float.
    {"Neg", [] { return lit(kLowest); }, [] { return number(kTwoPow63); }},
    {"Abs", [] { return lit(kPastFloats); }, [] { return integer(9007199254740993); }},
    {"Abs", [] { return lit(kNegativePast); }, [] { return integer(1152921504606846975); }},
    {"Abs", [] { return flt(-0.0); }, [] { return number(0.0); }},
    {"Abs", [] { return flt(-2.5); }, [] { return number(2.5); }},
    {"Abs", [] { return lit(kLowest); }, [] { return number(kTwoPow63); }},
    {"Ceil", [] { return lit(kPastFloats); }, [] { return integer(9007199254740993); }},
    {"Ceil", [] { return lit(kNegativePast); }, [] { return integer(-1152921504606846975); }},
    {"Ceil", [] { return lit(kLowest); }, [] { return integer(kLowest); }},
    {"Ceil", [] { return flt(-2.5); }, [] { return integer(-2); }},
    {"Ceil", [] { return flt(-0.0); }, [] { return integer(0); }},
    {"Ceil", [] { return flt(-0.5); }, [] { return integer(0); }},
    {"Ceil", [] { return flt(1152921504606846976.0); },
     [] { return integer(1152921504606846976); }},
    // Whole, but past every 64-bit integer: the float itself.
    {"Ceil", [] { return flt(kTwoPow63); }, [] { return number(kTwoPow63); }},
    {"Floor", [] { return lit(kPastFloats); }, [] { return integer(9007199254740993); }},
    {"Floor", [] { return lit(kNegativePast); }, [] { return integer(-1152921504606846975); }},
    {"Floor", [] { return lit(kLowest); }, [] { return integer(kLowest); }},
    {"Floor", [] { return flt(-2.5); }, [] { return integer(-3); }},
    {"Floor", [] { return flt(-0.0); }, [] { return integer(0); }},
    {"Floor", [] { return flt(-kTwoPow63); }, [] { return integer(kLowest); }},
    {"Floor", [] { return flt(kTwoPow63); }, [] { return number(kTwoPow63); }},
    // The float operators on the nearest float of an integer, and keeping the sign of -0.0.
    {"Sqrt", [] { return lit(kPastFloats); }, [] { return number(94906265.62425156); }},
    {"Sqrt", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Sin", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Sin", [] { return flt(-0.5); }, [] { return number(-0.479425538604203); }},
    {"Cos", [] { return flt(-0.0); }, [] { return number(1.0); }},
    {"Tan", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Asin", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Acos", [] { return flt(-0.5); }, [] { return number(2.0943951023931957); }},
    {"Atan", [] { return lit(kNegativePast); }, [] { return number(-1.5707963267948966); }},
    {"Atan", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Sinh", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Cosh", [] { return flt(-0.5); }, [] { return number(1.1276259652063807); }},
    {"Tanh", [] { return lit(kNegativePast); }, [] { return number(-1.0); }},
    {"Tanh", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Asinh", [] { return lit(kNegativePast); }, [] { return number(-42.281978014156664); }},
    {"Asinh", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Atanh", [] { return flt(-0.5); }, [] { return number(-0.5493061443340548); }},
    {"Atanh", [] { return flt(-0.0); }, [] { return number(-0.0); }},
    {"Exp", [] { return flt(-0.0); }, [] { return number(1.0); }},
    {"Exp", [] { return flt(-0.5); }, [] { return number(0.6065306597126334); }},
    {"Ln", [] { return lit(kPastFloats); }, [] { return number(36.7368005696771); }},
    {"Log10", [] { return lit(kPastFloats); }, [] { return number(15.954589770191003); }},
    {"Log2", [] { return lit(kPastFloats); }, [] { return number(53.0); }},
};

// The binary numeric operators on 7 and 2.
const Row kBinaryNumeric[] = {
    {"Add", 1, "x+y", "float!", "natural", [](double) { return integer(9); }},
    {"Sub", 2, "x-y", "float!", "natural", [](double) { return integer(5); }},
    {"Mul", 3, "x\\cdot y", "float!", "natural", [](double) { return integer(14); }},
    {"Div", 4, "\\frac{x}{y}", "float!", "float", [](double) { return number(3.5); }},
    {"Rem", 5, "x\\bmod y", "float!", "natural", [](double) { return integer(1); }},
    {"Pow", 6, "{x}^{y}", "float!", "natural", [](double) { return integer(49); }},
    {"Min", 7, "\\min \\left\\{x,y\\right\\}", "float!", "natural",
     [](double) { return integer(2); }},
    {"Max", 8, "\\max \\left\\{x,y\\right\\}", "float!", "natural",
     [](double) { return integer(7); }},
};

// The binary logical operators on true and false.
const Row kBinaryLogical[] = {
    {"And", 1, "p\\land q", "bool", nullptr, [](double) { return values::bool_value(false); }},
    {"Or", 2, "p\\lor q", "bool", nullptr, [](double) { return values::bool_value(true); }},
    {"Xor", 3, "p\\mathbin{\\mathrm{xor}}q", "bool", nullptr,
     [](double) { return values::bool_value(true); }},
    {"Diff", 4, "p\\setminus q", "bool", nullptr, [](double) { return values::bool_value(true); }},
};

// The comparisons on 7 and 2; the protobuf ComparisonKind puts < and > before <= and >=.
const Row kComparison[] = {
    {"Eql", 1, "x=y", "Comparison[float!, float!]", "bool",
     [](double) { return values::bool_value(false); }},
    {"Neq", 2, "x\\neq y", "Comparison[float!, float!]", "bool",
     [](double) { return values::bool_value(true); }},
    {"Leq", 5, "x\\leq y", "Comparison[float!, float!]", "bool",
     [](double) { return values::bool_value(false); }},
    {"Geq", 6, "x\\geq y", "Comparison[float!, float!]", "bool",
     [](double) { return values::bool_value(true); }},
    {"Lt", 3, "x<y", "Comparison[float!, float!]", "bool",
     [](double) { return values::bool_value(false); }},
    {"Gt", 4, "x>y", "Comparison[float!, float!]", "bool",
     [](double) { return values::bool_value(true); }},
};

// One enumeration of the tree: its operators, their rows, and how a tree of each is built.
struct Family {
  const char* enumeration;
  std::span<const Row> rows;
  std::vector<std::string_view> names;  // of every operator, in code order
  // The second operand is absent for a unary operator.
  std::function<LRef(int code, LRef lhs, std::optional<LRef> rhs)> build;
  LRef lhs;  // the operands of the LaTeX and the first type
  std::optional<LRef> rhs;
  std::optional<LRef> natural_lhs, natural_rhs;  // of the second type
  // Of the value; none for a unary operator, evaluated on its row's argument.
  std::optional<LRef> evaluated_lhs, evaluated_rhs;
  protobuf::NodeKind protobuf_kind;
  std::function<std::string(const egraph::BQExpr<egraph::PlainExtension>&)> engine_head;
};

template <class Op, std::size_t N>
std::vector<std::string_view> names_of(const std::array<Op, N>& ops, std::string_view (*name)(Op)) {
  std::vector<std::string_view> names;
  for (Op op : ops) names.push_back(name(op));
  return names;
}

using PlainExpr = egraph::BQExpr<egraph::PlainExtension>;

std::string call_head(const PlainExpr& e) {
  const auto* call = std::get_if<PlainExpr::Call>(&e.node);
  return call == nullptr ? "not a call" : std::string(egraph::prim_op_name(call->function));
}

std::string bin_head(const PlainExpr& e) {
  const auto* bin = std::get_if<PlainExpr::Bin>(&e.node);
  return bin == nullptr ? "not a binary term" : std::string(egraph::bin_op_name(bin->op));
}

std::vector<Family> families() {
  using evaluation::testing::bin;
  using evaluation::testing::logical;
  using typing::testing_latex::compare;
  using typing::testing_latex::e;
  return {
      {"ast::UnaryNumericOp", kUnary, names_of(ast::kUnaryNumericOps, ast::unary_numeric_op_name),
       [](int code, LRef operand, std::optional<LRef>) {
         return e(ast::build::overloaded_unary_numeric(
             ast::located(static_cast<ast::UnaryNumericOp>(code)), std::move(operand)));
       },
       var("x"), std::nullopt, var("n"), std::nullopt, std::nullopt, std::nullopt,
       protobuf::NodeKind::UnaryNumeric, call_head},
      {"ast::BinaryNumericOp", kBinaryNumeric,
       names_of(ast::kBinaryNumericOps, ast::binary_numeric_op_name),
       [](int code, LRef lhs, std::optional<LRef> rhs) {
         return bin(static_cast<ast::BinaryNumericOp>(code), std::move(lhs), std::move(*rhs));
       },
       var("x"), var("y"), var("n"), var("m"), lit(7), lit(2), protobuf::NodeKind::BinaryNumeric,
       bin_head},
      {"ast::BinaryLogicalOp", kBinaryLogical,
       names_of(ast::kBinaryLogicalOps, ast::binary_logical_op_name),
       [](int code, LRef lhs, std::optional<LRef> rhs) {
         return logical(static_cast<ast::BinaryLogicalOp>(code), std::move(lhs), std::move(*rhs));
       },
       var("p"), var("q"), std::nullopt, std::nullopt, boolean(true), boolean(false),
       protobuf::NodeKind::BinaryLogical, bin_head},
      {"ast::ComparisonOp", kComparison, names_of(ast::kComparisonOps, ast::comparison_op_name),
       [](int code, LRef lhs, std::optional<LRef> rhs) {
         return compare(static_cast<ast::ComparisonOp>(code), std::move(lhs), std::move(*rhs));
       },
       var("x"), var("y"), var("n"), var("m"), lit(7), lit(2), protobuf::NodeKind::Comparison,
       bin_head},
  };
}

const Row* row_of(const Family& family, std::string_view name) {
  for (const Row& row : family.rows)
    if (row.name == name) return &row;
  return nullptr;
}

// Runs `check` on every operator of every family that has its row.
template <class Check>
void for_every_operator(Check check) {
  for (const Family& family : families()) {
    for (int code = 0; code < static_cast<int>(family.names.size()); ++code) {
      const Row* row = row_of(family, family.names[code]);
      if (row == nullptr) continue;  // reported by EveryOperator.HasItsRow
      SCOPED_TRACE(std::string(family.enumeration) + "::" + std::string(row->name));
      try {
        check(family, code, *row);
      } catch (const std::exception& error) {  // a layer that does not know the operator
        ADD_FAILURE() << error.what();
      }
    }
  }
}

LRef tree_of(const Family& family, int code, const LRef& lhs, const std::optional<LRef>& rhs) {
  return family.build(code, lhs, rhs);
}

typing::TypingEnv env_with_booleans() {
  typing::TypingEnv env = model_env();
  env.declare(name("p"), typing::bool_type());
  env.declare(name("q"), typing::bool_type());
  return env;
}

std::optional<typing::ExprRef> typed(const LRef& tree) {
  typing::TypingEnv env = env_with_booleans();
  auto result = typing::infer_type(env, tree);
  if (auto* ok = std::get_if<typing::ExprRef>(&result)) return std::move(*ok);
  ADD_FAILURE() << "typing: " << typing::testing_latex::message_of(result);
  return std::nullopt;
}

std::string type_text(const LRef& tree) {
  const std::optional<typing::ExprRef> t = typed(tree);
  return t ? ast::display_type(typing::recorded_type(**t)) : "no type";
}

TEST(EveryOperator, HasItsRow) {
  for (const Family& family : families()) {
    for (std::string_view name : family.names) {
      EXPECT_NE(row_of(family, name), nullptr)
          << family.enumeration << "::" << name << " has no row in this test: describe what it "
          << "gives in each layer";
    }
    EXPECT_EQ(family.rows.size(), family.names.size()) << family.enumeration;
  }
}

TEST(EveryOperator, Types) {
  for_every_operator([](const Family& family, int code, const Row& row) {
    EXPECT_EQ(type_text(tree_of(family, code, family.lhs, family.rhs)), row.type_on_floats);
    if (row.type_on_naturals != nullptr) {
      EXPECT_EQ(type_text(tree_of(family, code, *family.natural_lhs, family.natural_rhs)),
                row.type_on_naturals);
    }
  });
}

TEST(EveryOperator, Evaluates) {
  for_every_operator([](const Family& family, int code, const Row& row) {
    const LRef lhs = family.evaluated_lhs.value_or(flt(row.argument));
    const LRef tree = tree_of(family, code, lhs, family.evaluated_rhs);
    volatile double argument = row.argument;
    EXPECT_EQ(debug_of(eval_ok(model_resolver(), tree)), debug_of(row.value(argument)));
  });
}

TEST(EveryOperator, EvaluatesUnaryOperatorsAtTheEdges) {
  const Family unary = families().front();
  for (const EdgeRow& row : kUnaryEdges) {
    int code = 0;
    while (code < static_cast<int>(unary.names.size()) && unary.names[code] != row.name) ++code;
    ASSERT_LT(code, static_cast<int>(unary.names.size())) << row.name << " is no unary operator";
    const LRef argument = row.argument();
    SCOPED_TRACE(std::string(row.name) + " of " + ast::display_expr(argument->inner));
    EXPECT_EQ(debug_of(eval_ok(model_resolver(), tree_of(unary, code, argument, std::nullopt))),
              debug_of(row.value()));
  }
}

TEST(EveryOperator, BecomesItsEngineTermAndComesBack) {
  for_every_operator([](const Family& family, int code, const Row& row) {
    const LRef tree = tree_of(family, code, family.lhs, family.rhs);
    const std::optional<typing::ExprRef> t = typed(tree);
    if (!t) return;
    egraph::PlainTypingFacts facts;
    const PlainExpr term =
        egraph::expression_to_bq_expr((*t)->inner, egraph::conversion_env_new(), facts);
    EXPECT_EQ(family.engine_head(term), row.name) << "the engine term";
    egraph::Converted<egraph::TreeRef> back = egraph::convert_expr_boxed(term);
    ASSERT_TRUE(back.has_value()) << support::debug_string(back.error());
    EXPECT_EQ(ast::display_expr((*back)->inner), ast::display_expr(tree->inner)) << "the way back";
  });
}

TEST(EveryOperator, PrintsAsLatex) {
  for_every_operator([](const Family& family, int code, const Row& row) {
    const LRef tree = tree_of(family, code, family.lhs, family.rhs);
    EXPECT_EQ(latex::expression_latex_text(tree->inner).take(),
              "$$" + std::string(row.latex) + "$$");
  });
}

TEST(EveryOperator, KeepsItsProtobufCode) {
  for_every_operator([](const Family& family, int code, const Row& row) {
    const LRef tree = tree_of(family, code, family.lhs, family.rhs);
    const std::optional<typing::ExprRef> t = typed(tree);
    if (!t) return;
    auto written = protobuf::walk_expression_into_fresh_map(**t);
    ASSERT_TRUE(written.has_value());
    const std::optional<protobuf::ExprMsg> message =
        protobuf::with_node_records(std::move(*written));
    const protobuf::ExprNodeMsg& root = message->expr_nodes.at(message->root_id);
    EXPECT_EQ(root.kind, family.protobuf_kind);
    EXPECT_EQ(root.op, row.protobuf_code) << "the code written";
    auto decoded = protobuf::decode_expr(*message, {});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(ast::display_expr((*decoded)->inner), ast::display_expr(tree->inner))
        << "the operator read back";
  });
}

}  // namespace
}  // namespace bq::operators_testing
