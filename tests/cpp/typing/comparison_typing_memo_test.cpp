// Rows of a loop typed from the row kept before them: whatever the memo gives must be, node for
// node, types, evidence and spans included, what the checker makes of the row, and a row the
// memo cannot serve must come back as nothing (typed afresh, errors and all). Each table row
// builds its comparisons at fixed spans (one cell per place in the row, as a Python call site
// gives) with each row's numbers, sizes up to and past the longest row the memo walks.
#include "typing/views/comparison_typing_memo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/latex_metadata.h"
#include "ast/latex_node.h"
#include "latex_trees.h"
#include "support/debug_writer.h"
#include "support/fast_roads.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using ast::BinaryNumericOp;
using ast::ComparisonOp;
using ast::ScalarKind;
using ast::Stage;
using Number = std::variant<std::int64_t, double, std::string>;

Type memo_vector_of(Type element) {
  return Type::Tensor{make_tensor_spec({DimSpec::of(u(static_natural()))}, u(std::move(element)))};
}

TypingEnv rows_env() {
  TypingEnv env;
  env.declare(name("v"), memo_vector_of(scalar(Stage::Dynamic, ScalarKind::Float)));
  env.declare(name("z"), memo_vector_of(scalar(Stage::Dynamic, ScalarKind::Integer)));
  env.declare(name("m"), Type::Tensor{make_tensor_spec(
                             {DimSpec::of(u(static_natural())), DimSpec::of(u(static_natural()))},
                             u(scalar(Stage::Dynamic, ScalarKind::Float)))});
  env.declare(name("y"), scalar(Stage::Dynamic, ScalarKind::Float));
  env.declare(name("t"), Type::Tuple{{u(scalar(Stage::Dynamic, ScalarKind::Float)),
                                      u(scalar(Stage::Dynamic, ScalarKind::Float))}});
  // Dicts keyed by any text, by a set of texts, and by a text and a natural.
  const Type float_value = scalar(Stage::Static, ScalarKind::Float);
  env.declare(name("d"), make_partial_dict_type(u(Type::String{}), u(float_value)));
  env.declare(name("s"),
              make_partial_dict_type(u(Type::LiteralString{ast::located(ast::Variants(
                                         std::vector{name("a"), name("b"), name("c")}))}),
                                     u(float_value)));
  env.declare(name("q"),
              make_partial_dict_type(u(Type::Tuple{{u(Type::String{}), u(static_natural())}}),
                                     u(float_value)));
  return env;
}

// The nodes of a row at fixed places: the k-th node built gets the k-th cell, row after row.
class Row {
 public:
  explicit Row(std::vector<ast::SrcSpan>& cells) : cells_(cells) {}

