/*
 * Pins the exact LaTeX text built for the parts of a model item's declaration: index names, item
 * names, descriptions, decision variable domains and key set binders. Inputs come from small
 * helpers, and the resulting nodes are compared as strings through printed, so a change of spacing
 * or bracing shows up as a mismatch. Index names run through several tests: they are generated,
 * freshened against a context, then placed in tuples, subscripts, binders or an environment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/latex_print.h"
#include "latex/document/builders.h"
#include "latex/items/decision_var_bounds.h"
#include "latex/items/item_binders.h"
#include "latex/items/index_names.h"
#include "latex/items/item_descriptions.h"
#include "latex/items/item_names.h"
#include "model/model_builders.h"
#include "typing/typed_trees.h"

namespace bq::latex {
namespace {

namespace mt = model::testing;

std::string printed(const ast::LatexNode& node) { return ast::latex_node_text(node); }

std::vector<std::string> texts_of(const std::vector<IndexName>& names) {
  std::vector<std::string> out;
  for (const IndexName& name : names) out.push_back(index_name_text(name));
  return out;
}

egraph::LatexContext context_using(std::initializer_list<const char*> names) {
  egraph::LatexContext context;
  for (const char* name : names) context.names_in_use.insert(support::Symbol::intern(name));
  return context;
}

// The position of a name picks its letter by remainder and its suffix by quotient with six:
// position 6 gives i_1, and position 12, the last of 13 names, gives i_2. The first six have no
// suffix at all, rather than a suffix of 0.
TEST(ItemIndexNames, RunThroughSixLettersThenTakeSuffixes) {
  std::vector<IndexName> names = default_index_names(8);
  EXPECT_EQ(texts_of(names),
            (std::vector<std::string>{"i", "j", "k", "l", "m", "n", "i_1", "j_1"}));
  EXPECT_EQ(printed(index_name_latex(names[6])), "{i}_{1}");
  EXPECT_EQ(texts_of(default_index_names(13)).back(), "i_2");
  EXPECT_TRUE(default_index_names(0).empty());
}

// Freshening keeps a free name and otherwise tries suffixes upward from 0, unlike the default
// names, whose first suffix is 1. With i and i_0 in use, i becomes i_1.
TEST(ItemIndexNames, FreshenAgainstNamesInUseAndEachOther) {
  struct Case {
    std::vector<IndexName> names;
    egraph::LatexContext context;
    std::vector<std::string> expected;
  };
  // In the last case i_0 is free and stays, so the plain i, which is in use, finds i_0 taken as
  // well and moves on to i_1. The order of the list thus decides the result.
  const Case cases[] = {
      {default_index_names(2), context_using({}), {"i", "j"}},
      {default_index_names(1), context_using({"i"}), {"i_0"}},
      {default_index_names(1), context_using({"i", "i_0"}), {"i_1"}},
      // A later name of the list does not take what an earlier one took.
      {{IndexName{"a", std::nullopt}, IndexName{"a", std::nullopt}},
       context_using({}),
       {"a", "a_0"}},
      {{IndexName{"i", 0}, IndexName{"i", std::nullopt}}, context_using({"i"}), {"i_0", "i_1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts_of(freshen_index_names(c.names, c.context)), c.expected);
  }
}

TEST(ItemIndexNames, PrintAsTuplesBindersAndSubscripts) {
  std::vector<IndexName> one = default_index_names(1);
  std::vector<IndexName> two = default_index_names(2);
  // A single name prints bare; parentheses appear from two names on, and the keyword set binders
  // below follow the same rule.
  EXPECT_EQ(printed(index_names_tuple_latex(one)), "i");
  EXPECT_EQ(printed(index_names_tuple_latex(two)), "\\left(i,j\\right)");
  EXPECT_EQ(printed(subscripted_by_index_names(latex_text_from_str("x"), two)), "{x}_{i,j}");
  EXPECT_EQ(printed(subscripted_by_index_names(latex_text_from_str("x"), {})), "x");
  EXPECT_EQ(printed(latex_model_item_declaration(one.front(), latex_text_from_str("N"))),
            "\\forall i\\in \\left\\{0,\\ldots ,N-1\\right\\}");
  EXPECT_EQ(printed(keyword_set_binder_latex(latex_text_from_str("d"), two, "keys")),
            "\\forall \\left(i,j\\right)\\in \\mathop{\\mathtt{keys}}\\left(d\\right)");
  EXPECT_EQ(printed(keyword_set_binder_latex(latex_text_from_str("d"), one, "keys")),
            "\\forall i\\in \\mathop{\\mathtt{keys}}\\left(d\\right)");
  // An empty list gives no value instead of an empty node, so the result has to be tested before
  // it is dereferenced.
  EXPECT_FALSE(join_binders({}).has_value());
  std::vector<ast::LatexNode> binders{latex_text_from_str("A"), latex_text_from_str("B")};
  EXPECT_EQ(printed(*join_binders(std::move(binders))), "A,\\;B");
}

TEST(ItemIndexNames, StandForTheirFormsInTheEnvironmentGiven) {
  egraph::LatexConversionEnv env = egraph::latex_conversion_env_new(egraph::LatexContext{});
  std::vector<IndexName> names = freshen_index_names(default_index_names(1), context_using({"i"}));
  egraph::LatexConversionEnv scoped = env_with_index_names(env, names);
  // The entry is keyed by the plain text i_0, while its stored LaTeX is the subscripted form.
  auto it = scoped.context->items.find(support::Symbol::intern("i_0"));
  // This check and the next end the test on failure, because the iterator and then the optional
  // are dereferenced afterwards.
  ASSERT_NE(it, scoped.context->items.end());
  ASSERT_TRUE(it->second.latex.has_value());
  EXPECT_EQ(printed(**it->second.latex), "{i}_{0}");
  EXPECT_TRUE(env.context->items.empty());  // the caller's environment is unchanged
}

TEST(ItemNames, CustomLatexIsVerbatimAndNamesAreEscaped) {
  support::Symbol a_b = support::Symbol::intern("a_b");
  EXPECT_EQ(printed(item_name_latex(a_b, std::nullopt)), "a\\_{}b");
  EXPECT_EQ(printed(item_name_latex(a_b, std::string("\\hat{x}^{2}_{i}"))), "\\hat{x}^{2}_{i}");
  // The description goes into \text with its characters unchanged, so $x$ stays math inside it.
  EXPECT_EQ(printed(user_description_latex(std::string("$x$ in 50%"))), "\\text{$x$ in 50%}");
  EXPECT_FALSE(user_description_latex(std::optional<std::string>()).has_value());
}

// Declares x in a fresh namespace and reads it back, so the tests see a declared variable rather
// than bare arguments. dims counts the axes: 0 leaves the shape unset, 2 gives the shape (3, 3).
// The result is returned by value because ns ends with the function.
model::DecisionVar declared_var(model::DecisionVarKind kind, std::size_t dims) {
  model::Namespace ns;
  model::DecisionVarArguments args = mt::var_args("x", kind);
  if (dims > 0) {
    std::vector<typing::LatexExprRef> shape;
    for (std::size_t k = 0; k < dims; ++k) shape.push_back(mt::lt::lit(3));
    args.shape = ast::Located<std::vector<typing::LatexExprRef>>{std::move(shape), {}};
  }
  mt::declare(ns, args);
  return (*ns.lookup_decision_var(support::Symbol::intern("x")))->inner;
}

// The domain is that of one element, so the 1-dim continuous array still prints the reals. The
// description depends on the shape: without axes it is a single \text, otherwise the axis count
// and the kind are separate pieces between \text parts.
TEST(DecisionVarDeclarations, DomainsAndDescriptionsByKindAndShape) {
  using K = model::DecisionVarKind;
  struct Case {
    K kind;
    std::size_t dims;
    std::string domain;
    std::string description;
  };
  const Case cases[] = {
      {K::BINARY, 0, "\\left\\{0,1\\right\\}", "\\text{a binary decision variable}"},
      {K::INTEGER, 0, "\\mathbb{Z}", "\\text{a integer decision variable}"},
      {K::CONTINUOUS, 1, "\\mathbb{R}",
       "\\text{a }1\\text{-dim array of }\\text{continuous}\\text{ decision variables}"},
      {K::SEMI_INTEGER, 2, "\\mathbb{N}",
       "\\text{a }2\\text{-dim array of }\\text{semi-integer}\\text{ decision variables}"},
      {K::SEMI_CONTINUOUS, 0, "{\\mathbb{R}}_{\\geq 0}",
       "\\text{a semi-continuous decision variable}"},
  };
  for (const Case& c : cases) {
    model::DecisionVar var = declared_var(c.kind, c.dims);
    EXPECT_EQ(printed(decision_var_domain_latex(var)), c.domain);
    EXPECT_EQ(printed(decision_var_description_latex(var)), c.description);
  }
  egraph::LatexConversionEnv env = egraph::latex_conversion_env_new(egraph::LatexContext{});
  // declared_var sets no bounds of its own, and such a variable yields no bounds text at all.
  EXPECT_FALSE(decision_var_bounds_latex(declared_var(K::BINARY, 1), env).has_value());
}

// A component of a key set written as a stream of a tuple gets its own binder when it iterates
// over a category label's values or is typed as a static binary or natural or a natural range;
// a dynamic scalar, a float or a tensor gets none (the whole key set is then one binder).
TEST(ItemBinders, KeyComponentsByType) {
  namespace tt = typing::testing;
  const egraph::LatexConversionEnv env = egraph::latex_conversion_env_new(egraph::LatexContext{});
  const IndexName i{"i", std::nullopt};
  const std::pair<typing::ExprRef, std::optional<std::string>> components[] = {
      {tt::labels("C"), "\\forall i\\in \\mathrm{C}"},
      {tt::nat_var("N"), "\\forall i\\in \\left\\{0,\\ldots ,N-1\\right\\}"},
      {tt::fv("B", tt::binary()), "\\forall i\\in \\left\\{0,\\ldots ,B-1\\right\\}"},
      {tt::fv("R", tt::range_of("N")), "\\forall i\\in \\left\\{0,\\ldots ,R-1\\right\\}"},
      {tt::fv("k", tt::dyn(ast::ScalarKind::Natural)), std::nullopt},
      {tt::fv("f", tt::real()), std::nullopt},
      {tt::fv("t", tt::tensor({tt::dim(tt::range_of("N"))}, tt::natural())), std::nullopt},
  };
  for (const auto& [component, expected] : components) {
    std::optional<ast::LatexNode> binder = key_component_binder_latex(i, component, env);
    // Both sides are optional strings, so an absent binder compares equal to nullopt without being
    // dereferenced.
    EXPECT_EQ(binder ? std::optional<std::string>(printed(*binder)) : std::nullopt, expected)
        << ast::display_expr(component->inner);
  }
}

}  // namespace
}  // namespace bq::latex
