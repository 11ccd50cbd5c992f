// The LaTeX binder conversion against the plain one: which set styles name bound variables
// (the stream a map or flat map ranges over, a styled product component, a filter only below
// another binder), what is never renamed (the wrapper around a stream, the element of a flat
// map's inner stream, a tuple pattern), and memberships over whole products.
#include <gtest/gtest.h>

#include "ast/build.h"
#include "egraph/tree/to_bq_expr.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
// A namespace of its own: these LaTeX-phase builders share their names with the typed-phase
// fixtures and with the conversion tests' helpers in the same unity batch.
namespace latex_binders {

using LX = LatexBQExpr;
using LC = Condition<L>;
using tt::e;
using tt::LRef;

ast::LatexRef raw_text(const char* text) {
  return ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{text}});
}
ast::LaTeXMetadata element_style(const char* element, ast::SetKind kind = ast::SetKind::General) {
  ast::SetStyle style;
  if (element != nullptr) style.element = raw_text(element);
  style.kind = kind;
  return ast::LaTeXMetadata().with_set_style(style);
}
// The node with the metadata given.
LRef styled(const LRef& node, ast::LaTeXMetadata meta) {
  tt::L copy = node->inner;
  std::visit(
      [&](auto& n) {
        if constexpr (requires { n.ext = meta; }) n.ext = meta;
      },
      copy.node);
  return e(std::move(copy));
}
LRef map_of(LRef f, LRef a) { return e(ast::build::map(std::move(f), std::move(a))); }
LRef filter_of(LRef p, LRef a) { return e(ast::build::filter(std::move(p), std::move(a))); }
LRef flat_map_of(LRef f, LRef a) { return e(ast::build::flat_map(std::move(f), std::move(a))); }
LRef to_stream(LRef a) { return e(ast::build::to_stream(std::move(a))); }
LRef identity(const char* hint = "i") { return tt::lam(tt::pvar(0, hint), tt::bvar(0)); }
LRef positive() {
  return tt::lam(tt::pvar(0, "i"), tt::compare(ast::ComparisonOp::Geq, tt::bvar(0), tt::flt(1.0)));
}

LatexConversionEnv fresh() { return latex_conversion_env_new({}); }

std::string name_of(const LX& e) {
  const Var& v = std::get<LX::Var>(e.node).var;
  return std::string(v.name.text()) + "/" + std::to_string(v.suffix);
}
// The variables a comprehension's term names, in order.
std::vector<std::string> term_names(const LRef& stream) {
  auto c = convert_bound_scope_5(stream->inner, fresh());
  if (!c) {
    ADD_FAILURE() << "no comprehension";
    return {};
  }
  if (const auto* tuple = std::get_if<LX::Tuple>(&c->term.node)) {
    std::vector<std::string> names;
    for (const LX& item : tuple->items) names.push_back(name_of(item));
    return names;
  }
  return {name_of(c->term)};
}
const LC::BelongTo& membership(const LC& c) { return std::get<LC::BelongTo>(c.node); }

TEST(LatexBinders, AStyledStreamNamesTheVariableTheWrapperDoesNot) {
  const LRef map = styled(map_of(identity(), tt::var("A")), element_style("k"));
  EXPECT_EQ(term_names(map), std::vector<std::string>{"k/0"});
  // The wrapper's own style is never read; the wrapped map's is.
  EXPECT_EQ(term_names(styled(to_stream(map), element_style("w"))),
            std::vector<std::string>{"k/0"});
  EXPECT_EQ(term_names(to_stream(map_of(identity(), tt::var("A")))),
            std::vector<std::string>{"i/0"});
  // A style without an element names nothing.
  EXPECT_EQ(term_names(styled(map_of(identity(), tt::var("A")), element_style(nullptr))),
            std::vector<std::string>{"i/0"});
}