  LRef number(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n)) return lit(*i, cell());
    if (const auto* text = std::get_if<std::string>(&n)) return text_at(*text, cell());
    return flt(std::get<double>(n), cell());
  }
  LRef name_of(const std::string& n) { return var(n, cell()); }
  // A name shown as `latex`, its metadata a cell of the row's own (as a loop's rows rebuild it).
  LRef styled_name(const std::string& n, const std::string& latex) {
    ast::LaTeXMetadata styled = ast::LaTeXMetadata{}.with_custom_latex(
        ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{latex}}));
    return e(L::FVar{name(n), std::move(styled)}, cell());
  }
  // An integer shown as `latex`, its metadata a cell of the row's own.
  LRef styled_integer(std::int64_t n, const std::string& latex) {
    ast::LaTeXMetadata styled = ast::LaTeXMetadata{}.with_custom_latex(
        ast::LatexRef(ast::LatexNode{ast::LatexNode::Raw{latex}}));
    ast::LiteralValue<ast::LatexPhase> value =
        ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(n), {}};
    return e(L::Literal{ast::located(std::move(value)), std::move(styled)}, cell());
  }
  LRef element(const std::string& array, LRef item) {
    LRef body = name_of(array);
    ast::SrcSpan items = cell();
    return e(ast::build::subscript(std::move(body),
                                   ast::located(ast::SubscriptItems<ast::LatexPhase>{item}, items)),
             cell());
  }
  LRef element(const std::string& array, const Number& index) {
    LRef body = name_of(array);
    LRef item = number(index);
    ast::SrcSpan items = cell();
    return e(ast::build::subscript(std::move(body),
                                   ast::located(ast::SubscriptItems<ast::LatexPhase>{item}, items)),
             cell());
  }
  LRef element(const std::string& dict, const Number& first, const Number& second) {
    LRef body = name_of(dict);
    LRef a = number(first);
    LRef b = number(second);
    ast::SrcSpan items = cell();
    return e(ast::build::subscript(std::move(body),
                                   ast::located(ast::SubscriptItems<ast::LatexPhase>{a, b}, items)),
             cell());
  }
  LRef element(const std::string& array, LRef first, LRef second) {
    LRef body = name_of(array);
    ast::SrcSpan items = cell();
    return e(
        ast::build::subscript(
            std::move(body),
            ast::located(ast::SubscriptItems<ast::LatexPhase>{std::move(first), std::move(second)},
                         items)),
        cell());
  }
  LRef binary(BinaryNumericOp op, LRef a, LRef b) {
    ast::SrcSpan at = cell();
    return e(
        ast::build::overloaded_binary_numeric(ast::located(op, at), std::move(a), std::move(b)),
        cell());
  }
  LRef negated(LRef a) {
    ast::SrcSpan at = cell();
    return e(ast::build::overloaded_unary_numeric(ast::located(ast::UnaryNumericOp::Neg, at),
                                                  std::move(a)),
             cell());
  }
  LRef compared(ComparisonOp op, LRef a, LRef b) {
    return compare(op, std::move(a), std::move(b), cell());
  }

 private:
  ast::SrcSpan cell() {
    if (at_ == cells_.size()) cells_.push_back(line(at_ + 1));
    return cells_[at_++];
  }
  std::vector<ast::SrcSpan>& cells_;
  std::size_t at_ = 0;
};

using RowOf = std::function<LRef(Row&, const Number&)>;

struct MemoRowsCase {
  const char* name;
  std::vector<Number> values;  // one row each
  RowOf row;
  std::size_t served;  // rows the memo gives: the fast road must run where it can
};

// c * v[i] + v[i + 1] <= 1 with the row's number in each place.
LRef pair_row(Row& r, const Number& n) {
  return r.compared(
      ComparisonOp::Leq,
      r.binary(BinaryNumericOp::Add, r.binary(BinaryNumericOp::Mul, r.number(n), r.element("v", n)),
               r.element("v", n)),
      r.number(std::int64_t{1}));
}

// m[0, t] + m[1, t] + t * y <= t, one node of the row's number t at each place.
LRef number_at_places_row(Row& r, const Number& n) {
  const LRef t = r.number(n);
  return r.compared(
      ComparisonOp::Leq,
      r.binary(BinaryNumericOp::Add,
               r.binary(BinaryNumericOp::Add, r.element("m", r.number(std::int64_t{0}), t),
                        r.element("m", r.number(std::int64_t{1}), t)),
               r.binary(BinaryNumericOp::Mul, t, r.name_of("y"))),
      t);
}

// A sum of `terms` products n * v[k] over the row's number n: 6 nodes a term but the first's 5,
// and 2 more.
RowOf long_row(std::size_t terms) {
  return [terms](Row& r, const Number& n) {
    LRef sum = r.binary(BinaryNumericOp::Mul, r.number(n), r.element("v", std::int64_t{0}));
    for (std::size_t k = 1; k < terms; ++k)
      sum = r.binary(BinaryNumericOp::Add, sum,
                     r.binary(BinaryNumericOp::Mul, r.number(n),
                              r.element("v", static_cast<std::int64_t>(k))));
    return r.compared(ComparisonOp::Leq, sum, r.number(n));
  };
}

