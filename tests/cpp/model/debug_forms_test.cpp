// Debug forms of the model's records: names and fields in declaration order.
#include <gtest/gtest.h>

#include <string>

#include "ast/debug/debug_forms.h"
#include "model_builders.h"
#include "support/debug_writer.h"
#include "typing/inference/literals.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ScalarKind;

TEST(DebugForms, ModelRecords) {
  Namespace ns;
  declare(ns, placeholder_args("N", ScalarKind::Natural));
  typing::TypingEnv env = ns.typing_env();
  PlaceholderArguments p = placeholder_args("p", ScalarKind::Float);
  // Setting the LaTeX text makes custom_latex print as Some, next to a description that was left
  // out and prints as None.
  p.latex = "p";
  EXPECT_EQ(support::debug_string(*new_placeholder(env, p)),
            "Placeholder { name: \"p\", repr: Array { ndim: Located { inner: 0, src_span: "
            "NoSrcSpan }, shape: None, jagged: false }, dtype: Scalar(Float), description: None, "
            "custom_latex: Some(\"p\") }");
  PlaceholderArguments tuple = placeholder_args("g", ScalarKind::Natural);
  tuple.dtype = DtypeArgument{
      std::vector<DtypeArgument>{DtypeArgument{DtypeArgument::DataType{ScalarKind::Natural}},
                                 DtypeArgument{DtypeArgument::LabelName{lt::name("L")}}}};
  // Registers the label and then takes the environment again, so that the tuple's second entry can
  // be resolved by name. The argument is a LabelName, but the finished record prints it as
  // CategoryLabel.
  ASSERT_FALSE(ns.add_category_label(CategoryLabel{lt::name("L"), {}, {}}).has_value());
  env = ns.typing_env();
  EXPECT_EQ(support::debug_string(new_placeholder(env, tuple)->dtype),
            "Tuple([Scalar(Natural), CategoryLabel(\"L\")])");

  NamedExpr e{lt::name("e"), typing::typed_natural_literal(2), std::nullopt, std::nullopt, true};
  const std::string named = support::debug_string(e);
  // Compares just the tail: the expected text is exactly 20 characters long. The subtraction is
  // unsigned, so a form shorter than that would make substr throw.
  EXPECT_EQ(named.substr(named.size() - 20), "save_in_ommx: true }");

  DecisionVarArguments x = var_args("x", DecisionVarKind::SEMI_INTEGER);
  x.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
  const std::string var = support::debug_string(*new_decision_var(env, x));
  // The prefix of 63 characters stops inside the word after ShapeSpec, which leaves the details of
  // the shape out of the check. The kind and the lower bound are then searched for separately;
  // this test sets no bound itself.
  EXPECT_EQ(var.substr(0, 63), "DecisionVariable { name: \"x\", repr: Array { shape: ShapeSpec(Lo");
  EXPECT_NE(var.find("kind: SemiInteger, lower_bound: Scalar(StaticFloatExpression("),
            std::string::npos);
}

}  // namespace
}  // namespace bq::model
