// Lowering the variable trees of constraint hints: one session per expression, left first,
// all into one builder.
#include <gtest/gtest.h>

#include "compiler_ir/variable_sets.h"
#include "ir_fixtures.h"
#include "typing/evidence/pattern_dict.h"

namespace bq::compiler_ir {
namespace {

using namespace testing;

// The static is made on the first call and lives to the end of the program, so the reference stays
// valid for each node built with it.
const ast::WithType& real_ext() {
  static const ast::WithType ext{
      ast::Rc<typing::Type>(typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float)), {}};
  return ext;
}

// A variable set owns its parts through unique pointers, so each call makes a new one that can be
// moved straight into a union.
std::unique_ptr<TypedVariables> ref(const char* n) {
  return std::make_unique<TypedVariables>(TypedVariables{TypedVariables::Var{real_ext(), name(n)}});
}

TEST(VariableSetTest, UnionOfReferencesLowersLeftFirstWithLabels) {
  IrModuleBuilder builder;
  // Ids are given in the order of lowering, so y on the left must get node 0 and x on the right
  // node 1, although x comes first by name.
  LoweredVariables lowered =
      lower_variable_set(builder, TypedVariables{TypedVariables::Union{ref("y"), ref("x")}});
  const auto& u = std::get<LoweredVariables::Union>(lowered.node);
  const auto& left = std::get<LoweredVariables::Named>(u.left->node);
  const auto& right = std::get<LoweredVariables::Named>(u.right->node);
  EXPECT_EQ(left.label, "y");
  EXPECT_EQ(right.label, "x");
  EXPECT_EQ(left.root.node, 0u);
  EXPECT_EQ(right.root.node, 1u);
  // This fixes the place of the union among the alternatives of the variant: reordering them would
  // fail here even if the lookups by type above still work.
  EXPECT_EQ(lowered.node.index(), 3u);
}

TEST(VariableSetTest, IdsLowerNothing) {
  IrModuleBuilder builder;
  // The id is carried over as it is. There is no expression to lower, so the builder must stay
  // without nodes and occurrences.
  LoweredVariables lowered = lower_variable_set(builder, TypedVariables{TypedVariables::Id{7}});
  EXPECT_EQ(std::get<LoweredVariables::Id>(lowered.node).id, 7u);
  EXPECT_EQ(builder.node_count(), 0u);
  EXPECT_EQ(builder.occurrences().size(), 0u);
}

TEST(VariableSetTest, FamilyLowersDomainThenBodyAndCountsPatternVariables) {
  using TP = ast::Pattern<ast::TypedPhase>;
  auto pvar = [](std::uint64_t offset) {
    return ast::PatternRef<ast::TypedPhase>(
        ast::located(TP(TP::BVar{offset, std::nullopt, real_ext()})));
  };
  // One tuple pattern holding three variables: the arity expected below is 3, the number of
  // variables, and not 1 for the single pattern.
  const auto pattern = ast::PatternRef<ast::TypedPhase>(
      ast::located(TP(TP::Tuple{{pvar(0), pvar(1), pvar(2)}, real_ext()})));
  // Binder index 0 and offset 2 name the third variable of the pattern above. The node is built by
  // hand because its binder is the family and not a lambda around it.
  const TypedRef body =
      ast::located_expr<ast::TypedPhase>(ast::TypedExpr::BVar{ast::BoundVar{0, 2}, real_ext()});
  const ast::DictionaryRef binder =
      ast::make_dictionary(typing::PatternDict{typing::PatternDict::Discard{}});
  IrModuleBuilder builder;
  // The pattern and the binder dictionary are passed as shared references and are used again
  // afterwards, while the body is owned by the family and moved in.
  LoweredVariables lowered = lower_variable_set(
      builder, TypedVariables{TypedVariables::Family{
                   pattern, binder, typed(range_to(lit(3))),
                   std::make_unique<TypedVariables>(TypedVariables{TypedVariables::Expr{body}})}});
  const auto& family = std::get<LoweredVariables::Family>(lowered.node);
  EXPECT_EQ(family.arity, 3u);
  // The dictionaries are compared by content, so the test does not depend on the result holding
  // the very same object.
  EXPECT_TRUE(family.binder_dict->equals(*binder));
  const auto& inner = std::get<LoweredVariables::Expr>(family.body->node);
  EXPECT_LT(family.domain.node, inner.root.node);  // the domain is lowered first
  // The body's root must be the bound variable itself, so the family adds no node around it.
  EXPECT_EQ(builder.node(inner.root.node).kind, IrKind::BVar);
}

}  // namespace
}  // namespace bq::compiler_ir