std::vector<MemoRowsCase> memo_rows_cases() {
  return {
      {"integers in every place",
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{7}, std::int64_t{3}},
       pair_row,
       3},
      {"floats and integers in turn",
       {2.5, std::int64_t{4}, 0.5, -0.0, 0.0, std::int64_t{5}},
       [](Row& r, const Number& n) {
         const Number index = std::holds_alternative<double>(n) ? Number{std::int64_t{3}} : n;
         return r.compared(
             ComparisonOp::Geq,
             r.binary(BinaryNumericOp::Sub,
                      r.negated(r.binary(BinaryNumericOp::Mul, r.number(n), r.element("v", index))),
                      r.element("z", index)),
             r.number(n));
       },
       // a float row and an integer row are two rows kept side by side; -0.0 after 0.5 and 0.0
       // after -0.0 are served
       4},
      // 0 and 1 type as binaries, 2 and above as naturals, negatives as integers: a row of
      // another class is typed afresh, and a negative index does not type
      {"integers crossing their classes",
       {std::int64_t{2}, std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{5},
        std::int64_t{6}},
       [](Row& r, const Number& n) {
         return r.compared(ComparisonOp::Leq,
                           r.binary(BinaryNumericOp::Mul, r.number(n), r.element("z", n)),
                           r.name_of("y"));
       },
       3},
      // two indices, each 0 or 1 (a binary) or above (a natural), of the row's number's tens and
      // units: each pair of classes is typed once and kept, four rows of one tree side by side,
      // and a later row is served by the kept row of its classes (1 and 0 are of one class)
      {"indices of two classes each in one shape",
       {std::int64_t{22}, std::int64_t{20}, std::int64_t{2}, std::int64_t{0}, std::int64_t{23},
        std::int64_t{21}, std::int64_t{3}, std::int64_t{1}, std::int64_t{10}},
       [](Row& r, const Number& n) {
         const std::int64_t tens = std::get<std::int64_t>(n) / 10;
         const std::int64_t units = std::get<std::int64_t>(n) % 10;
         return r.compared(
             ComparisonOp::Leq,
             r.binary(BinaryNumericOp::Mul, r.number(std::int64_t{3}), r.element("m", tens, units)),
             r.element("v", units));
       },
       5},
      // two rows in turn whose numbers lie alike (the second, a row's number past 100, compares
      // the other way and reads z): a row of one whose classes no kept row of its own has is
      // typed afresh, not served by the other's row of those classes
      {"two shapes whose numbers lie alike",
       {std::int64_t{22}, std::int64_t{120}, std::int64_t{20}, std::int64_t{123}, std::int64_t{21},
        std::int64_t{3}},
       [](Row& r, const Number& n) {
         const std::int64_t value = std::get<std::int64_t>(n);
         const bool second = value >= 100;
         const std::int64_t tens = value % 100 / 10;
         const std::int64_t units = value % 10;
         return r.compared(
             second ? ComparisonOp::Geq : ComparisonOp::Leq,
             r.binary(BinaryNumericOp::Mul, r.number(std::int64_t{3}), r.element("m", tens, units)),
             r.element(second ? "z" : "v", units));
       },
       1},
      // elements made for a row before are shared by the rows meeting them again
      {"elements met again",
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
        std::int64_t{2}},
       [](Row& r, const Number& n) {
         return r.compared(ComparisonOp::Leq, r.element("v", n),
                           r.binary(BinaryNumericOp::Mul, r.number(n), r.element("z", n)));
       },
       5},
      // an element of a matrix with one index the kept row's and the other the row's, and a
      // row at the kept row's indices, which are the kept elements themselves
      {"elements at the kept row's indices in part",
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{2}, std::int64_t{5}, std::int64_t{3}},
       [](Row& r, const Number& n) {
         return r.compared(ComparisonOp::Leq,
                           r.binary(BinaryNumericOp::Add, r.element("m", n, std::int64_t{2}),
                                    r.element("m", std::int64_t{2}, n)),
                           r.number(n));
       },
       4},
      // one number's node read at several places of a row (a period's index in each of its
      // products' elements, and its bound), across its classes
      {"one number read at several places",
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{0}, std::int64_t{1}, std::int64_t{5},
        std::int64_t{4}, std::int64_t{-1}, std::int64_t{-3}},
       number_at_places_row,
       4},
      // an element of a tuple is typed by its index's value: never taken from the row before
      {"a tuple's elements",
       {std::int64_t{0}, std::int64_t{1}, std::int64_t{0}},
       [](Row& r, const Number& n) {
         return r.compared(ComparisonOp::Leq, r.element("t", n), r.number(std::int64_t{1}));
       },
       0},
      // values a copy must carry bit for bit: integers past 2^53, which no double holds, a NaN
      // (unequal to the NaN of the kept row) and -0.0, an integer row and a float row in turn
      {"numbers only their bits tell apart",
       {std::int64_t{(std::int64_t{1} << 53) + 1}, std::numeric_limits<double>::quiet_NaN(),
        std::int64_t{(std::int64_t{1} << 53) + 3}, -0.0, -std::numeric_limits<double>::quiet_NaN(),
        std::int64_t{INT64_MAX}, 0.0},
       [](Row& r, const Number& n) {
         const Number index = std::holds_alternative<double>(n) ? Number{std::int64_t{4}} : n;
         return r.compared(ComparisonOp::Leq,
                           r.binary(BinaryNumericOp::Mul, r.number(n), r.element("v", index)),
                           r.number(n));
       },
       5},
      // a key of any text types alike whatever the text (the empty one, one met again); a key
      // of a set of texts is checked against it, a text outside it failing in its row
      {"texts keying a dict of any text",
       {std::string("a"), std::string(""), std::string("a"), std::string("\xc3\xa9"),
        std::string("zz")},
       [](Row& r, const Number& n) {
         return r.compared(
             ComparisonOp::Leq,
             r.binary(BinaryNumericOp::Mul, r.element("d", n), r.element("v", std::int64_t{2})),
             r.number(std::int64_t{1}));
       },
       4},
      {"texts keying a dict of a set of texts",
       {std::string("a"), std::string("b"), std::string("z"), std::string("c")},
       [](Row& r, const Number& n) {
         return r.compared(ComparisonOp::Leq, r.element("s", n), r.number(std::int64_t{1}));
       },
       0},
      {"a text and a natural in one key",
       {std::string("a"), std::string("bb"), std::string("a"), std::string("c")},
       [](Row& r, const Number& n) {
         return r.compared(ComparisonOp::Geq, r.element("q", n, std::int64_t{3}),
                           r.element("v", std::int64_t{3}));
       },
       3},
      // a name with LaTeX of its own, rebuilt by each row: equal LaTeX serves the row (walked
      // again guarded, as comparing it may recurse), other LaTeX is typed afresh and kept beside
      {"a name with LaTeX of its own",
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{5}, std::int64_t{4}, std::int64_t{6}},
       [](Row& r, const Number& n) {
         const bool beta = std::get<std::int64_t>(n) % 5 == 0;
         return r.compared(ComparisonOp::Leq,
                           r.binary(BinaryNumericOp::Mul, r.number(n),
                                    r.styled_name("y", beta ? "\\beta" : "\\alpha")),
                           r.element("v", n));
       },
       3},
      // the same with an index and a bound of LaTeX of their own
      {"numbers with LaTeX of their own",
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{5}, std::int64_t{4}, std::int64_t{6}},
       [](Row& r, const Number& n) {
         const std::int64_t i = std::get<std::int64_t>(n);
         const char* latex = i % 5 == 0 ? "\\beta" : "\\alpha";
         LRef index = r.styled_integer(i, latex);
         return r.compared(ComparisonOp::Leq, r.element("v", std::move(index)),
                           r.styled_integer(i + 1, latex));
       },
       3},
      // 253 nodes, and 259: past the 256 the memo walks
      {"a row as long as the memo walks", {1.5, 2.5, 3.5}, long_row(42), 2},
      {"a row longer than it walks", {1.5, 2.5}, long_row(43), 0},
  };
}

