// The LaTeX instances of the conversion into BQExpr: custom LaTeX, variables named after the
// set styles of what they range over, and the set kinds of membership conditions.
#include <gtest/gtest.h>

#include "ast/build.h"
#include "egraph/tree/latex_binding.h"
#include "egraph/tree/to_bq_expr.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

using LX = LatexBQExpr;
using LC = Condition<L>;
using tt::e;
using tt::LRef;

ast::LatexRef raw(const char* text) {
  return ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{text}});
}
ast::LaTeXMetadata custom(const char* text) {
  return ast::LaTeXMetadata().with_custom_latex(raw(text));
}
// With no element given, `style.element` stays unset and only the kind is recorded, so a set can
// be marked natural or general without naming the variables that range over it.
ast::LaTeXMetadata styled(std::optional<const char*> element, ast::SetKind kind) {
  ast::SetStyle style;
  if (element) style.element = raw(*element);
  style.kind = kind;
  return ast::LaTeXMetadata().with_set_style(style);
}
LRef with_meta(const char* name, ast::LaTeXMetadata meta) {
  return e(tt::L::FVar{tt::name(name), std::move(meta)});
}
// A new environment for each call, so names and nonces drawn by one conversion do not carry over
// into the next; only the given context is taken in.
LatexConversionEnv fresh(LatexContext context = {}) {
  return latex_conversion_env_new(std::move(context));
}

// The sum is x + x with the metadata on the left operand only, so the untouched right operand
// shows that replacement goes by node and not by variable name.
TEST(LatexConversion, CustomLatexReplacesTheNodeInTheLatexInstancesOnly) {
  const LRef sum = tt::e(ast::build::overloaded_binary_numeric(
      ast::located(ast::BinaryNumericOp::Add), with_meta("x", custom("\\xi")), tt::var("x")));
  // Instance 5 takes the untyped LaTeX tree directly; instances 3 and 4 and the plain one below
  // start from the typed tree made from the same sum.
  const LX python = expression_to_bq_expr_5(sum->inner, fresh());
  // This is a reference into `python`, which has to stay alive while `lhs` is read.
  const auto& lhs = *std::get<LX::Bin>(python.node).lhs;
  EXPECT_EQ(std::get<LX::Ext>(lhs.node).payload->node, raw("\\xi")->node);
  // The typed tree keeps the metadata: instance 4 replaces, the plain instance does not.
  const typing::ExprRef t = typed(sum);
  const LX typed_latex = expression_to_bq_expr_4(t->inner, fresh());
  EXPECT_TRUE(std::holds_alternative<LX::Ext>(std::get<LX::Bin>(typed_latex.node).lhs->node));
  PlainTypingFacts facts;
  // Both operands come back as the free variable x here, which is why the expected shape is x + x
  // with no trace of the custom text.
  const PE plain = expression_to_bq_expr(t->inner, conversion_env_new(), facts);
  EXPECT_TRUE(same_shape(plain, bin(MathBinOp::Add, fvar("x"), fvar("x"))));
  // Instance 3 records the replaced node as the Ext it became.
  LatexTypingFacts latex_facts;
  // Only the recorded facts matter, so the result is dropped. Fact 0 being an Ext also fixes the
  // order: the left operand is recorded before the sum that contains it, since the sum itself
  // would be a Bin.
  expression_to_bq_expr_3(t->inner, fresh(), latex_facts);
  EXPECT_TRUE(std::holds_alternative<LX::Ext>(latex_facts.expression(0).node));
}

TEST(LatexConversion, SetStylesNameTheVariablesBoundOverThem) {
  // The body is just the bound variable, so the term of the converted scope is that variable and
  // its name can be read off directly.
  const LRef identity = tt::lam(tt::pvar(0, "i"), tt::bvar(0));
  // Works only for streams whose term is a bare variable: the scope is dereferenced without a
  // check, and `std::get` throws on any other kind of term.
  const auto term_var = [](const LRef& tree) {
    auto c = convert_bound_scope_5(tree->inner, fresh());
    return std::get<LX::Var>(c->term.node).var;
  };
  // The style's element "k" takes precedence over the lambda's own hint "i", and as the first use
  // of that name it gets suffix 0.
  const Var named = term_var(map_of(identity, tt::var("A"), styled("k", ast::SetKind::General)));
  EXPECT_EQ(named.name.text(), "k");
  EXPECT_EQ(named.suffix, 0u);
  EXPECT_EQ(term_var(map_of(identity, tt::var("A"), styled(std::nullopt, ast::SetKind::General)))
                .name.text(),
            "i");
  // A product: a styled component takes its element's name, the others keep their letters.
  std::vector<LRef> sets = {tt::var("A"), tt::var("A"),
                            with_meta("A", styled("q", ast::SetKind::General))};
  // The stream of a tuple binds one variable for each component, and the term is the tuple of them
  // in component order, so the styled third set must show up in third place.
  auto c =
      convert_bound_scope_5(e(ast::build::to_stream(tt::tuple(std::move(sets))))->inner, fresh());
  std::vector<std::string> names;
  for (const LX& item : std::get<LX::Tuple>(c->term.node).items)
    names.emplace_back(std::get<LX::Var>(item.node).var.name.text());
  EXPECT_EQ(names, (std::vector<std::string>{"i", "j", "q"}));
}

