// printed_trees COUNT SEED: prints COUNT random trees over the arithmetic, comparison and
// logical operators, one per line: the printed text, a tab, and the tree's structure as an
// S-expression, e.g. "- a + b\t(neg (add a b))". A literal is written as its text, a leading
// minus included (-3 is the literal, (neg 3) the negation of 3).
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <utility>

#include "ast/printing/display.h"
#include "ast/printing/trees.h"
#include "support/float_text.h"

namespace {

using namespace bq::ast;
using T = trees::Trees<LatexPhase>;

// An expression and its S-expression. Both must describe the same tree, so every builder below
// makes the two together from the same operands.
struct Generated {
  ExprRef<LatexPhase> expr;
  std::string structure;
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // Below the depth limit a quarter of the nodes are leaves; of the rest, two fifths are numeric
  // operators and one fifth each comparisons, unary and logical ones. Operands are drawn here
  // whatever the operator, so (lt (and a b) 3) can occur: the trees exercise nesting, not typing.
  Generated tree(int depth) {
    if (depth == 0 || pick(4) == 0) return leaf();
    switch (pick(5)) {
      case 0:
      case 1:
        return binary_numeric(depth);
      case 2:
        return comparison(depth);
      case 3:
        return unary(depth);
      default:
        return logical(depth);
    }
  }

 private:
  // Takes a remainder instead of using a library distribution: the engine's output is fixed by the
  // standard, so a seed gives the same choices with every standard library. n must not be zero.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }

  Generated leaf() {
    switch (pick(6)) {
      case 0: {
        const auto v = static_cast<std::int64_t>(pick(10));
        return number(std::to_string(v), T::i(v));
      }
      case 1: {
        // Adding one before negating gives -9 to -1, never zero. The sign belongs to the literal,
        // so no neg node is made.
        const auto v = -static_cast<std::int64_t>(pick(9) + 1);
        return number(std::to_string(v), T::i(v));
      }
      case 2: {
        // Includes negative zero, which differs from zero only in its sign.
        static constexpr double kFloats[] = {2.5, -2.5, -0.0, 1.0, 0.125};
        const double v = kFloats[pick(5)];
        return number(bq::support::plain_float_text(v), T::f(v));
      }
      default: {
        // One letter from a to e. Half of the leaves are names, as cases 3 to 5 end up here.
        const std::string name(1, static_cast<char>('a' + pick(5)));
        return {T::fv(name), name};
      }
    }
  }

  static Generated number(const std::string& text, ExprRef<LatexPhase> expr) {
    return {std::move(expr), text};
  }

  // An empty b means a unary operator: "neg" with "3" gives (neg 3), while "add" with "a" and "b"
  // gives (add a b). Structures are never empty, so a real operand is not dropped.
  static std::string sexpr(const char* op, const std::string& a, const std::string& b = {}) {
    return std::string("(") + op + " " + a + (b.empty() ? "" : " " + b) + ")";
  }

  Generated binary_numeric(int depth) {
    static constexpr std::pair<BinaryNumericOp, const char*> kOps[] = {
        {BinaryNumericOp::Add, "add"}, {BinaryNumericOp::Sub, "sub"}, {BinaryNumericOp::Mul, "mul"},
        {BinaryNumericOp::Div, "div"}, {BinaryNumericOp::Rem, "rem"}, {BinaryNumericOp::Pow, "pow"},
        {BinaryNumericOp::Min, "min"}, {BinaryNumericOp::Max, "max"}};
    // The bound must match the table's length. The same holds for the tables of the two builders
    // below.
    const auto& [op, name] = kOps[pick(8)];
    // Separate declarators run in order, so the left operand is always drawn first. Two calls as
    // arguments of one function would have no fixed order, and a seed could then give different
    // trees.
    Generated l = tree(depth - 1), r = tree(depth - 1);
    return {T::bin(op, l.expr, r.expr), sexpr(name, l.structure, r.structure)};
  }

  Generated comparison(int depth) {
    static constexpr std::pair<ComparisonOp, const char*> kOps[] = {
        {ComparisonOp::Eql, "eq"}, {ComparisonOp::Neq, "ne"}, {ComparisonOp::Leq, "le"},
        {ComparisonOp::Geq, "ge"}, {ComparisonOp::Lt, "lt"},  {ComparisonOp::Gt, "gt"}};
    const auto& [op, name] = kOps[pick(6)];
    Generated l = tree(depth - 1), r = tree(depth - 1);
    return {T::cmp(op, l.expr, r.expr), sexpr(name, l.structure, r.structure)};
  }

  Generated logical(int depth) {
    static constexpr std::pair<BinaryLogicalOp, const char*> kOps[] = {
        {BinaryLogicalOp::And, "and"},
        {BinaryLogicalOp::Or, "or"},
        {BinaryLogicalOp::Xor, "xor"},
        {BinaryLogicalOp::Diff, "diff"}};
    const auto& [op, name] = kOps[pick(4)];
    Generated l = tree(depth - 1), r = tree(depth - 1);
    return {T::logic(op, l.expr, r.expr), sexpr(name, l.structure, r.structure)};
  }

  Generated unary(int depth) {
    // The operand is drawn before the operator, the reverse of the binary builders. A negative
    // literal under negation gives (neg -3).
    Generated operand = tree(depth - 1);
    switch (pick(4)) {
      case 0:
        return {T::neg(operand.expr), sexpr("neg", operand.structure)};
      case 1:
        return {T::not_(operand.expr), sexpr("not", operand.structure)};
      case 2:
        return {T::un(UnaryNumericOp::Abs, operand.expr), sexpr("abs", operand.structure)};
      default:
        return {T::un(UnaryNumericOp::Sin, operand.expr), sexpr("sin", operand.structure)};
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: printed_trees COUNT SEED\n";
    return 2;
  }
  const long count = std::stol(argv[1]);
  Generator generator(std::stoull(argv[2]));
  for (long i = 0; i < count; ++i) {
    // Depth 5 allows at most 31 operators and 32 leaves in a tree.
    const Generated g = generator.tree(5);
    std::cout << display_expr(g.expr->inner) << '\t' << g.structure << '\n';
  }
  return 0;
}
