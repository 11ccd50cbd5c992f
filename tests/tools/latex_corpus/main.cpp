// latex_corpus COUNT SEED: prints the display-math texts of COUNT random expressions and COUNT
// random types of the engine-side language, each followed by a NUL byte (a text may hold
// newlines). The expressions cover every binary operator and every primitive call with zero
// to three arguments, folds with conditions and range hints, tensor folds, subscript styles,
// lambdas, applications, collections, comprehensions, slices and ascriptions; names and strings
// hold no backslash. Every tenth expression goes through the refinement as well.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ast/latex_print.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/types/type_to_latex.h"

namespace {

using namespace bq;
using E = latex::LatexBQExpr;
using T = latex::LatexBQType;
using C = latex::LatexCondition;
using D = latex::LatexArrayDim;

// pick(kBinOps) yields 0 to 19 and is cast straight to egraph::MathBinOp, so this count has to
// follow the enum: too small leaves operators out, too large produces values that name no
// operator. kPrimOps does the same for egraph::MathPrimOp.
constexpr int kBinOps = 20;
constexpr int kPrimOps = 46;

// Draws everything from one generator, so an added, removed or reordered draw changes all later
// texts for a seed. Nested draws sit in braced initialisers, which evaluate left to right; as
// plain function arguments their order would be unspecified.
class Corpus {
 public:
  explicit Corpus(std::uint64_t seed) : rng_(seed) {}

  // Case labels act as weights: out of 16, binary operators take three, calls two and the other
  // forms one each. Each nested expression or type gets a smaller depth, which is what ends the
  // recursion.
  E expr(int depth) {
    if (depth <= 0) return leaf();
    switch (pick(16)) {
      case 0:
      case 1:
      case 2:
        return E{E::Bin{expr(depth - 1), static_cast<egraph::MathBinOp>(pick(kBinOps)),
                        expr(depth - 1)}};
      case 3:
      case 4:
        return call(depth);
      case 5:
        return fold(depth);
      case 6:
        return E{E::TensorFold{fold_op(), expr(depth - 1), axes(), hint(depth - 1)}};
      case 7: {
        std::vector<ast::SubscriptStyle> styles;
        // Zero to three styles are drawn independently of the one to three subscripts, so the two
        // lists can differ in length.
        for (std::size_t n = pick(4); n > 0; --n)
          styles.push_back(static_cast<ast::SubscriptStyle>(pick(4)));
        return E{E::Subscript{expr(depth - 1), exprs(depth, 1), std::move(styles)}};
      }
      case 8: {
        std::optional<T> hint_type;
        if (pick(2) == 0) hint_type = type(depth - 1);
        return E{E::Lam{pattern(), expr(depth - 1), std::move(hint_type)}};
      }
      case 9:
        return E{E::App{expr(depth - 1), expr(depth - 1)}};
      case 10:
        return pick(2) ? E{E::Tuple{exprs(depth, 0)}} : E{E::List{exprs(depth, 0)}};
      case 11: {
        std::vector<egraph::BQExprPair<egraph::LatexExtension>> entries;
        for (std::size_t n = pick(3); n > 0; --n)
          entries.push_back({expr(depth - 1), expr(depth - 1)});
        return E{E::Dict{std::move(entries)}};
      }
      case 12:
        return E{E::SetComprehension{expr(depth - 1), conditions(depth)}};
      case 13:
        return E{E::Slice{maybe(depth), maybe(depth), maybe(depth)}};
      case 14:
        return E{E::Sig{type(depth - 1), expr(depth - 1)}};
      default:
        return E{E::Ext{ast::LatexNode{ast::LatexNode::Raw{"\\alpha_{0}"}}}};
    }
  }

