#include <gtest/gtest.h>

#include "ast/deep_levels.h"
#include "ast/latex_print.h"
#include "ast/latex_tokens.h"
#include "ast/debug/debug_forms.h"
#include "support/text_budget.h"

namespace {

using namespace bq::ast;

LatexNode raw(const char* s) { return LatexNode{LatexNode::Raw{s}}; }
LatexArg arg(LatexArg::Kind kind, std::vector<LatexRef> nodes) {
  return LatexArg{kind, std::move(nodes)};
}
LatexNode command(const char* name, std::vector<LatexArg> args) {
  return LatexNode{LatexNode::Command{name, std::move(args)}};
}

TEST(LatexPrint, Nodes) {
  using K = LatexArg::Kind;
  const struct {
    LatexNode node;
    const char* text;
  } cases[] = {
      {latex_token_in(), "\\in "},
      {command("in", {arg(K::FixArg, {raw("x")})}), "\\in{x}"},
      {command("sqrt", {arg(K::OptArg, {raw("3")}), arg(K::FixArg, {raw("x")})}), "\\sqrt[3]{x}"},
      {command("opts", {arg(K::MOptArg, {raw("a"), raw("b"), raw("c")}), arg(K::MOptArg, {})}),
       "\\opts[a][b][c]"},
      {LatexNode{LatexNode::Environment{"aligned", {}, raw("x")}},
       "\\begin{aligned}\nx\\end{aligned}\n"},
      {LatexNode{LatexNode::Environment{"array", {arg(K::FixArg, {raw("cc")})}, raw("y")}},
       "\\begin{array}{cc}\ny\\end{array}\n"},
      {latex_superscript(raw("x"), raw("2")), "{x}^{2}"},
      {LatexNode{LatexNode::Subscript{raw("x"), raw("i")}}, "{x}_{i}"},
      {LatexNode{LatexNode::Math{raw("x")}}, "$x$"},
      {LatexNode{LatexNode::DisplayMath{raw("x")}}, "$$x$$"},
      {LatexNode{LatexNode::Group{raw("x")}}, "{x}"},
      {LatexNode{LatexNode::Concat{}}, ""},
      {LatexNode{LatexNode::Concat{{raw("a"), latex_token_forall(), raw("b")}}}, "a\\forall b"},
      {LatexNode{LatexNode::LineBreak{}}, "\\\\"},
      {latex_text_from_str("a_b"), "a\\_{}b"},
      {latex_text_from_str("50%"), "50\\%"},
      {latex_text_from_str("\\"), "\\textbackslash{}"},
      {latex_text_from_str("#$&^{}~ ä"), "\\#\\$\\&\\^{}\\{\\}\\~{} ä"},
      {latex_token_equals(), "="},
      {latex_token_thick_space(), "\\;"},
      {latex_text_from_u64(18446744073709551615u), "18446744073709551615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latex_node_text(c.node), c.text);
    EXPECT_EQ(latex_document_text(c.node).take(), c.text);
  }
  EXPECT_EQ(latex_escape("plain text"), "plain text");
  EXPECT_EQ(latex_escape_owned("x^2"), "x\\^{}2");
}

// Plain text inside math is escaped as math mode reads it; inside \text and its kin (and on its
// own) as text mode does, where a Greek letter becomes inline math.
TEST(LatexPrint, TextIsEscapedForItsMode) {
  const auto math = [](LatexNode n) { return LatexNode{LatexNode::DisplayMath{std::move(n)}}; };
  const auto text_command = [](const char* name, LatexNode n) {
    return LatexNode{LatexNode::Command{name, {LatexArg{LatexArg::Kind::FixArg, {std::move(n)}}}}};
  };
  const struct {
    LatexNode node;
    const char* text;
  } cases[] = {
      {math(latex_text_from_str("a\\b")), "$$a\\backslash{}b$$"},
      {math(latex_text_from_str("x^2~y")), "$$x\\text{\\^{}}2\\text{\\~{}}y$$"},
      {math(latex_text_from_str("#$%&_{}")), "$$\\#\\$\\%\\&\\_{}\\{\\}$$"},
      {math(latex_text_from_str("café αβ 日本")), "$$caf\\text{é} αβ \\text{日本}$$"},
      {math(text_command("text", latex_text_from_str("a\\b α"))),
       "$$\\text{a\\textbackslash{}b $α$}$$"},
      {math(text_command("mathrm", latex_text_from_str("a^b"))), "$$\\mathrm{a\\text{\\^{}}b}$$"},
      {text_command("text", LatexNode{LatexNode::Math{latex_text_from_str("~")}}),
       "\\text{$\\text{\\~{}}$}"},
      {latex_text_from_str("α"), "$α$"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latex_node_text(c.node), c.text);
    EXPECT_EQ(latex_document_text(c.node).take(), c.text);
  }
  EXPECT_EQ(latex_escape("Σ_x"), "$Σ$\\_{}x");
  EXPECT_EQ(latex_escape_math("a\\b"), "a\\backslash{}b");
}

// Appended as math mode writes it: what a Math node around it writes between its "$", after
// what the text held.
TEST(LatexPrint, MathModeTextIsWhatAMathNodeHolds) {
  const LatexNode nodes[] = {
      latex_text_from_str("a\\b^~"),
      latex_text_from_str("café αβ"),
      command("text", {arg(LatexArg::Kind::FixArg, {latex_text_from_str("a_b α")})}),
      LatexNode{LatexNode::Concat{{raw("x"), latex_token_in(), latex_text_from_str("%")}}},
  };
  for (const LatexNode& node : nodes) {
    const std::string in_math = latex_node_text(LatexNode{LatexNode::Math{node}});
    std::string out = "held ";
    append_latex_math_text(out, node);
    EXPECT_EQ(out, "held " + in_math.substr(1, in_math.size() - 2));
  }
}

// Every entry refuses a text as long as the bound of one text allows only past it, counting
// what it writes itself (and, in math mode, the two "$" of the node that would hold it).
TEST(LatexPrint, EveryEntryRefusesATextPastTheBound) {
  const bq::support::TextBudget budget(bq::support::kLatexTextBounds, "the test's text");
  const std::size_t bound = bq::support::kLatexTextBounds.length;
  const auto refused = [](auto&& print) {
    try {
      print();
    } catch (const bq::support::TextTooLong&) {
      return true;
    }
    return false;
  };
  const auto long_raw = [](std::size_t n) {
    return LatexNode{LatexNode::Raw{std::string(n, 'x')}};
  };
  for (const std::size_t length : {bound - 2, bound - 1, bound, bound + 1}) {
    const LatexNode node = long_raw(length);
    EXPECT_EQ(refused([&] { latex_node_text(node); }), length > bound) << length;
    EXPECT_EQ(refused([&] { latex_document_text(node); }), length > bound) << length;
    std::string held(100, 'h');  // what the text held before does not count
    EXPECT_EQ(refused([&] { append_latex_math_text(held, node); }), length + 2 > bound) << length;
  }
}

// A sink that refuses its third write.
struct RefusingSink final : bq::support::TextSink {
  int writes = 0;
  std::string text;
  bool write(std::string_view t) override {
    if (++writes == 3) return false;
    text.append(t);
    return true;
  }
};

TEST(LatexPrint, StopsAtTheFirstRefusedWrite) {
  RefusingSink sink;
  EXPECT_FALSE(
      fmt_latex_node(LatexNode{LatexNode::Concat{{raw("a"), raw("b"), raw("c"), raw("d")}}}, sink));
  EXPECT_EQ(sink.text, "ab");
}

// A document's long raw texts that it alone holds are moved into its text as it is printed; one
// that a cell shared by two places of the document, or by the caller, holds is printed as it is,
// at every place, and the caller's cell keeps it.
TEST(LatexPrint, ADocumentMovesOnlyTheLongTextsItAloneHolds) {
  const auto long_raw = [](char c, std::size_t n) {
    return LatexNode{LatexNode::Raw{std::string(n, c)}};
  };
  const std::size_t kLong = std::size_t{1} << 20;
  const LatexRef kept(long_raw('k', kLong));  // held by the caller too
  const LatexRef twice(long_raw('t', 100'000));
  const auto document = [&] {
    return LatexNode{LatexNode::DisplayMath{LatexNode{LatexNode::Concat{
        {long_raw('a', kLong + 3), LatexNode{LatexNode::Group{twice}}, kept, twice,
         LatexNode{LatexNode::Group{long_raw('b', 70'000)}}, raw("end")}}}}};
  };
  const std::string expected = latex_node_text(document());
  ASSERT_EQ(expected.size(), 2 * kLong + 3 + 200'000 + 70'000 + 3 + 4 * 2);  // end, $$, {}
  EXPECT_EQ(latex_document_text(document()).take(), expected);
  EXPECT_EQ(std::get<LatexNode::Raw>(kept->node).text, std::string(kLong, 'k'));
  EXPECT_EQ(std::get<LatexNode::Raw>(twice->node).text, std::string(100'000, 't'));
  // A document the caller keeps is only read.
  const LatexNode held = document();
  EXPECT_EQ(latex_document_text(held).take(), expected);
  EXPECT_EQ(latex_node_text(held), expected);
}

TEST(LatexPrint, DeepTreesPrint) {
  LatexNode node = raw("x");
  for (int i = 0; i < bq::ast::testing::kManyLevels; ++i)
    node = LatexNode{LatexNode::Group{std::move(node)}};
  std::string text = latex_node_text(node);
  EXPECT_EQ(text.size(), 2 * static_cast<std::size_t>(bq::ast::testing::kManyLevels) + 1);
}

// Equality, hashing, the debug form and the teardown of a document as deep as one rendered
// from a long chain of operations: none may recurse once per level on the ordinary stack.
TEST(LatexPrint, DeepTreesCompareHashAndShowTheirDebugForm) {
  const auto deep = [](const char* leaf) {
    LatexNode node = raw(leaf);
    // Two nodes per step: as many levels as the other deep tests.
    for (int i = 0; i < bq::ast::testing::kManyLevels / 2; ++i)
      node = LatexNode{LatexNode::Concat{{raw("+"), LatexNode{LatexNode::Group{std::move(node)}}}}};
    return node;
  };
  const LatexNode a = deep("x"), b = deep("x"), c = deep("y");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(hash_value(a), hash_value(b));
  const std::string debug = bq::support::debug_string(a);
  EXPECT_EQ(debug.substr(0, 28), R"(Concat([Raw("+"), Group(Conc)");
}

TEST(LatexPrint, EqualityLooksAtEveryField) {
  using K = LatexArg::Kind;
  const LatexNode base = command("sqrt", {arg(K::OptArg, {raw("3")}), arg(K::FixArg, {raw("x")})});
  EXPECT_TRUE(base == command("sqrt", {arg(K::OptArg, {raw("3")}), arg(K::FixArg, {raw("x")})}));
  const LatexNode different[] = {
      command("sqrt", {arg(K::FixArg, {raw("3")}), arg(K::FixArg, {raw("x")})}),
      command("sqrt", {arg(K::OptArg, {raw("3")}), arg(K::FixArg, {raw("y")})}),
      command("sqrt", {arg(K::OptArg, {raw("3")})}),
      command("root", {arg(K::OptArg, {raw("3")}), arg(K::FixArg, {raw("x")})}),
      LatexNode{LatexNode::Text{"x"}},
  };
  for (const LatexNode& other : different) EXPECT_FALSE(base == other);
  EXPECT_FALSE(LatexNode{LatexNode::Raw{"x"}} == LatexNode{LatexNode::Text{"x"}});
  EXPECT_TRUE(LatexNode{LatexNode::LineBreak{}} == LatexNode{LatexNode::LineBreak{}});
}

}  // namespace
