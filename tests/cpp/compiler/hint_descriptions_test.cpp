// Detected hints' sets in the compiler's vocabulary: conversion of families into binders with
// bound variables, closing over names, opening typed sets with arguments, and the conversion
// errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ast/deep_levels.h"
#include "ast/free_var_occurrences.h"
#include "compiler/hints/hint_descriptions.h"
#include "egraph/operators.h"

namespace bq::compiler {
namespace {

using constraint_detection::ConstraintInstances;
using constraint_detection::DetCondition;
using constraint_detection::DetExpr;
using constraint_detection::Variables;
using LatexExpr = ast::AstExpr<ast::LatexPhase>;
using LatexRef = ast::ExprRef<ast::LatexPhase>;
using TypedExpr = ast::TypedExpr;
using TypedRef = ast::ExprRef<ast::TypedPhase>;

// Interning gives equal text the same symbol, so expected names can be compared directly with
// converted ones.
support::Symbol hint_symbol(const char* text) { return support::Symbol::intern(text); }

// A variable bound by a family's condition (a nonce per binder, as the engine gives them).
DetExpr bound_var_named(const char* name, std::int64_t nonce) {
  // The nonce ties a use to its binder: the family's condition and the body must carry the same
  // name and nonce for the body's occurrence to become bound.
  return DetExpr{DetExpr::Var{egraph::Var{hint_symbol(name), 0, egraph::Nonce{nonce}}}};
}
// A name without a binder, which stays a free variable through conversion.
DetExpr global_named(const char* name) { return DetExpr{DetExpr::FVar{hint_symbol(name)}}; }
DetExpr range_over(DetExpr n) {
  std::vector<DetExpr> args;
  args.push_back(std::move(n));
  return DetExpr{DetExpr::Call{egraph::MathPrimOp::Range, std::move(args)}};
}
// Builds the condition "element in set". A family needs this kind as its first condition, because
// it supplies the bound variable and its domain.
DetCondition member_of(DetExpr element, DetExpr set) {
  return DetCondition{DetCondition::BelongTo{std::move(element), std::move(set), ast::NoExt{}}};
}
std::vector<DetCondition> over_elements(DetExpr element, DetExpr set) {
  std::vector<DetCondition> out;
  out.push_back(member_of(std::move(element), std::move(set)));
  return out;
}
// Without subscripts this converts to a plain variable; with at least one it converts to a
// subscripted variable.
Variables variables_named(const char* name, std::vector<DetExpr> subs = {}) {
  return Variables{Variables::Var{hint_symbol(name), std::move(subs)}};
}
std::vector<DetExpr> singleton_list(DetExpr e) {
  std::vector<DetExpr> out;
  out.push_back(std::move(e));
  return out;
}

// Returns null when the expression is not a bound variable. The pointer refers into the
// expression, so it must not outlive it.
const ast::BoundVar* bound_index_of(const LatexRef& e) {
  const auto* b = e->inner.get_if<LatexExpr::BVar>();
  return b == nullptr ? nullptr : &b->index;
}

// Joins the expected and actual texts with " / ". Another kind of error yields "other", so a test
// that meets the wrong error fails with a readable comparison instead of a bad access.
std::string unexpected_texts(const egraph::ConversionError& error) {
  const auto* u = std::get_if<diagnostics::EgglogConversionError::UnexpectedTerm>(&error.value);
  return u == nullptr ? "other" : u->expected + " / " + u->actual;
}

TEST(VariablesIntoExpr, VariablesWithAndWithoutSubscripts) {
  auto plain = variables_into_expr(variables_named("x"));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(std::holds_alternative<VariablesExpr::Var>(plain->node));
  EXPECT_EQ(std::get<VariablesExpr::Var>(plain->node).name, hint_symbol("x"));

  auto element = variables_into_expr(variables_named("x", singleton_list(global_named("k"))));
  ASSERT_TRUE(element);
  const auto* s = std::get_if<VariablesExpr::SubscriptedVar>(&element->node);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, hint_symbol("x"));
  ASSERT_EQ(s->subscripts.size(), 1u);
  // No family surrounds the variable here, so the subscript k has nothing to bind to and remains a
  // free variable.
  EXPECT_NE(s->subscripts[0]->inner.get_if<LatexExpr::FVar>(), nullptr);
}

TEST(VariablesIntoExpr, AFamilyBindsItsVariableInTheBodyAndLeavesOtherNamesFree) {
  // sum over i in range(n) of x[i]
  Variables family{
      Variables::Family{over_elements(bound_var_named("i", 7), range_over(global_named("n"))),
                        variables_named("x", singleton_list(bound_var_named("i", 7)))}};
  auto converted = variables_into_expr(std::move(family));
  ASSERT_TRUE(converted);
  const auto* f = std::get_if<VariablesExpr::Family>(&converted->node);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->binder->names.size(), 1u);
  // The domain range(n) keeps n as its one free name. The family's own variable must not show up
  // there.
  EXPECT_EQ(ast::free_var_names(f->binder->domain->inner),
            std::vector<support::Symbol>{hint_symbol("n")});
  const auto* body = std::get_if<VariablesExpr::SubscriptedVar>(&f->body->node);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->name, hint_symbol("x"));
  ASSERT_EQ(body->subscripts.size(), 1u);
  // The helper may return null, so this assertion has to come before the dereference below.
  ASSERT_NE(bound_index_of(body->subscripts[0]), nullptr);
  // The index reads as {depth, offset}: depth 0 is the nearest enclosing binder and offset 0 its
  // first name. The name i is gone from the body; only the position remains.
  EXPECT_EQ(*bound_index_of(body->subscripts[0]), (ast::BoundVar{0, 0}));
}