// The comparison the memo's sides stand for: the kept comparison with the row's sides.
std::string served_form(const ComparisonTypingMemo::Sides& sides) {
  const auto& kept = sides.comparison->inner.get_if<Expr::OverloadedComparison>()->comparison;
  return support::debug_string(
      *ast::located_node<Phase>(Expr::OverloadedComparison{ast::Comparison<Phase>{
                                    kept.operator_, sides.lhs, sides.rhs, kept.ext}},
                                sides.comparison->src_span));
}

std::string typed_form(const TypingResult<ExprRef>& typed) {
  if (failure_of(typed) != nullptr) return "error: " + message_of(typed);
  return support::debug_string(*std::get<ExprRef>(typed));
}

TEST(ComparisonTypingMemo, GivesWhatTypingTheRowGives) {
  for (const MemoRowsCase& c : memo_rows_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<ast::SrcSpan> cells;
    ComparisonTypingMemo memo;
    std::size_t served = 0;
    for (const Number& value : c.values) {
      Row builder(cells);
      const LRef row = c.row(builder, value);
      TypingEnv env = rows_env();
      const TypingResult<ExprRef> fresh = infer_type(env, row);
      if (std::optional<ComparisonTypingMemo::Sides> found = memo.find(row, 1)) {
        ++served;
        EXPECT_EQ(served_form(*found), typed_form(fresh));
        continue;
      }
      if (const auto* typed = std::get_if<ExprRef>(&fresh)) memo.keep(row, 1, *typed);
    }
    EXPECT_EQ(served, c.served);
  }
}