TEST(LatexBinders, AFilterIsRenamedOnlyBelowAnotherBinder) {
  const LRef filter = styled(filter_of(positive(), tt::var("A")), element_style("q"));
  EXPECT_EQ(term_names(filter), std::vector<std::string>{"i/0"});
  // As the source of a map: its variable is q, which the map's own variable is bound to.
  const VarPattern v{VarPattern::Named{var("v")}};
  std::vector<LC> conditions = convert_bound_scope_body_5(filter->inner, v, fresh());
  ASSERT_EQ(conditions.size(), 3u);
  EXPECT_EQ(name_of(membership(conditions[0]).element), "q/0");
  EXPECT_EQ(name_of(std::get<LC::Let>(conditions[2].node).rhs), "q/0");
}

TEST(LatexBinders, StyledProductComponentsKeepTheOthersLetters) {
  std::vector<LRef> seven(7, tt::var("A"));
  EXPECT_EQ(term_names(to_stream(tt::tuple(seven))),
            (std::vector<std::string>{"i/0", "j/0", "k/0", "l/0", "m/0", "n/0", "i/1"}));
  seven[2] = styled(tt::var("A"), element_style("t"));
  EXPECT_EQ(term_names(to_stream(tt::tuple(seven))),
            (std::vector<std::string>{"i/0", "j/0", "t/0", "l/0", "m/0", "n/0", "i/1"}));
  EXPECT_TRUE(term_names(to_stream(tt::tuple({}))).empty());
}

TEST(LatexBinders, TheElementOfAFlatMapIsAlwaysX) {
  const LRef rows = flat_map_of(tt::lam(tt::pvar(0, "r"), styled(tt::var("A"), element_style("a"))),
                                tt::var("S"));
  EXPECT_EQ(term_names(styled(rows, element_style("s"))), std::vector<std::string>{"x/0"});
  auto c = convert_bound_scope_5(styled(rows, element_style("s"))->inner, fresh());
  EXPECT_EQ(name_of(membership(c->conditions[0]).element), "s/0");
}

TEST(LatexBinders, ATuplePatternOpensItsOwnScopeUnderASetStyle) {
  // λ(a, b). a over a styled stream: one name could not stand for both positions, so the
  // pattern's names are used (a frame of one variable would fail to resolve b).
  const LRef pair = tt::lam(tt::ptuple({tt::pvar(0, "a"), tt::pvar(1, "b")}),
                            tt::app(tt::var("f"), tt::bvar(0, 1)));
  const LRef map = styled(map_of(pair, tt::var("S")), element_style("p"));
  auto c = convert_bound_scope_5(map->inner, fresh());
  ASSERT_TRUE(c.has_value());
  const auto& pattern = std::get<LX::Tuple>(membership(c->conditions[0]).element.node).items;
  EXPECT_EQ(name_of(pattern[0]), "a/0");
  EXPECT_EQ(name_of(pattern[1]), "b/0");
  EXPECT_EQ(name_of(*std::get<LX::App>(c->term.node).arg), "b/0");
}

TEST(LatexBinders, AMismatchedTuplePatternRangesOverTheWholeProduct) {
  const VarPattern pair{VarPattern::Tuple{
      {VarPattern{VarPattern::Named{var("a")}}, VarPattern{VarPattern::Named{var("b")}}}}};
  const LRef three = tt::tuple({tt::var("A"), tt::var("A"), tt::var("A")});
  std::vector<LC> general = convert_bound_scope_body_5(three->inner, pair, fresh());
  ASSERT_EQ(general.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<LX::Tuple>(membership(general[0]).set.node));
  EXPECT_EQ(*membership(general[0]).ext, ast::SetKind::General);
  std::vector<LC> natural = convert_bound_scope_body_5(
      styled(three, element_style(nullptr, ast::SetKind::Natural))->inner, pair, fresh());
  EXPECT_EQ(*membership(natural[0]).ext, ast::SetKind::Natural);
}

}  // namespace latex_binders
}  // namespace bq::egraph::testing
