// The model analysis: a problem's declared items loaded into a detection instance, with the
// bounds of its decision variables as facts and as rules over subscript patterns.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "../model/model_builders.h"
#include "egraph/model_analysis/model_analysis.h"
#include "egraph/programs/fact_rules.h"
#include "egraph/programs/typing_rules.h"
#include "typing/inference/typing_env.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

using model::DecisionVarKind;
namespace mt = model::testing;

// A detection instance with the typing and fact vocabulary, as constraint detection prepares it.
struct Analysis {
  TextInstance t;
  // Holds the nonce source whose state the rank one test compares before and after loading.
  PlainConversionEnv env = conversion_env_new();
  PlainTypingFacts facts;
  // The relations are declared ahead of the propagation rules, because the engine accepts a rule
  // only if the relations it names already exist. The checks are EXPECT because gtest's fatal
  // assertions cannot be used in a constructor.
  Analysis() {
    EXPECT_TRUE(build_typing_rules(t.engine()));
    EXPECT_TRUE(declare_fact_relations(t.engine()));
    EXPECT_TRUE(build_fact_propagation_rules(t.engine()));
  }
  // Repeated calls go to the same engine, environment and facts, so a second load meets whatever
  // the first one declared.
  ModelResult load(const model::Namespace& ns) {
    return build_model_analysis(ns, t.engine(), env, facts);
  }
  // The bound rules of MODEL_ANALYSIS that match in one run (the unnamed rewrites left out).
  std::set<std::string> matching_rules() {
    // Running the rule set also applies it and so changes the instance. Put in all facts and terms
    // first, then call this once and keep the result.
    auto out = t.engine().run_program_text("(run-schedule (run MODEL_ANALYSIS))");
    std::set<std::string> names;
    // An engine error marks the test as failed and yields an empty set, so a test that expects no
    // matches cannot pass by accident.
    if (!out)
      ADD_FAILURE() << out.error().display();
    else
      for (const eqsat::RuleReport& r : out->back().report)
        if (r.rule.find("-bound-") != std::string::npos) names.insert(r.rule);
    return names;
  }
};

model::DecisionVarArguments var_args(const std::string& name, DecisionVarKind kind,
                                     std::vector<tt::LRef> shape = {}) {
  // An empty shape leaves the field unset, which declares a scalar variable instead of an array
  // without axes.
  model::DecisionVarArguments a = mt::var_args(name, kind);
  if (!shape.empty()) a.shape = ast::located(std::move(shape));
  return a;
}

// x[a, b, ...] present, each index in the length of its axis, the tuple of the indices in
// the tuple of the lengths and written as a tuple: every pattern can match it.
std::string element_of_array(TextInstance& t, const std::string& x, std::size_t rank) {
  std::string indices = "(NilExprs)", lengths = "(NilExprs)";
  // The lists are built from the tail, so counting down puts axis 0 in front. For rank 2, k = 1
  // adds b first and k = 0 then adds a, giving (a, b). Testing `k-- > 0` ends the loop before the
  // unsigned counter is used past zero.
  for (std::size_t k = rank; k-- > 0;) {
    // Index names are single letters counted from 'a', so the rank must not exceed 26.
    const std::string index = "(FVar \"" + std::string(1, static_cast<char>('a' + k)) + "\")";
    const std::string length = "(Call (PLenAt) (ConsExprs (FVar \"" + x + "\") (ConsExprs " +
                               scalar_text(static_cast<double>(k)) + " (NilExprs))))";
    // Each index gets its own membership fact, which is what the components pattern looks for.
    t.run("(belong_to " + index + " " + length + ")");
    indices = "(ConsExprs " + index + " " + indices + ")";
    lengths = "(ConsExprs " + length + " " + lengths + ")";
  }
  // The fact about the whole tuple serves the patterns that treat the index as one value; the next
  // line adds the tuple as a term on its own so they can match it.
  t.run("(belong_to (Tuple " + indices + ") (Tuple " + lengths + "))");
  t.run("(Tuple " + indices + ")");
  const std::string element = "(Subscript (FVar \"" + x + "\") " + indices + " (MkNoExt))";
  t.run(element);
  return element;
}

TEST(ModelAnalysis, AnEmptyNamespaceDeclaresTheRuleSetOnlyAndTwiceIsNoError) {
  model::Namespace ns;
  Analysis a;
  EXPECT_TRUE(a.load(ns));
  // The second load goes into the same engine, where the rule set already exists, and has to
  // succeed all the same.
  EXPECT_TRUE(a.load(ns));
  // The run would report an error if the rule set were not declared, so this checks both that it
  // exists and that it holds no matching bound rule.
  EXPECT_TRUE(a.matching_rules().empty());
}