TEST(VariablesIntoExpr, NestedFamiliesReferToTheOuterVariableAtDepthOne) {
  // over i in range(n): over j in range(n): x[i, j]
  std::vector<DetExpr> ij;
  // Nonces 1 and 2 match those in the two conditions below, which is how each subscript finds its
  // own family.
  ij.push_back(bound_var_named("i", 1));
  ij.push_back(bound_var_named("j", 2));
  // The inner family is built first because it is moved into the outer one as its body.
  Variables inner{
      Variables::Family{over_elements(bound_var_named("j", 2), range_over(global_named("n"))),
                        variables_named("x", std::move(ij))}};
  Variables outer{Variables::Family{
      over_elements(bound_var_named("i", 1), range_over(global_named("n"))), std::move(inner)}};
  auto converted = variables_into_expr(std::move(outer));
  ASSERT_TRUE(converted);
  const auto& inner_family =
      std::get<VariablesExpr::Family>(std::get<VariablesExpr::Family>(converted->node).body->node);
  const auto& element = std::get<VariablesExpr::SubscriptedVar>(inner_family.body->node);
  ASSERT_EQ(element.subscripts.size(), 2u);
  // Counting binders outward from the body, j belongs to the nearest family and gets depth 0,
  // while i belongs to the one around it and gets depth 1. Both are the first name of their
  // binder, so both offsets are 0.
  EXPECT_EQ(*bound_index_of(element.subscripts[0]), (ast::BoundVar{1, 0}));
  EXPECT_EQ(*bound_index_of(element.subscripts[1]), (ast::BoundVar{0, 0}));
}

TEST(VariablesIntoExpr, FamiliesWithoutAMembershipFirstAreRefused) {
  std::vector<DetCondition> such_that;
  // A such-that condition only filters and introduces no variable, so it cannot open a family.
  such_that.push_back(DetCondition{DetCondition::SuchThat{global_named("b")}});
  struct Case {
    const char* name;
    std::vector<DetCondition> conditions;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "at least one condition / empty conditions"});
  // Only the beginning of the message is given, so the text for the actual condition stays out of
  // the comparison.
  cases.push_back({"such-that first", std::move(such_that), "first condition to be BelongTo"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The conditions are moved into the first conversion, so the copy for the second has to be
    // taken before that.
    std::vector<DetCondition> copy = c.conditions;
    auto vars = variables_into_expr(
        Variables{Variables::Family{std::move(c.conditions), variables_named("x")}});
    ASSERT_FALSE(vars);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the expected words.
    EXPECT_EQ(unexpected_texts(vars.error()).rfind(c.expected, 0), 0u)
        << unexpected_texts(vars.error());
    // Instances follow the same rule for families as variables do. The empty body ensures that the
    // error can come only from the conditions.
    auto instances = constraint_instances_into_expr(ConstraintInstances{ConstraintInstances::Family{
        std::move(copy), ConstraintInstances{ConstraintInstances::Empty{}}}});
    ASSERT_FALSE(instances);
    EXPECT_EQ(unexpected_texts(instances.error()).rfind(c.expected, 0), 0u);
  }
}