TEST(LatexConversion, MembershipsCarryTheKindOfTheirSet) {
  LatexContext context;
  // Styles in the context are looked up by name: "N" counts as natural below although its node
  // carries no metadata, while "A" has no entry and stays general.
  context.item_set_styles.emplace(tt::name("N"),
                                  ast::SetStyle{std::nullopt, ast::SetKind::Natural});
  const LatexConversionEnv env = fresh(context);
  const VarPattern v{VarPattern::Named{var("v")}};
  // Binds v over the set and reads the kind off the first resulting condition. That condition has
  // to be a BelongTo, otherwise `std::get` throws and the test fails.
  const auto kind_of = [&](const LRef& set) {
    std::vector<LC> out = convert_bound_scope_body_5(set->inner, v, env);
    return *std::get<LC::BelongTo>(out.front().node).ext;
  };
  const auto shape_op = [](ast::ShapeOp op) {
    return e(ast::build::overloaded_shape_op(ast::located(op), tt::var("A")));
  };
  using K = ast::SetKind;
  // An integer literal used as a set is natural when it is not negative: 5 gives Natural and -1
  // gives General. A float stays General even when its value is whole, as with 2.0.
  EXPECT_EQ(kind_of(tt::lit(5)), K::Natural);
  EXPECT_EQ(kind_of(tt::lit(-1)), K::General);
  EXPECT_EQ(kind_of(tt::flt(2.0)), K::General);
  EXPECT_EQ(kind_of(tt::str("s")), K::General);
  // The length of a single axis is a count and so natural, whereas the whole shape is not a single
  // number and stays general.
  EXPECT_EQ(kind_of(shape_op(ast::ShapeOp::len_at(ast::located<std::uint64_t>(0)))), K::Natural);
  EXPECT_EQ(kind_of(shape_op(ast::ShapeOp::shape())), K::General);
  EXPECT_EQ(kind_of(e(tt::L::CategoryLabelCount{tt::name("I"), {}})), K::Natural);
  EXPECT_EQ(kind_of(tt::var("N")), K::Natural);
  EXPECT_EQ(kind_of(tt::var("A")), K::General);
  // The conversion looks through the stream wrapper, so the kind is decided by the literal 5
  // underneath.
  EXPECT_EQ(kind_of(e(ast::build::to_stream(tt::lit(5)))), K::Natural);
  // The set's own style wins over what it is.
  ast::LaTeXMetadata general = styled(std::nullopt, K::General);
  ast::LiteralValue<tt::LP> five =
      ast::LiteralValue<tt::LP>::Integer{ast::located<std::int64_t>(5), {}};
  // The same 5 without metadata gave Natural above, so General can only come from the style
  // attached to the literal.
  EXPECT_EQ(kind_of(e(tt::L::Literal{ast::located(std::move(five)), general})), K::General);
}

TEST(LatexConversion, FoldsAndSubscriptsCarryTheLatexPayloads) {
  const LRef sum = tt::e(
      ast::build::overloaded_numeric_fold(ast::located(ast::OverloadedFoldOp::Sum), tt::var("A")));
  const LX fold = expression_to_bq_expr_5(sum->inner, fresh());
  // Converted from the untyped tree, the fold carries its hint with the dimensions left unset.
  EXPECT_FALSE(std::get<LX::Fold>(fold.node).ext->dims.has_value());
  const LRef indexed = e(ast::build::subscript(
      tt::var("A"), ast::located(ast::SubscriptItems<ast::LatexPhase>{tt::lit(0)})));
  // The subscript is built without styles, so the node is copied and its metadata set on the copy
  // before converting.
  tt::L copy = indexed->inner;
  std::get<tt::L::Subscript>(copy.node).ext =
      ast::LaTeXMetadata().with_subscript_styles({ast::SubscriptStyle::Sup});
  const LX sub = expression_to_bq_expr_5(copy, fresh());
  // The list holds one style for the one index and reaches the converted node unchanged.
  EXPECT_EQ(*std::get<LX::Subscript>(sub.node).ext, std::vector{ast::SubscriptStyle::Sup});
  // The analysis entry returns the expression with the type_of actions of its facts.
  auto [converted, actions] = expression_to_bq_expr_for_latex(*typed(sum), fresh());
  EXPECT_TRUE(std::holds_alternative<LX::Fold>(converted.node));
  // The actions come from the facts gathered during the conversion; the test asks only that there
  // are some, not which ones.
  EXPECT_FALSE(actions.empty());
}

}  // namespace
}  // namespace bq::egraph::testing
