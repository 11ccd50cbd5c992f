// Folds, tensor folds, subscript chains, conditions and the index variables invented for
// aggregates that do not write their indices out.
#include <gtest/gtest.h>

#include "latex/expressions/bound_variables.h"
#include "latex/expressions/layout_expressions.h"
#include "render_fixtures.h"

namespace bq::latex::render_testing {
namespace {

const E x_ij() { return subscript(fvar("x"), {var("i"), var("j")}); }

TEST(LatexFolds, ConditionsBecomeNestedBigOperators) {
  const std::pair<E, const char*> cases[] = {
      {fold(OverloadedFoldOp::Sum,
            {member(var("i"), call(MathPrimOp::Range, {fvar("n")})), member(var("j"), fvar("S")),
             such_that(bin(MathBinOp::Neq, var("j"), var("i")))},
            x_ij()),
       "\\sum _{i=0}^{n-1}{\\sum _{\\substack{j\\in S\\\\j\\neq i}}{{x}_{i,j}}}"},
      {fold(OverloadedFoldOp::Sum, {member(var("i"), call(MathPrimOp::Range, {num(1), fvar("n")}))},
            var("i")),
       "\\sum _{i=1}^{n-1}{i}"},
      {fold(OverloadedFoldOp::Max, {member(var("i"), fvar("N"), SetKind::Natural)}, var("i")),
       "\\max _{i=0}^{N-1}{i}"},
      {fold(OverloadedFoldOp::Sum, {such_that(var("p"))}, var("i")), "\\sum _{p}{i}"},
      // A Let before the first membership forms a group of its own.
      {fold(OverloadedFoldOp::Min, {let(var("k"), num(0)), member(var("i"), fvar("S"))}, var("i")),
       "\\min _{k=0}{\\min _{i\\in S}{i}}"},
      {fold(OverloadedFoldOp::Sum,
            {member(var("i"), fvar("S")), such_that(var("p")), such_that(var("q"))}, var("i")),
       "\\sum _{\\substack{i\\in S\\\\p\\\\q}}{i}"},
      // A product renders its body at 8, a sum at 7.
      {fold(OverloadedFoldOp::Prod, {member(var("i"), fvar("S"))},
            bin(MathBinOp::Mul, var("a"), var("b"))),
       "\\prod _{i\\in S}{\\left(a\\cdot b\\right)}"},
      {fold(OverloadedFoldOp::Sum, {member(var("i"), fvar("S"))},
            bin(MathBinOp::Mul, var("a"), var("b"))),
       "\\sum _{i\\in S}{a\\cdot b}"},
      {fold(OverloadedFoldOp::Sum, {member(var("i"), fvar("S"))},
            bin(MathBinOp::Add, var("a"), var("b"))),
       "\\sum _{i\\in S}{\\left(a+b\\right)}"},
  };
  for (const auto& [e, expected] : cases) EXPECT_EQ(rendered(e), expected);
}

TEST(LatexFolds, LevelsAroundFolds) {
  const E f = fold(OverloadedFoldOp::Sum, {member(var("i"), fvar("S"))}, var("i"));
  EXPECT_EQ(rendered(f, 6), "\\sum _{i\\in S}{i}");
  EXPECT_EQ(rendered(f, 7), "\\left(\\sum _{i\\in S}{i}\\right)");
  EXPECT_EQ(rendered(call(MathPrimOp::Neg, {f})), "-\\left(\\sum _{i\\in S}{i}\\right)");
  const E unranged = fold(OverloadedFoldOp::Max, {}, fvar("x"));
  EXPECT_EQ(rendered(unranged, 6),
            "\\max _{\\vec{\\imath }}{{{\\left(x\\right)}}_{\\vec{\\imath }}}");
  EXPECT_EQ(rendered(unranged, 7),
            "\\left(\\max _{\\vec{\\imath }}{{{\\left(x\\right)}}_{\\vec{\\imath }}}\\right)");
}

TEST(LatexFolds, UnrangedFoldCountsTheIndicesInScope) {
  const E sum = fold(OverloadedFoldOp::Sum, {}, fvar("x"));
  EXPECT_EQ(rendered(sum), "\\sum _{\\vec{\\imath }}{{{\\left(x\\right)}}_{\\vec{\\imath }}}");
  const LatexConversionEnv inside =
      conversion_env_bind_name(env_with(), support::Symbol::intern("i"));
  EXPECT_EQ(rendered(sum, inside),
            "\\sum _{{\\vec{\\imath }}_{1}}{{{\\left(x\\right)}}_{{\\vec{\\imath }}_{1}}}");
}

TEST(LatexFolds, RangeHintsGiveIndexVariables) {
  const E n = fvar("n"), m = fvar("m");
  // A matrix hinted (n, m): i over n and j over m, both natural.
  EXPECT_EQ(rendered(fold(OverloadedFoldOp::Sum, {}, fvar("x"),
                          hint({fixed(range_nat(n)), fixed(range_nat(m))}))),
            "\\sum _{i=0}^{n-1}{\\sum _{j=0}^{m-1}{{x}_{i,j}}}");
  // A tuple dimension gives one variable per leaf, in order; a category label its labels.
  EXPECT_EQ(rendered(fold(OverloadedFoldOp::Sum, {}, fvar("x"),
                          hint({fixed(tuple_type({range_nat(n), T{T::CategoryLabel{"C"}}}))}))),
            "\\sum _{i=0}^{n-1}{\\sum _{j\\in C}{{x}_{i,j}}}");
  // Dimensions over keys: the first dimension's leaves, all in the keys set.
  EXPECT_EQ(rendered(fold(OverloadedFoldOp::Sum, {}, fvar("d"),
                          hint({fixed(tuple_type({range_nat(n), range_nat(m)})),
                                fixed(element_of(fvar("K")))}))),
            "\\sum _{\\left\\langle i,j\\right\\rangle \\in K}{{d}_{i,j}}");
  // A comprehension's own variables and conditions.
  E keys{E::SetComprehension{tuple({var("a"), var("b")}),
                             {member(var("a"), fvar("A")), member(var("b"), fvar("B"))}}};
  EXPECT_EQ(rendered(fold(OverloadedFoldOp::Sum, {}, fvar("d"), hint({fixed(element_of(keys))}))),
            "\\sum _{a\\in A}{\\sum _{b\\in B}{{d}_{a,b}}}");
  // Positions past the eighth letter are i_8, i_9, ...
  std::vector<LatexArrayDim> nine;
  for (int k = 0; k < 9; ++k) nine.push_back(fixed(range_nat(n)));
  const std::string many = rendered(fold(OverloadedFoldOp::Sum, {}, fvar("x"), hint(nine)));
  EXPECT_NE(many.find("{x}_{i,j,k,l,m,n,o,p,i\\_{}8}"), std::string::npos) << many;
}

TEST(LatexFolds, UnusableHintsFallBack) {
  const std::string unranged = "\\sum _{\\vec{\\imath }}{{{\\left(x\\right)}}_{\\vec{\\imath }}}";
  const std::vector<egraph::FoldRangeHint> hints = {
      {},
      hint({}),
      hint({LatexArrayDim{LatexArrayDim::InferredFromData{}}}),
      hint({LatexArrayDim{LatexArrayDim::AtMost{range_nat(fvar("n"))}}}),
      hint({fixed(scalar(ast::ScalarKind::Float))}),
  };
  for (const auto& h : hints)
    EXPECT_EQ(rendered(fold(OverloadedFoldOp::Sum, {}, fvar("x"), h)), unranged);
}

TEST(LatexFolds, TensorFolds) {
  const auto matrix = [] {
    return hint({fixed(range_nat(fvar("n"))), fixed(range_nat(fvar("m")))});
  };
  const std::string method =
      "x.\\mathop{\\mathtt{sum}}\\left(\\mathtt{axis}=\\left[0,1\\right]\\right)";
  EXPECT_EQ(rendered(tensor_fold(OverloadedFoldOp::Sum, fvar("x"), {num(0), num(1)})), method);
  EXPECT_EQ(rendered(tensor_fold(OverloadedFoldOp::Sum, fvar("x"), {num(0), num(1)}), 12), method);
  // Every axis reduced: a plain fold. One axis kept: an array generator over its variable.
  EXPECT_EQ(rendered(tensor_fold(OverloadedFoldOp::Sum, fvar("x"), {num(0), num(1)}, matrix())),
            "\\sum _{i=0}^{n-1}{\\sum _{j=0}^{m-1}{{x}_{i,j}}}");
  EXPECT_EQ(rendered(tensor_fold(OverloadedFoldOp::Prod, fvar("x"), {num(1.7)}, matrix())),
            "{\\left( \\prod _{j=0}^{m-1}{{x}_{i,j}}\\right) }_{i\\in \\left\\{0,\\ldots "
            ",n-1\\right\\}}");
  // Axes that are not literals, or that match no dimension: the method-call form.
  EXPECT_EQ(rendered(tensor_fold(OverloadedFoldOp::Min, fvar("x"), {var("a")}, matrix())),
            "x.\\mathop{\\mathtt{min}}\\left(\\mathtt{axis}=\\left[a\\right]\\right)");
  EXPECT_EQ(rendered(tensor_fold(OverloadedFoldOp::Max, fvar("x"), {num(5)}, matrix())),
            "x.\\mathop{\\mathtt{max}}\\left(\\mathtt{axis}=\\left[5\\right]\\right)");
}

TEST(LatexFolds, SubscriptChainsFollowTheirStyles) {
  using S = SubscriptStyle;
  const std::pair<E, const char*> cases[] = {
      {subscript(fvar("x"), {var("i"), var("j"), var("k")}, {S::Sub, S::Sub, S::Bracket}),
       "{x}_{i,j}\\left[k\\right]"},
      {subscript(fvar("x"), {var("i"), var("j")}, {S::Sup, S::Sub}), "{{x}_{j}}^{i}"},
      {subscript(fvar("x"), {var("i"), var("j")}), "{x}_{i,j}"},
      {subscript(fvar("x"), {var("i"), var("j"), var("k")}, {S::Parens, S::Parens, S::Bracket}),
       "x\\left(i,j\\right)\\left[k\\right]"},
      {subscript(fvar("x"), {var("i"), var("j")}, {S::Bracket, S::Sub}), "{x\\left[i\\right]}_{j}"},
      // x[i][j]: the inner link's indices first; each link pads its own styles with Sub.
      {subscript(subscript(fvar("x"), {var("i")}, {S::Bracket}), {var("j"), var("k")}, {S::Sup}),
       "{{x\\left[i\\right]}_{k}}^{j}"},
      {subscript(app(fvar("f"), var("a")), {var("i")}), "{\\left(f\\left(a\\right)\\right)}_{i}"},
  };
  for (const auto& [e, expected] : cases) EXPECT_EQ(rendered(e), expected);
  EXPECT_EQ(rendered(subscript(fvar("x"), {var("i")}), 12), "\\left({x}_{i}\\right)");
}

TEST(LatexConditions, MembershipsAndBounds) {
  const LatexConversionEnv env =
      env_with({{"N", "", SetKind::Natural}, {"S", "", SetKind::General}});
  const std::pair<E, bool> sets[] = {
      {num(5), true},
      {num(3.0), true},
      {num(2.5), false},
      {num(-1), false},
      {num(std::numeric_limits<double>::infinity()), false},
      {fvar("N"), true},
      {fvar("S"), false},
      {fvar("unknown"), false},
      {call(MathPrimOp::LenAt, {fvar("x"), num(0)}), true},
      {call(MathPrimOp::CategoryLabelCount, {fvar("C")}), true},
  };
  for (const auto& [set, natural] : sets)
    EXPECT_EQ(latex_set_is_natural(set, env), natural) << rendered(set);
  EXPECT_EQ(text(render_latex_belong_to(var("i"), fvar("N"), env)),
            "i\\in \\left\\{0,\\ldots ,N-1\\right\\}");
  EXPECT_EQ(text(render_latex_belong_to(var("i"), fvar("S"), env)), "i\\in S");
  EXPECT_EQ(text(render_latex_condition(let(var("i"), num(0)), env)), "i=0");
  EXPECT_EQ(text(render_latex_condition(such_that(bin(MathBinOp::Lt, var("i"), var("j"))), env)),
            "i<j");
  EXPECT_FALSE(latex_range_bounds(call(MathPrimOp::Range, {num(0), num(5), num(2)}), env));
  EXPECT_FALSE(latex_range_bounds(call(MathPrimOp::Shape, {fvar("x")}), env));
  EXPECT_FALSE(latex_range_bounds(fvar("n"), env));
}

TEST(LatexConditions, ScriptsAttachSubscriptsThenSuperscripts) {
  const E i = var("i"), j = var("j"), k = var("k");
  const LatexConversionEnv env = env_with();
  std::vector<const E*> subs{&i, &j}, sups{&k}, none;
  EXPECT_EQ(text(latex_attach_scripts(latex_raw_from_str("x"), subs, sups, env)),
            "{{x}_{i,j}}^{k}");
  EXPECT_TRUE(subs.empty() && sups.empty());
  std::vector<const E*> only_sup{&k};
  EXPECT_TRUE(std::holds_alternative<LatexNode::Superscript>(
      latex_attach_scripts(latex_raw_from_str("x"), none, only_sup, env).node));
  std::vector<const E*> empty_sup;
  EXPECT_EQ(latex_attach_scripts(latex_raw_from_str("x"), none, empty_sup, env),
            latex_raw_from_str("x"));
}

TEST(LatexBoundVariables, DictionaryGeneratorLines) {
  const LatexConversionEnv env = env_with();
  const auto lines = [&](const E& pattern, const E& keys) {
    std::string out;
    for (const LatexNode& line : latex_env_render_helper(pattern, keys, env))
      out += text(line) + ";";
    return out;
  };
  E keys{E::SetComprehension{tuple({var("i"), var("j", 1)}),
                             {member(var("i"), fvar("A")), such_that(var("p"))}}};
  // The same names and suffixes (nonces aside): the comprehension's own conditions.
  EXPECT_EQ(lines(tuple({var("i", 0, 4), var("j", 1, 8)}), keys), "i\\in A;p;");
  // A suffix differs: one line, the pattern in the whole comprehension.
  EXPECT_EQ(lines(tuple({var("i"), var("j", 2)}), keys),
            "\\left\\langle i,{j}_{2}\\right\\rangle \\in \\left\\{\\left\\langle "
            "i,{j}_{1}\\right\\rangle \\mid "
            "i\\in A,p\\right\\};");
  EXPECT_EQ(lines(tuple({var("i"), var("j")}), tuple({fvar("K1"), fvar("K2")})),
            "i\\in K1;j\\in K2;");
}

TEST(LatexBoundVariables, NestedRewritesCountTheirNames) {
  const LatexConversionEnv env = env_with();
  const LatexConversionEnv outer = conversion_env_bind_name(env, support::Symbol::intern("i"));
  const LatexConversionEnv inner = conversion_env_bind_name(outer, support::Symbol::intern("i"));
  const egraph::Var a = outer.bound.back().front(), b = inner.bound.back().front();
  EXPECT_EQ(a.suffix, 0u);
  EXPECT_EQ(b.suffix, 1u);
  EXPECT_NE(a.nonce, b.nonce);
  std::vector<const T*> leaves;
  const T nested =
      tuple_type({tuple_type({scalar(ast::ScalarKind::Natural), scalar(ast::ScalarKind::Float)}),
                  scalar(ast::ScalarKind::Integer)});
  collect_tuple_type_leaves(nested, leaves);
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(std::get<T::Scalar>(leaves[2]->node).kind, ast::ScalarKind::Integer);
  EXPECT_EQ(latex_index_variable_name(7), "p");
  EXPECT_EQ(latex_index_variable_name(9), "i_9");
}

}  // namespace
}  // namespace bq::latex::render_testing