// `v[n] <= 1` for n = 0 .. 2999 four times over: an element comes back 3000 rows later, past
// the slots the memo starts with. Served rows stay what typing gives, and once the memo has
// made room the last round's rows share their elements with the round before.
TEST(ComparisonTypingMemo, SharesElementsComingBackFarApart) {
  constexpr std::int64_t kRound = 3000;
  std::vector<ast::SrcSpan> cells;
  ComparisonTypingMemo memo;
  std::vector<std::optional<ExprRef>> given(kRound);
  std::size_t shared = 0;
  for (std::int64_t k = 0; k < 4 * kRound; ++k) {
    Row builder(cells);
    const std::int64_t n = k % kRound;
    const LRef row = builder.compared(ComparisonOp::Leq, builder.element("v", n),
                                      builder.number(std::int64_t{1}));
    std::optional<ComparisonTypingMemo::Sides> found = memo.find(row, 1);
    if (!found) {
      TypingEnv env = rows_env();
      memo.keep(row, 1, std::get<ExprRef>(infer_type(env, row)));
      continue;
    }
    if (k % 97 == 0) {  // a sample of the served rows against the checker
      TypingEnv env = rows_env();
      EXPECT_EQ(served_form(*found), typed_form(infer_type(env, row)));
    }
    if (k >= 3 * kRound && given[n] && given[n]->same_cell(found->lhs)) ++shared;
    given[n] = found->lhs;
  }
  EXPECT_GT(shared, kRound / 2);
}

// `v[n] <= 1` for n = 2 .. 3001 (indices of one class), the first 500 rows let go of at once: the
// memo keeps no element (nor its index) that no row holds, once later rows have made their own, so
// that the cells of dropped rows, and what they were made in, are given back.
TEST(ComparisonTypingMemo, LetsGoOfElementsNoRowHolds) {
  std::vector<ast::SrcSpan> cells;
  ComparisonTypingMemo memo;
  std::vector<std::weak_ptr<const ast::Located<Expr>>> dropped;
  for (std::int64_t n = 2; n < 3002; ++n) {
    Row builder(cells);
    const LRef row = builder.compared(ComparisonOp::Leq, builder.element("v", n),
                                      builder.number(std::int64_t{1}));
    std::optional<ComparisonTypingMemo::Sides> found = memo.find(row, 1);
    if (!found) {
      TypingEnv env = rows_env();
      memo.keep(row, 1, std::get<ExprRef>(infer_type(env, row)));
      continue;
    }
    if (n < 502) {
      const auto* element = found->lhs->inner.get_if<Expr::Subscript>();
      ASSERT_NE(element, nullptr);
      dropped.push_back(found->lhs.shared());
      dropped.push_back(element->subscripts.inner[0].shared());
    }
  }
  ASSERT_EQ(dropped.size(), 2 * 499u);
  for (const auto& cell : dropped) EXPECT_TRUE(cell.expired());
}