TEST(ModelAnalysis, ScalarVariablesGetTypesAndBoundFacts) {
  model::Namespace ns;
  mt::declare(ns, var_args("s", DecisionVarKind::SEMI_CONTINUOUS));
  model::DecisionVarArguments b = var_args("b", DecisionVarKind::BINARY);
  b.lower_bound = tt::flt(-std::numeric_limits<double>::infinity());  // vacuous: no fact
  mt::declare(ns, b);
  Analysis a;
  ASSERT_TRUE(a.load(ns));
  // A semi-continuous variable is typed as a float and a binary one keeps its own scalar kind;
  // both are dynamic, unlike the placeholder further down, which is static.
  EXPECT_TRUE(a.t.holds("(= (type_of (FVar \"s\")) (ScalarTy (Float) (Dynamic)))"));
  EXPECT_TRUE(a.t.holds("(= (type_of (FVar \"b\")) (ScalarTy (Binary) (Dynamic)))"));
  EXPECT_TRUE(a.t.holds("(have (Bin " + scalar_text(0) + " (BLeq) (FVar \"s\")))"));
  EXPECT_TRUE(a.t.holds("(have (Bin (FVar \"s\") (BLeq) " + scalar_text(1) + "))"));
  // The bare `l` is a pattern variable that matches any left side, so this rules out every lower
  // bound on b, not just the infinite one.
  EXPECT_FALSE(a.t.holds("(have (Bin l (BLeq) (FVar \"b\")))"));
  // Dropping the vacuous lower bound must not take the upper bound with it.
  EXPECT_TRUE(a.t.holds("(have (Bin (FVar \"b\") (BLeq) " + scalar_text(1) + "))"));
}

TEST(ModelAnalysis, ArraysOfRankOneGetOnlyTheComponentsPattern) {
  model::Namespace ns;
  mt::declare(ns, var_args("x", DecisionVarKind::CONTINUOUS, {tt::lit(3)}));
  Analysis a;
  // Taken before loading, so an equal state afterwards proves that the load drew no nonce.
  const auto before = a.env.nonce_source->state();
  ASSERT_TRUE(a.load(ns));
  EXPECT_EQ(a.env.nonce_source->state(), before);  // no element symbols drawn
  element_of_array(a.t, "x", 1);
  // The names read bound, variable, pattern, and then whether the bound is a scalar or a tensor.
  // The helper also adds the tuple facts, so the opaque and tuple rules are missing because they
  // were not declared, not for want of something to match.
  EXPECT_EQ(a.matching_rules(), (std::set<std::string>{"lower-bound-x-components-scalar",
                                                       "upper-bound-x-components-scalar"}));
}

TEST(ModelAnalysis, ArraysOfHigherRankMatchEveryPatternAndKnowTheirLengths) {
  model::Namespace ns;
  model::DecisionVarArguments x = var_args("x", DecisionVarKind::INTEGER, {tt::lit(2), tt::lit(3)});
  // The nested list has the declared 2 by 3 shape, giving each element its own upper bound. The
  // lower bound is left as the builder sets it, a single number.
  x.upper_bound = tt::list({tt::list({tt::lit(1), tt::lit(2), tt::lit(3)}),
                            tt::list({tt::lit(4), tt::lit(5), tt::lit(6)})});
  mt::declare(ns, x);
  Analysis a;
  ASSERT_TRUE(a.load(ns));
  // An axis of size n becomes a fixed dimension over the naturals below n, here 2 and then 3; the
  // closing false says that the array is not jagged.
  EXPECT_TRUE(a.t.holds(
      "(= (type_of (FVar \"x\")) (ArrayLikeTy (ScalarTy (Integer) (Dynamic)) (MkArrayDims (vec-of "
      "(Fixed (RangeNatTy " +
      scalar_text(2) + ")) (Fixed (RangeNatTy " + scalar_text(3) + ")))) false))"));
  element_of_array(a.t, "x", 2);
  // Two bounds times three patterns make six rules. The lower ones end in scalar and the upper
  // ones in tensor, because only the upper bound was given as a list.
  EXPECT_EQ(a.matching_rules(),
            (std::set<std::string>{"lower-bound-x-components-scalar", "lower-bound-x-opaque-scalar",
                                   "lower-bound-x-tuple-scalar", "upper-bound-x-components-tensor",
                                   "upper-bound-x-opaque-tensor", "upper-bound-x-tuple-tensor"}));
  // The lengths of the axes are the declared sizes.
  EXPECT_TRUE(a.t.holds("(= (Call (PLenAt) (ConsExprs (FVar \"x\") (ConsExprs " + scalar_text(1) +
                        " (NilExprs)))) " + scalar_text(3) + ")"));
}

