// The normal form of constraints: scalar comparisons stay, comparisons of collections become
// families over the collection's elements with a generated lambda.
#include "model/normal_form.h"

#include <gtest/gtest.h>

#include <string>

#include "model_test_support.h"
#include "typing/inference/typing_env.h"
#include "typing/latex_trees.h"

namespace bq::model {
namespace {

using ast::ComparisonOp;
using ast::ScalarKind;
using ast::Stage;
using typing::Type;
using typing::testing_latex::compare;
using typing::testing_latex::lit;
using typing::testing_latex::LRef;
using typing::testing_latex::name;
using typing::testing_latex::u;
using typing::testing_latex::var;

// Dynamic types print with an exclamation mark, as "float!" and "int!" in the expected texts.
Type dynamic(ScalarKind kind) { return typing::scalar(Stage::Dynamic, kind); }
// Gives every axis a static natural as its length, so only the number of axes and the element type
// vary.
Type array_type(std::size_t axes, Type element) {
  typing::Shape shape(axes, typing::DimSpec::of(u(typing::static_natural())));
  return Type::Tensor{typing::make_tensor_spec(std::move(shape), u(std::move(element)))};
}

// One name for each kind of operand: scalars s and c, arrays v, w, A and H, the stream y, and the
// dictionaries d and e. H has seven axes, more than there are index names; d has pairs as keys
// where e has single naturals.
typing::TypingEnv normal_form_env() {
  typing::TypingEnv env;
  env.declare(name("s"), dynamic(ScalarKind::Float));
  env.declare(name("c"), typing::scalar(Stage::Static, ScalarKind::Float));
  env.declare(name("v"), array_type(1, dynamic(ScalarKind::Float)));
  env.declare(name("w"), array_type(1, dynamic(ScalarKind::Integer)));
  env.declare(name("A"), array_type(2, dynamic(ScalarKind::Float)));
  env.declare(name("H"), array_type(7, dynamic(ScalarKind::Float)));
  env.declare(name("y"), Type::Stream{u(dynamic(ScalarKind::Integer))});
  env.declare(name("d"),
              typing::make_total_dict_type(
                  u(Type::Tuple{{u(typing::static_natural()), u(typing::static_natural())}}),
                  u(dynamic(ScalarKind::Float))));
  env.declare(name("e"), typing::make_total_dict_type(u(typing::static_natural()),
                                                      u(dynamic(ScalarKind::Float))));
  return env;
}

// "domain | function" for a family, "left op right" for a comparison of scalars.
std::string normal_text(const LRef& comparison) {
  typing::TypingEnv env = normal_form_env();
  auto simple = typed_single_comparison(env, comparison);
  if (!simple) return testing::error_text(simple.error());
  // Normalizing takes over the typed comparison, so simple must not be used after this.
  NormalConstraintBody normal = normalize_constraint(ConstraintBody{std::move(*simple)});
  if (const auto* s = std::get_if<NormalSimple>(&normal.node)) {
    return ast::display_expr(s->left.expr()->inner) + " " +
           std::string(constraint_sense_text(s->sense.inner)) + " " +
           ast::display_expr(s->right.expr()->inner);
  }
  // Scalars have returned already, so a family is expected here; std::get throws if the variant
  // holds something else.
  const auto& family = std::get<ComparisonFamily>(normal.node);
  return ast::display_expr(family.domain.expr()->inner) + " | " +
         ast::display_expr(family.body.expr()->inner);
}

TEST(NormalForm, CollectionsBecomeFamilies) {
  struct Case {
    std::string what;
    LRef comparison;
    std::string normal;
  };
  // The collection supplies the domain: a stream itself, an array its indices(), a dictionary its
  // keys(). With collections on both sides the left one does, so v and w are both read at the
  // indices of v. The operands are never swapped, so a scalar on the left stays there. A single
  // axis gives a plain i even though its type is a one-element tuple, while several axes give a
  // tuple pattern such as (i, j).
  const Case cases[] = {
      {"two scalars", compare(ComparisonOp::Leq, var("s"), lit(1)), "s LESS_THAN_EQUAL 1"},
      {"stream against a scalar", compare(ComparisonOp::Leq, var("y"), lit(3)),
       "y | lambda (x: int!): x <= 3"},
      {"scalar against a stream", compare(ComparisonOp::Leq, lit(1), var("y")),
       "y | lambda (x: int!): 1 <= x"},
      {"vector against a scalar", compare(ComparisonOp::Leq, var("v"), var("c")),
       "v.indices() | lambda (i: Tuple[natural]): v[i] <= c"},
      {"matrix against a scalar", compare(ComparisonOp::Leq, var("A"), var("c")),
       "A.indices() | lambda ((i, j): Tuple[natural, natural]): A[i, j] <= c"},
      {"scalar against a vector", compare(ComparisonOp::Geq, var("c"), var("v")),
       "v.indices() | lambda (i: Tuple[natural]): c >= v[i]"},
      {"two vectors", compare(ComparisonOp::Leq, var("v"), var("w")),
       "v.indices() | lambda (i: Tuple[natural]): v[i] <= w[i]"},
      {"dictionary with pair keys", compare(ComparisonOp::Eql, var("d"), lit(1)),
       "d.keys() | lambda ((i, j): Tuple[natural, natural]): d[i, j] == 1"},
      {"two dictionaries", compare(ComparisonOp::Leq, var("e"), var("e")),
       "e.keys() | lambda (i: natural): e[i] <= e[i]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(normal_text(c.comparison), c.normal);
  }
}

// Printed text cannot show whether a generated name really refers to the lambda's parameter, so
// this test looks into the tree for A[i, j] <= c.
TEST(NormalForm, GeneratedParametersAreBoundVariables) {
  typing::TypingEnv env = normal_form_env();
  auto simple = typed_single_comparison(env, compare(ComparisonOp::Leq, var("A"), var("c")));
  // Must stop the test on failure because simple is dereferenced next.
  ASSERT_TRUE(simple);
  NormalConstraintBody normal = normalize_constraint(ConstraintBody{std::move(*simple)});
  const auto& family = std::get<ComparisonFamily>(normal.node);
  // The body of a family is expected to be a lambda; its own body is the comparison of single
  // elements.
  const auto& lambda = *family.body.expr()->inner.get_if<typing::Expr::Lam>();
  const auto& comparison =
      lambda.body->inner.get_if<typing::Expr::OverloadedComparison>()->comparison;
  const auto& element = *comparison.lhs->inner.get_if<typing::Expr::Subscript>();
  // A has two axes, so its element takes two subscripts; the check also guards the access to the
  // second one below.
  ASSERT_EQ(element.subscripts.inner.size(), 2u);
  const auto* j = element.subscripts.inner[1]->inner.get_if<typing::Expr::BVar>();
  ASSERT_NE(j, nullptr);
  // j is the second variable bound by the only enclosing lambda, hence 0 for the binder and 1 for
  // the position in its pattern.
  EXPECT_EQ(j->index, (ast::BoundVar{0, 1}));
  // Generated expressions must carry types just like typed input: A[i, j] has the element type of
  // A.
  EXPECT_EQ(ast::display_type(typing::recorded_type(*comparison.lhs)), "float!");
  // The domain's elements must match the lambda's parameter, one natural for each axis.
  EXPECT_EQ(ast::display_type(family.domain.element_type()->inner), "Tuple[natural, natural]");
}

// Seven axes take the names i to n and then i again (the printer tells the two apart).
TEST(NormalForm, IndexNamesCycle) {
  typing::TypingEnv env = normal_form_env();
  // H has seven axes, one more than the six names i, j, k, l, m and n.
  auto simple = typed_single_comparison(env, compare(ComparisonOp::Eql, var("H"), lit(0)));
  ASSERT_TRUE(simple);
  NormalConstraintBody normal = normalize_constraint(ConstraintBody{std::move(*simple)});
  const auto& lambda =
      *std::get<ComparisonFamily>(normal.node).body.expr()->inner.get_if<typing::Expr::Lam>();
  // With more than one axis the parameter is a tuple pattern with one member for each axis.
  const auto& tuple = *lambda.pattern->inner.get_if<ast::Pattern<ast::TypedPhase>::Tuple>();
  std::string names;
  for (const auto& member : tuple.patterns) {
    // Reads the stored name hints and not the printed form, where the repeated name would look
    // different.
    names +=
        member->inner.get_if<ast::Pattern<ast::TypedPhase>::BVar>()->name_hint->inner.name.text();
  }
  // The seventh name is i again. That is harmless to the meaning, since variables are bound by
  // position and the names are only hints.
  EXPECT_EQ(names, "ijklmni");
}

}  // namespace
}  // namespace bq::model
