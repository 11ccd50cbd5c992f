// Expressions as node lists and back: sharing of equal subtrees, the post-order numbering, the
// one construct that cannot be written, and the reader's answers to shared nodes, cycles,
// deep chains and trees too large to unfold.
#include <gtest/gtest.h>
#include <pthread.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>

#include "ast/deep_recursion.h"
#include "ast/latex_print.h"
#include "ast/printing/display.h"
#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "protobuf/decode_expression.h"
#include "protobuf/encode_expression.h"
#include "protobuf/message_codec.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "typing/type_terms.h"

namespace bq::protobuf {
namespace {

using ast::LatexExpr;
using typing::Expr;
using TypedPattern = ast::Pattern<ast::TypedPhase>;

ast::TypedExt annotation(ast::LaTeXMetadata latex = {}) {
  return ast::WithType{
      ast::Rc<typing::Type>(typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float)),
      std::move(latex)};
}

ast::TypedValueExt value_annotation() { return std::get<ast::WithType>(annotation()); }

typing::ExprRef typed(Expr node) { return ast::located_expr<ast::TypedPhase>(std::move(node)); }

typing::ExprRef variable(const char* name, ast::LaTeXMetadata latex = {}) {
  return typed(Expr::FVar{support::Symbol::intern(name), annotation(std::move(latex))});
}

typing::ExprRef add(typing::ExprRef a, typing::ExprRef b) {
  return typed(Expr::OverloadedBinaryNumeric{ast::located(ast::BinaryNumericOp::Add), std::move(a),
                                             std::move(b), annotation()});
}

typing::ExprRef float_literal(double value) {
  using V = ast::LiteralValue<ast::TypedPhase>;
  return typed(Expr::Literal{ast::located(V{V::Float{ast::located(value), value_annotation()}}),
                             annotation()});
}

typing::ExprRef integer_literal(std::int64_t value) {
  using V = ast::LiteralValue<ast::TypedPhase>;
  return typed(Expr::Literal{ast::located(V{V::Integer{ast::located(value), value_annotation()}}),
                             annotation()});
}

// The node list written for `expr`, read back into its records.
ExprMsg encoded(const typing::ExprRef& expr) {
  auto message = walk_expression_into_fresh_map(*expr);
  EXPECT_TRUE(message.has_value());
  return message ? with_node_records(std::move(*message)) : ExprMsg{};
}

TEST(ExpressionEncodingTest, EqualSubtreesShareOneNode) {
  const ExprMsg sum = encoded(add(variable("x"), variable("x")));
  ASSERT_EQ(sum.expr_nodes.size(), 2u);
  EXPECT_EQ(sum.root_id, 1u);
  EXPECT_EQ(sum.expr_nodes[1].ref(0), 0u);
  EXPECT_EQ(sum.expr_nodes[1].ref(1), 0u);
  // Only the LaTeX settings differ: two nodes.
  const auto styled = ast::LaTeXMetadata().with_subscript_styles({ast::SubscriptStyle::Parens});
  const ExprMsg distinct = encoded(add(variable("x"), variable("x", styled)));
  ASSERT_EQ(distinct.expr_nodes.size(), 3u);
  EXPECT_EQ(distinct.expr_nodes[1].latex->subscript_styles, std::vector<std::int32_t>{4});
  for (const ExprNodeMsg& node : distinct.expr_nodes) EXPECT_TRUE(node.latex.has_value());
}

TEST(ExpressionEncodingTest, LiteralBits) {
  EXPECT_EQ(encoded(float_literal(1.0)).expr_nodes[0].number_value, 4607182418800017408u);
  EXPECT_EQ(encoded(float_literal(1.0)).expr_nodes[0].number_type, 2);
  EXPECT_EQ(encoded(integer_literal(-1)).expr_nodes[0].number_value, 18446744073709551615u);
  EXPECT_EQ(encoded(integer_literal(-1)).expr_nodes[0].number_type, 1);
}

typing::ExprRef lambda_over(typing::ExprRef body) {
  auto pattern = ast::PatternRef<ast::TypedPhase>(
      ast::located(TypedPattern(TypedPattern::BVar{0, std::nullopt, annotation()})));
  return typed(Expr::Lam{std::move(pattern), std::nullopt, std::move(body), annotation()});
}

TEST(ExpressionEncodingTest, ALambdaWritesItsBodyThenItsPatternThenItself) {
  const auto body = typed(Expr::Subscript{variable("a"),
                                          ast::located(ast::SubscriptItems<ast::TypedPhase>{typed(
                                              Expr::BVar{ast::BoundVar{0, 0}, annotation()})}),
                                          annotation()});
  const ExprMsg lambda = encoded(lambda_over(body));
  // a, the body's bound variable, the subscript, the pattern's bound variable (no binder
  // index, so a node of its own), the lambda.
  ASSERT_EQ(lambda.expr_nodes.size(), 5u);
  EXPECT_EQ(lambda.expr_nodes[2].kind, NodeKind::Subscript);
  const ExprNodeMsg& root = lambda.expr_nodes[lambda.root_id];
  EXPECT_EQ(root.kind, NodeKind::Lambda);
  EXPECT_EQ(lambda.root_id, lambda.expr_nodes.size() - 1);
  EXPECT_EQ(root.ref(0), 2u);
  const ExprNodeMsg& pattern_node = lambda.expr_nodes.at(*root.ref(1));
  EXPECT_EQ(pattern_node.kind, NodeKind::BVar);
  EXPECT_FALSE(pattern_node.ref(0).has_value());
  EXPECT_EQ(pattern_node.ref(1), 0u);
}

TEST(ExpressionEncodingTest, SignatureNodesCannotBeWrittenAnywhere) {
  const auto sig = typed(Expr::Sig{variable("x"),
                                   ast::TypeRef<ast::TypedPhase>(ast::located(
                                       typing::scalar(ast::Stage::Static, ast::ScalarKind::Float))),
                                   annotation()});
  for (const auto& expr : {sig, lambda_over(add(variable("y"), sig))}) {
    const auto message = walk_expression_into_fresh_map(*expr);
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(diagnostics::encode_error_message(message.error()),
              "Internal error: cannot serialize `Expression::Sig` to protobuf.\n\nThis construct "
              "is not supported by Brevanquist's protobuf serialization.");
    EXPECT_TRUE(diagnostics::encode_error_is_internal(message.error()));
  }
}

// Walks on one thread share their room: whatever the walk before left, a walk lists its
// expression as a walk alone does, after one refused midway (its first nodes listed) and after
// one that grew its lists long.
TEST(ExpressionEncodingTest, AWalkListsItsExpressionWhateverTheWalkBeforeLeft) {
  const auto row = [] { return add(variable("y"), integer_literal(2)); };
  const ExprMsg alone = encoded(row());
  ASSERT_EQ(alone.expr_nodes.size(), 3u);
  const auto sig = typed(Expr::Sig{variable("x"),
                                   ast::TypeRef<ast::TypedPhase>(ast::located(
                                       typing::scalar(ast::Stage::Static, ast::ScalarKind::Float))),
                                   annotation()});
  ASSERT_FALSE(walk_expression_into_fresh_map(*lambda_over(add(variable("z"), sig))).has_value());
  EXPECT_EQ(encoded(row()), alone);
  typing::ExprRef chain = variable("x");
  for (int i = 0; i < 5000; ++i) chain = add(chain, integer_literal(i));
  EXPECT_EQ(encoded(chain).expr_nodes.size(), 10001u);
  EXPECT_EQ(encoded(row()), alone);
}

TEST(ExpressionEncodingTest, SharedCellsAndLongChainsCostOneVisitEach) {
  typing::ExprRef doubled = variable("x");
  for (int i = 0; i < 64; ++i) doubled = add(doubled, doubled);  // 2^64 leaves
  EXPECT_EQ(encoded(doubled).expr_nodes.size(), 65u);
  typing::ExprRef chain = variable("x");
  for (int i = 0; i < 200000; ++i) chain = add(chain, integer_literal(i));
  const ExprMsg long_chain = encoded(chain);
  EXPECT_EQ(long_chain.expr_nodes.size(), 400001u);
  const auto decoded = decode_expr(long_chain, {});
  ASSERT_TRUE(decoded.has_value());
  // A chain of terms reads back compact; its root stands for the last addition.
  const auto* sum = (*decoded)->inner.get_if<LatexExpr::TermSum>();
  ASSERT_NE(sum, nullptr);
  const LatexExpr top = ast::expanded_term_sum_root<ast::LatexPhase>(*sum);
  const auto* root = top.get_if<LatexExpr::OverloadedBinaryNumeric>();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ast::display_expr(root->rhs->inner), "199999");
}