TEST(ModelAnalysis, DictionariesBindTheirIndicesToTheirKeySets) {
  model::Namespace ns;
  model::DecisionVarArguments two = var_args("d", DecisionVarKind::CONTINUOUS);
  // A tuple of sizes gives two-part keys, while the single size 4 below gives keys with one index.
  two.dict_keys = tt::tuple({tt::lit(2), tt::lit(3)});
  mt::declare(ns, two);
  model::DecisionVarArguments one = var_args("e", DecisionVarKind::CONTINUOUS);
  one.dict_keys = tt::lit(4);
  mt::declare(ns, one);
  Analysis a;
  ASSERT_TRUE(a.load(ns));
  // d[a, b] with a and b in the components of the key sizes (2, 3): the components pattern;
  // e[c] with c below 4.
  const auto size_at = [](int k) {
    return "(Subscript (Tuple (ConsExprs " + scalar_text(2) + " (ConsExprs " + scalar_text(3) +
           " (NilExprs)))) (ConsExprs " + scalar_text(k) + " (NilExprs)) (MkNoExt))";
  };
  a.t.run("(belong_to (FVar \"a\") " + size_at(0) + ") (belong_to (FVar \"b\") " + size_at(1) +
          ") (belong_to (FVar \"c\") " + scalar_text(4) + ")");
  // The subscripts must exist as terms, since the rules match elements already in the instance and
  // do not create them.
  a.t.run(
      "(Subscript (FVar \"d\") (ConsExprs (FVar \"a\") (ConsExprs (FVar \"b\") (NilExprs))) "
      "(MkNoExt))");
  a.t.run("(Subscript (FVar \"e\") (ConsExprs (FVar \"c\") (NilExprs)) (MkNoExt))");
  // Fetched once and queried three times, because another run would start from an instance that
  // this one has already changed.
  std::set<std::string> rules = a.matching_rules();
  EXPECT_TRUE(rules.contains("lower-bound-d-components-scalar"));
  EXPECT_TRUE(rules.contains("upper-bound-e-components-scalar"));
  // With a single index there is no opaque rule, just as for arrays of rank one.
  EXPECT_FALSE(rules.contains("lower-bound-e-opaque-scalar"));
}

TEST(ModelAnalysis, PlaceholdersAndNamedExpressions) {
  model::Namespace ns;
  mt::declare(ns, mt::placeholder_args("p", ast::ScalarKind::Natural));
  // Taken after p is declared, so that inference can resolve the name p.
  typing::TypingEnv env = ns.typing_env();
  auto definition = typing::infer_type(env, tt::var("p"));
  ASSERT_TRUE(std::holds_alternative<typing::ExprRef>(definition));
  // The call returns something that tests true on failure, hence the ASSERT_FALSE. It defines q as
  // p.
  ASSERT_FALSE(ns.add_named_expr(
      model::NamedExpr{tt::name("q"), std::get<typing::ExprRef>(definition)}, {}));
  Analysis a;
  ASSERT_TRUE(a.load(ns));
  EXPECT_TRUE(a.t.holds("(= (type_of (FVar \"p\")) (ScalarTy (Natural) (Static)))"));
  EXPECT_TRUE(a.t.holds("(= (type_of (FVar \"q\")) (ScalarTy (Natural) (Static)))"));
  // A named expression is made equal to its definition, so q and p share one class in the engine
  // and anything known of one holds for the other.
  EXPECT_TRUE(a.t.holds("(= (FVar \"q\") (FVar \"p\"))"));
  EXPECT_GE(a.facts.size(), 1u);
}

TEST(ModelAnalysis, ARefusedStepEndsItWithTheEngineError) {
  model::Namespace ns;
  mt::declare(ns, var_args("x", DecisionVarKind::CONTINUOUS, {tt::lit(2)}));
  // Without the typing rules the first type fact is refused; the rule set stays declared.
  TextInstance bare;
  PlainTypingFacts facts;
  // This engine has had none of the setup that `Analysis` does in its constructor.
  ModelResult r = build_model_analysis(ns, bare.engine(), conversion_env_new(), facts);
  ASSERT_FALSE(r);
  // The refusal is passed on as the engine's own error, with no call stack attached.
  EXPECT_TRUE(
      std::holds_alternative<diagnostics::ModelErrorMessage::EgglogError>(r.error().error->value));
  EXPECT_TRUE(r.error().call_stack.items.empty());
  // The run succeeds only if the rule set exists, so it was declared before the refused step and
  // is not rolled back.
  EXPECT_TRUE(bare.engine().run_program_text("(run-schedule (run MODEL_ANALYSIS))"));
}

}  // namespace
}  // namespace bq::egraph::testing