TEST(VariablesIntoExpr, AUnionFailsWithItsRightSidesError) {
  // A family without conditions is refused, which makes it a simple way to produce a failing side.
  Variables bad{Variables::Family{{}, variables_named("y")}};
  auto converted =
      variables_into_expr(Variables{Variables::Union{variables_named("x"), std::move(bad)}});
  // One bad side fails the whole union. The valid left side is not returned on its own, and the
  // error arrives unchanged from the right side.
  ASSERT_FALSE(converted);
  EXPECT_EQ(unexpected_texts(converted.error()), "at least one condition / empty conditions");
}

TEST(ConstraintInstancesIntoExpr, InstancesUnionsAndFamilies) {
  // c[i] for i in range(n), and d with no subscripts
  ConstraintInstances family{ConstraintInstances::Family{
      over_elements(bound_var_named("i", 3), range_over(global_named("n"))),
      ConstraintInstances{
          ConstraintInstances::Instance{{"c", singleton_list(bound_var_named("i", 3))}}}}};
  // An instance with an empty subscript list is valid and must stay empty after conversion.
  ConstraintInstances single{ConstraintInstances::Instance{{"d", {}}}};
  auto converted = constraint_instances_into_expr(
      ConstraintInstances{ConstraintInstances::Union{std::move(family), std::move(single)}});
  ASSERT_TRUE(converted);
  const auto& u = std::get<ConstraintInstancesExpr::Union>(converted->node);
  const auto& f = std::get<ConstraintInstancesExpr::Family>(u.left->node);
  const auto& c = std::get<ConstraintInstancesExpr::Instance>(f.body->node);
  EXPECT_EQ(c.name, hint_symbol("c"));
  // The union adds no binder, so the subscript of c counts only its family and has depth 0.
  EXPECT_EQ(*bound_index_of(c.subscripts.at(0)), (ast::BoundVar{0, 0}));
  const auto& d = std::get<ConstraintInstancesExpr::Instance>(u.right->node);
  EXPECT_EQ(d.name, hint_symbol("d"));
  EXPECT_TRUE(d.subscripts.empty());
}

TEST(CloseOverNames, NamesBecomeBoundVariablesByPosition) {
  // Builds a fresh instance for each call, so the two closings below start from the same free
  // names a, b and z.
  auto make = [] {
    std::vector<DetExpr> subs;
    subs.push_back(global_named("a"));
    subs.push_back(global_named("b"));
    subs.push_back(global_named("z"));
    return *constraint_instances_into_expr(
        ConstraintInstances{ConstraintInstances::Instance{{"c", std::move(subs)}}});
  };
  const std::vector<support::Symbol> none;
  // With no names to close over, the call must leave all three subscripts free.
  ConstraintInstancesExpr unchanged = close_over_names(make(), 0, none);
  const auto& same = std::get<ConstraintInstancesExpr::Instance>(unchanged.node);
  for (const LatexRef& s : same.subscripts) EXPECT_NE(s->inner.get_if<LatexExpr::FVar>(), nullptr);

  const std::vector<support::Symbol> names = {hint_symbol("a"), hint_symbol("b")};
  // The depth passed in becomes the depth of the new indices, since no family surrounds this
  // instance, and the offset is the position in the names list: a becomes {2, 0} and b becomes {2,
  // 1}.
  ConstraintInstancesExpr closed = close_over_names(make(), 2, names);
  const auto& subs = std::get<ConstraintInstancesExpr::Instance>(closed.node).subscripts;
  EXPECT_EQ(*bound_index_of(subs[0]), (ast::BoundVar{2, 0}));
  EXPECT_EQ(*bound_index_of(subs[1]), (ast::BoundVar{2, 1}));
  EXPECT_NE(subs[2]->inner.get_if<LatexExpr::FVar>(), nullptr);  // z is not among the names
}