  T type(int depth) {
    // These are the cases below that draw no nested expression or type; at depth zero pick(7) = 5
    // selects case 14, Bottom. A case that recurses must stay out of this list, or the recursion
    // could go on below zero. Renumbering the switch means updating it.
    const int simple[] = {0, 1, 2, 3, 4, 14, 15};
    switch (depth <= 0 ? simple[pick(7)] : static_cast<int>(pick(16))) {
      case 0:
        return T{T::Bool{}};
      case 1:
        return T{T::String{}};
      case 2:
        // The second literal holds a space and equals none of the strings of name(), so the two
        // literals always differ.
        return T{T::LiteralString{{name(), "b c"}}};
      case 3:
        return T{T::CategoryLabel{name()}};
      case 4:
        return T{
            T::Scalar{static_cast<ast::ScalarKind>(pick(4)), static_cast<ast::Stage>(pick(2))}};
      case 5:
        return T{T::RangeNat{expr(depth - 1)}};
      case 6:
        return T{T::ElementOf{expr(depth - 1)}};
      case 7: {
        std::vector<D> shape;
        for (std::size_t n = pick(3); n > 0; --n) shape.push_back(dim(depth - 1));
        return T{T::ArrayLike{type(depth - 1), std::move(shape), pick(2) == 1}};
      }
      case 8:
        return T{T::TotalDict{type(depth - 1), type(depth - 1)}};
      case 9:
        return T{T::PartialDict{type(depth - 1), type(depth - 1)}};
      case 10: {
        std::vector<T> items;
        for (std::size_t n = pick(3); n > 0; --n) items.push_back(type(depth - 1));
        return T{T::Tuple{std::move(items)}};
      }
      case 11:
        return T{T::Stream{type(depth - 1)}};
      case 12:
        return T{T::Arrow{type(depth - 1), type(depth - 1)}};
      case 13:
        return T{T::Comparison{type(depth - 1), type(depth - 1)}};
      case 14:
        return T{T::Bottom{}};
      default:
        return T{T::Slice{}};
    }
  }

 private:
  // Returns 0 to n - 1 inclusive. n must be at least 1, since n - 1 would wrap around for zero.
  // The standard leaves the distribution's algorithm open, so a seed repeats its corpus only with
  // the same standard library.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::string name() {
    // "N" and "w2" have entries in the context that main builds; the others do not. The last name
    // ends in a two-byte UTF-8 letter. The bound in pick(7) must match the array's length.
    static const char* const names[] = {"x", "y", "N", "a_b", "i", "w2", "caf\xc3\xa9"};
    return names[pick(7)];
  }

  // Three names and three numbers under one fixed nonce make nine distinct variables, so one
  // expression often repeats a variable or uses a name with different numbers.
  egraph::Var variable() {
    static const char* const names[] = {"i", "j", "k"};
    return egraph::Var{support::Symbol::intern(names[pick(3)]), pick(3), egraph::Nonce{0}};
  }

  E leaf() {
    // Covers zero, negative values, fractions and magnitudes far from one.
    static const double numbers[] = {0.0, 1.0, -2.0, 2.5, -0.125, 1e21, 1e-7};
    switch (pick(5)) {
      case 0:
        return E{E::Var{variable()}};
      case 1:
        return E{E::FVar{support::Symbol::intern(name())}};
      case 2:
        return E{E::Scalar{egraph::F64WithFinF64Ops(numbers[pick(7)])}};
      case 3:
        // The fixed string gathers the characters that are special in LaTeX text, except the
        // backslash.
        return E{E::Str{pick(2) ? "50% & #1 {x} ~ ^ _ $" : name()}};
      default:
        return pick(2) ? E{E::Bool{true}} : E{E::Nothing{}};
    }
  }

  // One time in three gives Nothing, standing for an absent slice part. Takes the caller's own
  // depth and lowers it itself.
  E maybe(int depth) { return pick(3) == 0 ? E{E::Nothing{}} : expr(depth - 1); }

  // Returns at_least to at_least + 2 items. Callers pass their own depth, because it is lowered
  // here.
  std::vector<E> exprs(int depth, std::size_t at_least) {
    std::vector<E> items;
    for (std::size_t n = at_least + pick(3); n > 0; --n) items.push_back(expr(depth - 1));
    return items;
  }

  E pattern() {
    if (pick(2)) return E{E::Var{variable()}};
    // The two variables are drawn independently, so a pair may bind the same one twice.
    return E{E::Tuple{{E{E::Var{variable()}}, E{E::Var{variable()}}}}};
  }

  E call(int depth) {
    const auto op = static_cast<egraph::MathPrimOp>(pick(kPrimOps));
    // GenArray gets one to three arguments, every other operation zero to two.
    std::vector<E> args = exprs(depth, op == egraph::MathPrimOp::GenArray ? 1 : 0);
    // Generators mostly over lambdas, as the conversion writes them.
    if ((op == egraph::MathPrimOp::GenArray || op == egraph::MathPrimOp::GenDict) && pick(3) != 0) {
      // Only GenDict can arrive here without arguments; front() below needs one.
      if (args.empty()) args.push_back(expr(depth - 1));
      args.front() = E{E::Lam{pattern(), expr(depth - 1), std::optional<T>{}}};
      // Leaves GenDict with exactly two arguments. The filler is drawn even when two are already
      // there, and still advances the generator.
      if (op == egraph::MathPrimOp::GenDict) args.resize(2, expr(depth - 1));
    }
    return E{E::Call{op, std::move(args)}};
  }