// A chain of many thousands of nodes (as a loop in Python builds) stops on Ctrl-C while it is
// walked, and is written whole once nothing is flagged.
TEST(ExpressionEncodingTest, TheWalkOfALongChainStopsOnAnInterrupt) {
  typing::ExprRef chain = variable("x");
  for (int i = 0; i < 20000; ++i) chain = add(chain, integer_literal(i));
  support::set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  support::request_interrupt();
  EXPECT_THROW((void)walk_expression_into_fresh_map(*chain), support::Interrupted);
  EXPECT_FALSE(support::interrupt_requested());
  support::clear_interrupt_request();  // whatever went wrong, not left for the next test
  EXPECT_EQ(encoded(chain).expr_nodes.size(), 40001u);
}

// Custom LaTeX and a set style's element, whatever the form of their document node, are
// stored as the printer's text and read back from the bytes as nodes that print the same.
TEST(ExpressionLatexTest, EveryDocumentNodeFormReadsBackAsItsText) {
  using ast::LatexNode;
  using ast::LatexRef;
  using K = ast::LatexArg::Kind;
  const auto raw = [](const char* text) { return LatexRef(LatexNode{LatexNode::Raw{text}}); };
  const struct {
    LatexNode node;
    const char* text;
  } cases[] = {
      {LatexNode::Raw{"\\alpha_{1}"}, "\\alpha_{1}"},
      {LatexNode::Text{"a_b 50% ä"}, "a\\_{}b 50\\% ä"},
      {LatexNode::Command{"hat", {}}, "\\hat "},
      {LatexNode::Command{
           "sqrt",
           {{K::OptArg, {raw("3")}}, {K::FixArg, {raw("x")}}, {K::MOptArg, {raw("a"), raw("b")}}}},
       "\\sqrt[3]{x}[a][b]"},
      {LatexNode::Environment{"array", {{K::FixArg, {raw("cc")}}}, raw("y")},
       "\\begin{array}{cc}\ny\\end{array}\n"},
      {LatexNode::Group{raw("x")}, "{x}"},
      {LatexNode::Math{raw("x")}, "$x$"},
      {LatexNode::DisplayMath{raw("x")}, "$$x$$"},
      {LatexNode::Superscript{raw("x"), raw("2")}, "{x}^{2}"},
      {LatexNode::Subscript{raw("x"), LatexRef(LatexNode{LatexNode::Text{"i_j"}})},
       "{x}_{i\\_{}j}"},
      {LatexNode::Concat{{raw("a"), LatexRef(LatexNode{LatexNode::LineBreak{}}), raw("b")}},
       "a\\\\b"},
      {LatexNode::Concat{}, ""},
      {LatexNode::LineBreak{}, "\\\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const LatexRef document(c.node);
    const auto settings = ast::LaTeXMetadata().with_custom_latex(document).with_set_style(
        ast::SetStyle{document, ast::SetKind::Natural});
    Message message;
    message.version = 2;
    message.problem.emplace().objective = encoded(variable("x", settings));
    std::string bytes;
    ASSERT_FALSE(append_message(message, bytes));
    Message read_back;
    ASSERT_FALSE(decode_message({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                read_back));
    const auto decoded = decode_expr(*read_back.problem->objective, {});
    ASSERT_TRUE(decoded.has_value());
    const ast::LaTeXMetadata& latex = std::get<LatexExpr::FVar>((*decoded)->inner.node).ext;
    ASSERT_TRUE(latex.custom_latex() && latex.set_style() && latex.set_style()->element);
    EXPECT_EQ(ast::latex_node_text(**latex.custom_latex()), c.text);
    EXPECT_EQ(ast::latex_node_text(**latex.set_style()->element), c.text);
    EXPECT_EQ(latex.set_style()->kind, ast::SetKind::Natural);
    // Written again, the settings read back give the message first written.
    EXPECT_EQ(latex_metadata_to_message(latex), latex_metadata_to_message(settings));
  }
}

// Node lists written by hand.
ExprNodeMsg node(NodeKind kind) {
  ExprNodeMsg n;
  n.latex.set_empty();
  n.kind = kind;
  return n;
}
ExprNodeMsg fvar(const char* name) {
  ExprNodeMsg n = node(NodeKind::FVar);
  n.set_text(name);
  return n;
}
ExprNodeMsg binary(std::uint64_t left, std::uint64_t right) {
  ExprNodeMsg n = node(NodeKind::BinaryNumeric);
  n.op = 1;
  n.set_ref(0, left);
  n.set_ref(1, right);
  return n;
}
ExprMsg list(std::vector<ExprNodeMsg> nodes, std::uint64_t root) {
  ExprMsg expr;
  expr.root_id = root;
  expr.expr_nodes = std::move(nodes);
  return expr;
}

std::string failure(const ExprMsg& expr, const DecodeLimits& limits = {}) {
  const auto decoded = decode_expr(expr, limits);
  if (decoded) return "decoded";
  return diagnostics::decode_error_message(decoded.error());
}

TEST(ExpressionDecodingTest, ASharedNodeIsDecodedOnceAndShared) {
  std::vector<ExprNodeMsg> nodes{fvar("x")};
  for (std::uint64_t i = 1; i <= 64; ++i) nodes.push_back(binary(i - 1, i - 1));
  const auto decoded = decode_expr(list(nodes, 64), {});
  ASSERT_TRUE(decoded.has_value());  // 2^65 - 1 nodes written out, 65 cells
  const auto& top = std::get<LatexExpr::OverloadedBinaryNumeric>((*decoded)->inner.node);
  EXPECT_TRUE(top.lhs.same_cell(top.rhs));
}

// The bound counts the cells the reader makes: a shared node once, unreachable ones not at all.
TEST(ExpressionDecodingTest, TheBoundCountsTheCellsMade) {
  DecodeLimits small;
  small.max_nodes = 40;
  std::vector<ExprNodeMsg> nodes{fvar("x")};
  for (std::uint64_t i = 1; i <= 64; ++i) nodes.push_back(binary(i - 1, i - 1));
  for (int k = 0; k < 200; ++k) nodes.push_back(fvar("padding"));
  EXPECT_EQ(failure(list(nodes, 39), small), "decoded");  // 40 cells, 2^40 - 1 written out
  EXPECT_EQ(failure(list(nodes, 40), small),
            "An expression of the serialized model holds more than 40 distinct nodes.\n\nThe "
            "serialized model is corrupted, or holds an expression larger than this Brevanquist "
            "reads.");
}

// A chain's terms read straight into its records finish and count their nodes as the node walk
// does: the same bound, a node shared with a later parent given its cell there.
TEST(ExpressionDecodingTest, TermsReadIntoAChainCountTheirNodes) {
  const auto integer = [](std::uint64_t value) {
    ExprNodeMsg n = node(NodeKind::Literal);
    n.literal = LiteralCase::Number;
    n.number_type = 1;
    n.number_value = value;
    return n;
  };
  std::vector<ExprNodeMsg> nodes{fvar("x"), integer(2)};
  std::vector<std::uint64_t> terms;
  std::uint64_t chain = 0;
  for (std::uint64_t i = 0; i < 20; ++i) {
    nodes.push_back(integer(i + 10));
    ExprNodeMsg element = node(NodeKind::Subscript);
    element.set_ref(0, 0);
    const std::uint64_t position = nodes.size() - 1;
    element.set_list(0, std::span<const std::uint64_t>(&position, 1));
    nodes.push_back(std::move(element));
    ExprNodeMsg product = binary(1, nodes.size() - 1);
    product.op = 3;  // times
    nodes.push_back(std::move(product));
    terms.push_back(nodes.size() - 1);
    if (i == 0) continue;
    nodes.push_back(binary(i == 1 ? terms[0] : chain, terms.back()));
    chain = nodes.size() - 1;
  }
  ExprNodeMsg top = binary(chain, terms[7]);  // a term of the chain taken again
  top.op = 3;
  nodes.push_back(std::move(top));
  const std::uint64_t root = nodes.size() - 1;
  const std::uint64_t cells = nodes.size();  // every node is reached once
  const auto decoded = decode_expr(list(nodes, root), {});
  ASSERT_TRUE(decoded.has_value());
  const auto& product = std::get<LatexExpr::OverloadedBinaryNumeric>((*decoded)->inner.node);
  if (ast::compact_sums_enabled()) {
    EXPECT_EQ(std::get<LatexExpr::TermSum>(product.lhs->inner.node).sum->count, 19u);
  }
  EXPECT_EQ(ast::display_expr(product.rhs->inner), "2 * x[17]");
  for (std::uint64_t bound = cells - 12; bound <= cells; ++bound) {
    DecodeLimits limits;
    limits.max_nodes = bound;
    EXPECT_EQ(failure(list(nodes, root), limits) == "decoded", bound == cells) << bound;
  }
}

// The open levels keep a child's id in 32 bits; one that does not fit is read again from its
// parent, so the failure names the id as written, in a single reference and in a list.
TEST(ExpressionDecodingTest, AReferencePastThirtyTwoBitsFailsWithItsId) {
  const std::uint64_t far = (std::uint64_t{1} << 40) + 7;
  EXPECT_EQ(failure(list({fvar("x"), binary(0, far)}, 1)).substr(0, 62),
            "Invalid internal expression reference (node id `1099511627783`");
  ExprNodeMsg element = node(NodeKind::Subscript);
  element.set_ref(0, 0);
  const std::uint64_t positions[] = {0, UINT32_MAX};
  element.set_list(0, std::span<const std::uint64_t>(positions, 2));
  EXPECT_EQ(failure(list({fvar("x"), std::move(element)}, 1)).substr(0, 59),
            "Invalid internal expression reference (node id `4294967295`");
}

TEST(ExpressionDecodingTest, CyclesFailWithTheIdThatClosesThem) {
  EXPECT_EQ(failure(list({binary(1, 1), binary(0, 0)}, 0)),
            "Invalid internal expression reference (node id `0`).\n\nThe serialized model is "
            "corrupted or was produced by an incompatible Brevanquist version.");
  EXPECT_EQ(failure(list({fvar("x"), binary(0, 1)}, 1)).substr(0, 49),
            "Invalid internal expression reference (node id `1");
}

// Typing and evaluation make one slot per position of a pattern, so a position must name one of
// the pattern's own variables: a lone variable at 10^7 would be ten million slots.
TEST(ExpressionDecodingTest, PatternPositionsStayBelowTheCountOfItsVariables) {
  const auto bvar = [](std::uint64_t offset) {
    ExprNodeMsg n = node(NodeKind::BVar);
    n.set_ref(0, 0);
    n.set_ref(1, offset);
    return n;
  };
  const auto lambda_over = [&](std::vector<ExprNodeMsg> pattern_nodes) {
    std::vector<ExprNodeMsg> nodes{bvar(0)};  // the body: the first variable
    for (ExprNodeMsg& n : pattern_nodes) nodes.push_back(std::move(n));
    ExprNodeMsg lam = node(NodeKind::Lambda);
    lam.set_ref(0, 0);
    lam.set_ref(1, nodes.size() - 1);
    nodes.push_back(std::move(lam));
    const std::uint64_t root = nodes.size() - 1;
    return list(std::move(nodes), root);
  };
  const auto tuple_of = [](const std::vector<std::uint64_t>& ids) {
    ExprNodeMsg n = node(NodeKind::Tuple);
    n.set_list(0, ids);
    return n;
  };
  const std::string invalid =
      "Invalid protobuf message; the bytes are corrupted or were not produced by Brevanquist";
  EXPECT_EQ(failure(lambda_over({bvar(0)})), "decoded");
  EXPECT_EQ(failure(lambda_over({bvar(1)})), invalid);
  EXPECT_EQ(failure(lambda_over({bvar(10'000'000)})), invalid);
  EXPECT_EQ(failure(lambda_over({bvar(0), bvar(1), tuple_of({1, 2})})), "decoded");
  EXPECT_EQ(failure(lambda_over({bvar(0), bvar(2), tuple_of({1, 2})})), invalid);
  // A position used twice (`for i, i in ...`) still names one of the two variables.
  EXPECT_EQ(failure(lambda_over({bvar(0), tuple_of({1, 1})})), "decoded");
}

TEST(ExpressionDecodingTest, DepthIsBoundedByWhatTheTraversalsTake) {
  const auto chain = [](std::uint32_t levels) {
    std::vector<ExprNodeMsg> nodes{fvar("x")};
    for (std::uint64_t i = 1; i < levels; ++i) {
      ExprNodeMsg neg = node(NodeKind::UnaryNumeric);
      neg.op = 1;
      neg.set_ref(0, i - 1);
      nodes.push_back(neg);
    }
    return list(std::move(nodes), levels - 1);
  };
  EXPECT_EQ(failure(chain(ast::kDeepLevels)), "decoded");
  // Refused as what it is, at the first node past the limit.
  EXPECT_EQ(failure(chain(ast::kDeepLevels + 1)),
            "An expression of the serialized model nests more than 1500000 levels deep (node id "
            "`1500000`), deeper than this Brevanquist reads.\n\nThe serialized model is "
            "corrupted or was produced by an incompatible Brevanquist version.");
}

// Runs `job` on a new thread whose stack has `bytes` bytes.
void run_with_stack_of(std::size_t bytes, const std::function<void()>& job) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&job)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A sum written in a loop whose steps follow `turns` over and over: `l` adds a term on the right
// (`e = e + t`), `r` on the left (`e = t + e`), `n` negates the sum. Each run of steps on one side
// is a chain whose base is the chain of the run before.
ExprMsg sum_in_turns(std::string_view turns, std::size_t levels) {
  std::vector<ExprNodeMsg> nodes{fvar("x")};
  const auto term = [&](std::uint64_t i) {
    ExprNodeMsg position = node(NodeKind::Literal);
    position.literal = LiteralCase::Number;
    position.number_type = 1;
    position.number_value = i % 97;
    nodes.push_back(std::move(position));
    ExprNodeMsg element = node(NodeKind::Subscript);
    element.set_ref(0, 0);
    const std::uint64_t at = nodes.size() - 1;
    element.set_list(0, std::span<const std::uint64_t>(&at, 1));
    nodes.push_back(std::move(element));
    return nodes.size() - 1;
  };
  std::uint64_t sum = term(0);
  for (std::size_t level = 0; level < levels; ++level) {
    const char turn = turns[level % turns.size()];
    if (turn == 'n') {
      ExprNodeMsg neg = node(NodeKind::UnaryNumeric);
      neg.op = 1;
      neg.set_ref(0, sum);
      nodes.push_back(std::move(neg));
    } else {
      const std::uint64_t t = term(level + 1);
      nodes.push_back(turn == 'l' ? binary(sum, t) : binary(t, sum));
    }
    sum = nodes.size() - 1;
  }
  return list(std::move(nodes), sum);
}

// Chains that turn from side to side open one another's bases: the reader walks them in its own
// loop, on a thread whose stack holds a few dozen frames, and reads what the general walk reads.
TEST(ExpressionDecodingTest, ChainsTurningFromSideToSideReadOnASmallStack) {
  for (const std::string_view turns : {"llrr", "lllrrn", "lnrr"}) {
    const ExprMsg expr = sum_in_turns(turns, 40000);
    auto& chains_read =
        support::fast_road_state.taken[static_cast<std::size_t>(support::FastRoad::kChainsRead)];
    chains_read.store(0);
    std::optional<Decoded<ast::ExprRef<ast::LatexPhase>>> read;
    run_with_stack_of(std::size_t{256} << 10, [&] { read.emplace(decode_expr(expr, {})); });
    ASSERT_TRUE(read.has_value() && read->has_value()) << turns;
    if (ast::compact_sums_enabled()) {
      EXPECT_GT(chains_read.load(), 0u) << turns;  // read as spines
    }
    support::fast_road_state.general_only.store(true);
    const auto general = decode_expr(expr, {});
    support::fast_road_state.general_only.store(false);
    ASSERT_TRUE(general.has_value()) << turns;
    EXPECT_EQ(ast::display_expr((**read)->inner), ast::display_expr((*general)->inner)) << turns;
  }
}

// Short lists are walked in stacks and tables the thread keeps from one walk to the next: a walk
// that fails with frames open, values waiting and a node list longer than the next one's leaves
// nothing that the next walk reads.
TEST(ExpressionDecodingTest, AWalkStoppedPartwayLeavesNothingToTheNext) {
  // (x + y) + x, and a longer list failing three frames down, its left operands decoded.
  const ExprMsg good = list({fvar("x"), fvar("y"), binary(0, 1), binary(2, 0)}, 3);
  std::vector<ExprNodeMsg> nodes{fvar("x"), fvar("y")};
  nodes.push_back(binary(0, 99));
  nodes.push_back(binary(1, 2));
  nodes.push_back(binary(0, 3));
  for (int k = 0; k < 40; ++k) nodes.push_back(fvar("padding"));
  const ExprMsg bad = list(nodes, 4);
  const auto first = decode_expr(good, {});
  ASSERT_TRUE(first.has_value());
  const std::string text = ast::display_expr((*first)->inner);
  const std::string refused = failure(bad);
  EXPECT_EQ(refused.substr(0, 50), "Invalid internal expression reference (node id `99");
  for (int round = 0; round < 3; ++round) {
    const auto again = decode_expr(good, {});
    ASSERT_TRUE(again.has_value()) << round;
    EXPECT_EQ(ast::display_expr((*again)->inner), text) << round;
    EXPECT_EQ(failure(bad), refused) << round;
  }
}

// `e = c_k * (2 * x[k] + e)` with a factor at every level met nowhere else: the factors are
// taken after the sum below them, and the walk reads and refuses what the general walk does,
// under every bound on the cells made around the list's size, with a factor that is NaN, or a
// reference that breaks at the bottom or in a term, the top one's read last.
TEST(ExpressionDecodingTest, FreshFactorsTakenAfterTheSumBelowFailAsTheGeneralWalk) {
  const auto number = [](std::uint32_t type, std::uint64_t bits) {
    ExprNodeMsg n = node(NodeKind::Literal);
    n.literal = LiteralCase::Number;
    n.number_type = type;
    n.number_value = bits;
    return n;
  };
  // `broken_at`: the level whose element's position refers to no node (`levels`: none; past
  // it, the bottom's sum).
  const auto scaled = [&](std::size_t levels, std::size_t nan_at, std::size_t broken_at) {
    std::vector<ExprNodeMsg> nodes{fvar("x"), number(1, 2)};
    std::uint64_t sum = broken_at > levels ? 99999 : 1;
    for (std::size_t level = 0; level < levels; ++level) {
      nodes.push_back(number(1, level));
      ExprNodeMsg element = node(NodeKind::Subscript);
      element.set_ref(0, 0);
      const std::uint64_t at = level == broken_at ? 99999 : nodes.size() - 1;
      element.set_list(0, std::span<const std::uint64_t>(&at, 1));
      nodes.push_back(std::move(element));
      ExprNodeMsg term = binary(1, nodes.size() - 1);
      term.op = 3;
      nodes.push_back(std::move(term));
      nodes.push_back(binary(nodes.size() - 1, sum));
      const double factor = level == nan_at ? std::nan("") : 1 + static_cast<double>(level) * 1e-9;
      nodes.push_back(number(2, std::bit_cast<std::uint64_t>(factor)));
      ExprNodeMsg product = binary(nodes.size() - 1, nodes.size() - 2);
      product.op = 3;
      nodes.push_back(std::move(product));
      sum = nodes.size() - 1;
    }
    return list(std::move(nodes), sum);
  };
  const auto general = [](const ExprMsg& expr, const DecodeLimits& limits) {
    support::fast_road_state.general_only.store(true);
    std::string text = failure(expr, limits);
    if (const auto read = decode_expr(expr, limits)) text += ast::display_expr((*read)->inner);
    support::fast_road_state.general_only.store(false);
    return text;
  };
  const auto fast = [](const ExprMsg& expr, const DecodeLimits& limits) {
    std::string text = failure(expr, limits);
    if (const auto read = decode_expr(expr, limits)) text += ast::display_expr((*read)->inner);
    return text;
  };
  constexpr std::size_t kLevels = 30;
  for (const auto& [nan_at, broken_at] : {std::pair<std::size_t, std::size_t>{kLevels, kLevels},
                                          {kLevels, kLevels + 1},
                                          {kLevels, kLevels - 1},
                                          {kLevels - 1, kLevels},
                                          {3, kLevels + 1}}) {
    const ExprMsg expr = scaled(kLevels, nan_at, broken_at);
    const std::size_t cells = expr.expr_nodes.size();
    for (std::size_t bound = cells - 8; bound <= cells + 1; ++bound) {
      DecodeLimits limits;
      limits.max_nodes = bound;
      EXPECT_EQ(fast(expr, limits), general(expr, limits))
          << nan_at << ' ' << broken_at << ' ' << bound;
    }
  }
}

TEST(ExpressionDecodingTest, UnreachableNodesAreNeverLookedAt) {
  ExprNodeMsg broken;  // no latex, no kind
  EXPECT_EQ(failure(list({fvar("x"), broken, node(NodeKind::None)}, 0)), "decoded");
}

}  // namespace
}  // namespace bq::protobuf