// A row reading one number's node at several places makes its typed literal once: the
// elements of a period's products hold one node of the period, each row its own.
TEST(ComparisonTypingMemo, MakesANumberReadAtSeveralPlacesOnce) {
  std::vector<ast::SrcSpan> cells;
  ComparisonTypingMemo memo;
  auto row = [&](std::int64_t t) {
    Row builder(cells);
    return number_at_places_row(builder, Number{t});
  };
  TypingEnv env = rows_env();
  memo.keep(row(2), 1, std::get<ExprRef>(infer_type(env, row(2))));
  auto period_in = [](const ExprRef& element) {
    return element->inner.get_if<Expr::Subscript>()->subscripts.inner[1];
  };
  std::optional<ExprRef> before;
  for (const std::int64_t t : {3, 4}) {
    std::optional<ComparisonTypingMemo::Sides> found = memo.find(row(t), 1);
    ASSERT_TRUE(found.has_value());
    const auto& sum = found->lhs->inner.get_if<Expr::OverloadedBinaryNumeric>()->lhs;
    const auto& elements = *sum->inner.get_if<Expr::OverloadedBinaryNumeric>();
    const ExprRef period = period_in(elements.lhs);
    EXPECT_TRUE(period.same_cell(period_in(elements.rhs)));
    EXPECT_TRUE(period.same_cell(found->rhs));
    EXPECT_EQ(period->inner.get_if<Expr::Literal>()
                  ->literal.inner.get_if<ast::LiteralValue<Phase>::Integer>()
                  ->value.inner,
              t);
    if (before) {
      EXPECT_FALSE(period.same_cell(*before));
    }
    before = period;
  }
}

// Rows of nine kinds (nine call sites): the first every other row, the eight others in turn
// between. The memo keeps fewer kinds than that, and makes room by the kind used longest ago,
// never the one met every other row: once kept, it serves each of its rows.
TEST(ComparisonTypingMemo, KeepsTheKindsUsedLast) {
  std::vector<std::vector<ast::SrcSpan>> cells(9);
  ComparisonTypingMemo memo;
  std::size_t first_kind_served = 0;
  for (std::int64_t k = 0; k < 64; ++k) {
    const std::size_t kind = k % 2 == 0 ? 0 : 1 + static_cast<std::size_t>(k / 2) % 8;
    Row builder(cells[kind]);
    const LRef row = pair_row(builder, Number{k + 2});
    TypingEnv env = rows_env();
    const TypingResult<ExprRef> fresh = infer_type(env, row);
    if (std::optional<ComparisonTypingMemo::Sides> found = memo.find(row, 1)) {
      EXPECT_EQ(served_form(*found), typed_form(fresh));
      if (kind == 0) ++first_kind_served;
      continue;
    }
    memo.keep(row, 1, std::get<ExprRef>(fresh));
  }
  EXPECT_EQ(first_kind_served, 31u);
}

TEST(ComparisonTypingMemo, ForgetsRowsTypedBeforeADeclaration) {
  std::vector<ast::SrcSpan> cells;
  ComparisonTypingMemo memo;
  auto row = [&](std::int64_t i) {
    Row builder(cells);
    return pair_row(builder, Number{i});
  };
  TypingEnv env = rows_env();
  memo.keep(row(2), 1, std::get<ExprRef>(infer_type(env, row(2))));
  EXPECT_TRUE(memo.find(row(3), 1).has_value());
  EXPECT_FALSE(memo.find(row(3), 2).has_value());
  support::fast_road_state.general_only = true;
  EXPECT_FALSE(memo.find(row(3), 1).has_value());
  support::fast_road_state.general_only = false;
}

}  // namespace
}  // namespace bq::typing