  // Returns one to three conditions, so a comprehension always has at least one; fold() adds the
  // empty case.
  std::vector<C> conditions(int depth) {
    std::vector<C> out;
    for (std::size_t n = 1 + pick(3); n > 0; --n) {
      switch (pick(4)) {
        case 0:
          out.push_back(C{C::Let{E{E::Var{variable()}}, expr(depth - 1)}});
          break;
        case 1:
          out.push_back(C{C::SuchThat{expr(depth - 1)}});
          break;
        // Membership in a Range call with one to three bounds, always over a plain variable. The
        // default case takes an arbitrary expression as the set and may destructure a pair.
        case 2: {
          std::vector<E> bounds = exprs(depth, 1);
          out.push_back(C{C::BelongTo{E{E::Var{variable()}},
                                      E{E::Call{egraph::MathPrimOp::Range, std::move(bounds)}},
                                      ast::SetKind::General}});
          break;
        }
        default:
          out.push_back(
              C{C::BelongTo{pattern(), expr(depth - 1), static_cast<ast::SetKind>(pick(2))}});
      }
    }
    return out;
  }

  ast::OverloadedFoldOp fold_op() { return static_cast<ast::OverloadedFoldOp>(pick(4)); }

  E fold(int depth) {
    std::vector<C> conds;
    if (pick(2)) conds = conditions(depth);
    return E{E::Fold{fold_op(), std::move(conds), expr(depth - 1), hint(depth - 1)}};
  }

  // Zero to two numeric axes from 0 to 2, repeats allowed, followed one time in four by a
  // variable, so an axis need not be a constant.
  std::vector<E> axes() {
    std::vector<E> out;
    for (std::size_t n = pick(3); n > 0; --n)
      out.push_back(E{E::Scalar{egraph::F64WithFinF64Ops(double(pick(3)))}});
    if (pick(4) == 0) out.push_back(E{E::Var{variable()}});
    return out;
  }

  // Passes depth on unchanged, unlike the other builders, so callers must hand over a depth that
  // is already lowered, as type() and hint() do.
  D dim(int depth) {
    switch (pick(4)) {
      case 0:
        return D{D::InferredFromData{}};
      case 1:
        return D{D::AtMost{type(depth)}};
      default:
        return D{D::Fixed{pick(2) ? T{T::RangeNat{expr(depth)}} : type(depth)}};
    }
  }

  // A third of the hints are default ones. The rest hold zero to two dimensions, so an explicit
  // empty list occurs too. Expects a lowered depth, like dim().
  egraph::FoldRangeHint hint(int depth) {
    if (pick(3) == 0) return {};
    std::vector<D> dims;
    for (std::size_t n = pick(3); n > 0; --n) dims.push_back(dim(depth));
    return egraph::FoldRangeHint{std::move(dims)};
  }

  std::mt19937_64 rng_;
};

void print_display(const ast::LatexNode& node) {
  const std::string text =
      ast::latex_node_text(ast::LatexNode{ast::LatexNode::DisplayMath{ast::LatexRef(node)}});
  std::cout << text << '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: latex_corpus COUNT SEED\n";
    return 2;
  }
  const int count = std::stoi(argv[1]);
  Corpus corpus(std::stoull(argv[2]));
  egraph::LatexContext context;
  // One name gets its own LaTeX and a general set kind, the other only the natural kind with no
  // LaTeX, so both sorts of entry are met. They must be added before the context is moved into
  // env.
  context.items.emplace(
      support::Symbol::intern("w2"),
      egraph::LatexItemEntry{ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{"w_{2}"}}),
                             ast::SetKind::General});
  context.items.emplace(support::Symbol::intern("N"),
                        egraph::LatexItemEntry{std::nullopt, ast::SetKind::Natural});
  const latex::LatexConversionEnv env = egraph::latex_conversion_env_new(std::move(context));
  for (int k = 0; k < count; ++k) {
    const E e = corpus.expr(4);
    // Levels run from 0 to 12. As 13 and 10 share no factor, the refined expressions (every tenth)
    // also reach each level within 130 expressions: k = 0, 10, 20 give levels 0, 10, 7.
    const unsigned level = static_cast<unsigned>(k % 13);
    print_display(k % 10 == 0 ? latex::expression_to_latex(e, env, level)
                              : latex::render_latex_expr(e, env, level));
  }
  // The types continue the same random sequence, so for one seed they also depend on COUNT.
  for (int k = 0; k < count; ++k)
    print_display(latex::render_latex_type(corpus.type(3), env, static_cast<unsigned>(k % 9)));
  return 0;
}