TEST(InstantiateInstances, OpensTheBinderAtItsDepthOnly) {
  using TT = ast::Type<ast::TypedPhase>;
  // All nodes built here share this scalar type, so the comparisons below turn on the index or
  // name alone.
  const ast::WithType scalar{ast::Rc<TT>(TT(TT::Scalar{})), {}};
  auto typed_bvar = [&](std::uint64_t depth, std::uint64_t offset) {
    return ast::located_expr<ast::TypedPhase>(
        TypedExpr::BVar{ast::BoundVar{depth, offset}, scalar});
  };
  // The argument that takes the place of offset 0 of the opened binder. Being a free name, it is
  // easy to tell apart from the remaining indices.
  const TypedRef five =
      ast::located_expr<ast::TypedPhase>(TypedExpr::FVar{hint_symbol("five"), scalar});
  using T = TypedConstraintInstancesExpr;
  auto instance = [&](std::vector<TypedRef> subs) {
    return T{T::Instance{std::move(subs), hint_symbol("c")}};
  };

  const std::vector<TypedRef> args = {five};
  // Opening at depth 0 replaces {0, 0} with the argument. The index {1, 0} points past that binder
  // and stays as it is; its depth is not lowered.
  T top = instantiate_instances(instance({typed_bvar(0, 0), typed_bvar(1, 0)}), 0, args);
  const auto& subs = std::get<T::Instance>(top.node).subscripts;
  EXPECT_EQ(*subs[0], *five);
  EXPECT_EQ(*subs[1], *typed_bvar(1, 0));

  using TypedPattern = ast::Located<ast::Pattern<ast::TypedPhase>>;
  const ast::PatternRef<ast::TypedPhase> pattern(
      TypedPattern{ast::Pattern<ast::TypedPhase>::BVar{0, std::nullopt, scalar}, {}});
  // The domain lies outside the family's own scope, so its {0, 0} means the binder being opened.
  // Inside the body that same binder is one level further out, at {1, 0}, and {0, 0} is the
  // family's own variable.
  T family{T::Family{std::make_unique<HintBinder<ast::TypedPhase>>(HintBinder<ast::TypedPhase>{
                         typed_bvar(0, 0), pattern, {hint_symbol("i")}, nullptr}),
                     std::make_unique<T>(instance({typed_bvar(1, 0), typed_bvar(0, 0)}))}};
  T opened = instantiate_instances(family, 0, args);
  const auto& f = std::get<T::Family>(opened.node);
  EXPECT_EQ(*f.binder->domain, *five);  // the binder's own expressions at the given depth
  const auto& body = std::get<T::Instance>(f.body->node).subscripts;
  // Entering the body raises the depth looked for from 0 to 1, so {1, 0} is replaced. Without that
  // step the family's own variable would be replaced instead.
  EXPECT_EQ(*body[0], *five);
  EXPECT_EQ(*body[1], *typed_bvar(0, 0));
}

TEST(HintDescriptions, DeepUnionsConvertAndRelease) {
  // Half the depth the large stack's budget allows (10^5 levels; fewer under the sanitizer,
  // whose frames for this conversion take about 4 KiB a level).
  Variables chain = variables_named("x", singleton_list(global_named("k")));
  // Each round moves the chain so far into the left side of a new union, so the nesting grows by
  // one level without copying what is already there.
  for (int k = 0; k < ast::testing::kManyLevels / 2; ++k)
    chain = Variables{Variables::Union{std::move(chain), variables_named("y")}};
  // The chain is moved in, so the conversion has to cope with the full depth of the left side
  // rather than a short list.
  auto converted = variables_into_expr(std::move(chain));
  ASSERT_TRUE(converted);
  // Only the top node is checked. The converted tree is destroyed when the test ends, so a release
  // that ran out of stack would fail the test there.
  EXPECT_TRUE(std::holds_alternative<VariablesExpr::Union>(converted->node));
}

}  // namespace
}  // namespace bq::compiler
