// Normalisation steps, step lists and the traversal; constant evaluation of bounds.
#include <gtest/gtest.h>

#include <limits>

#include "typed_trees.h"
#include "typing/const_int.h"
#include "typing/normalize.h"
#include "support/internal_error.h"

namespace bq::typing::testing {
namespace {

using Op = BinaryNumericOp;

TEST(EvalConstIntExpr, Table) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // An empty value means that the expression has no constant value that fits in 64 signed bits;
  // this covers variables and float literals as well as overflow.
  struct Row {
    ExprRef expr;
    std::optional<std::int64_t> value;
  };
  // Division truncates toward zero: -7 / 2 is -3 and the remainder is -1, since -3 * 2 - 1 = -7.
  // min / -1 would be one above max, so it has no value. (-2) ** 63 is exactly min and fits. The
  // exponents 4294967297 and 4294967296 would become 1 and 0 if cut to 32 bits, giving 2 and 1
  // instead of no value. The huge exponents on 1 and -1 still need an answer; max is odd, hence
  // -1.
  const Row rows[] = {
      {int_lit(2), 2},
      {bin(Op::Add, int_lit(1), int_lit(1)), 2},
      {bin(Op::Div, int_lit(4), int_lit(2)), 2},
      {bin(Op::Div, int_lit(-7), int_lit(2)), -3},
      {bin(Op::Rem, int_lit(-7), int_lit(2)), -1},
      {bin(Op::Div, int_lit(1), int_lit(0)), std::nullopt},
      {bin(Op::Rem, int_lit(1), int_lit(0)), std::nullopt},
      {bin(Op::Div, int_lit(min), int_lit(-1)), std::nullopt},
      {bin(Op::Add, int_lit(max), int_lit(1)), std::nullopt},
      {bin(Op::Sub, int_lit(min), int_lit(1)), std::nullopt},
      {bin(Op::Mul, int_lit(max), int_lit(2)), std::nullopt},
      {bin(Op::Pow, int_lit(2), int_lit(62)), std::int64_t{1} << 62},
      {bin(Op::Pow, int_lit(-2), int_lit(63)), min},
      {bin(Op::Pow, int_lit(2), int_lit(64)), std::nullopt},
      {bin(Op::Pow, int_lit(2), int_lit(4294967297)), std::nullopt},
      {bin(Op::Pow, int_lit(2), int_lit(4294967296)), std::nullopt},
      {bin(Op::Pow, int_lit(1), int_lit(std::int64_t{1} << 40)), 1},
      {bin(Op::Pow, int_lit(-1), int_lit(max)), -1},
      {bin(Op::Pow, int_lit(0), int_lit(0)), 1},
      {bin(Op::Pow, int_lit(2), int_lit(-1)), std::nullopt},
      {bin(Op::Min, int_lit(2), int_lit(5)), 2},
      {bin(Op::Max, int_lit(2), int_lit(5)), 5},
      {neg(int_lit(-2)), 2},
      {neg(int_lit(min)), std::nullopt},
      {nat_var("N"), std::nullopt},
      {float_lit(2.0), std::nullopt},
      {bin(Op::Add, nat_var("N"), int_lit(1)), std::nullopt},
  };
  for (const Row& row : rows) {
    // Rows have no label, so the printed expression identifies the one that failed.
    EXPECT_EQ(eval_const_int_expr(*row.expr), row.value) << ast::display_expr(row.expr->inner);
  }
}

TEST(EvalConstIntExpr, DeepChains) {
  // Builds ((0 + 1) + 1) and so on, so the value equals the number of levels and a skipped level
  // would show as a wrong sum.
  ExprRef sum = int_lit(0);
  for (int i = 0; i < kManyLevels; ++i) sum = bin(Op::Add, sum, int_lit(1));
  EXPECT_EQ(eval_const_int_expr(*sum), kManyLevels);
}

TEST(NormalizeType, RangesAndElementsOfSets) {
  const ExprRef n = nat_var("n", at(7));
  struct Row {
    const char* what;
    Type type;
    TypeTransformList steps;
    const char* expected;
  };
  // A range type prints as its bound, so "3" means the naturals below 3. The default steps
  // evaluate the bound, which is why 1 + 1 and 4 / 2 give binary, while 2 ** 64 and 1 / 0 have no
  // constant value and stay as written. The subscript steps turn a range into natural whatever its
  // bound, 2 included. They do not enter a tuple taken from a set, so its component stays 2,
  // whereas the default steps do rewrite tuple components.
  const Row rows[] = {
      {"bound 2", range_nat(int_lit(2)), default_steps(), "binary"},
      {"bound 1 + 1", range_nat(bin(Op::Add, int_lit(1), int_lit(1))), default_steps(), "binary"},
      {"bound 4 / 2", range_nat(bin(Op::Div, int_lit(4), int_lit(2))), default_steps(), "binary"},
      {"bound 3", range_nat(int_lit(3)), default_steps(), "3"},
      {"a placeholder", range_of("N"), default_steps(), "N"},
      {"2 ** 64", range_nat(bin(Op::Pow, int_lit(2), int_lit(64))), default_steps(), "2 ** 64"},
      {"2 ** 4294967297", range_nat(bin(Op::Pow, int_lit(2), int_lit(4294967297))), default_steps(),
       "2 ** 4294967297"},
      {"1 / 0", range_nat(bin(Op::Div, int_lit(1), int_lit(0))), default_steps(), "1 / 0"},
      {"float 2.0", range_nat(float_lit(2.0)), default_steps(), "2"},
      {"subscript list: bound 5", range_nat(int_lit(5)), subscript_steps(), "natural"},
      {"subscript list: bound 2", range_nat(int_lit(2)), subscript_steps(), "natural"},
      {"subscript list: element of the naturals below 2", element_of(naturals_below(int_lit(2))),
       subscript_steps(), "natural"},
      {"element of the naturals below n", element_of(naturals_below(n)), default_steps(), "n"},
      {"below 2", element_of(naturals_below(int_lit(2))), default_steps(), "binary"},
      {"not below an integer", element_of(naturals_below(fv("x", integer()))), default_steps(),
       "ElementOf[stream(x)]"},
      {"not below a dynamic natural", element_of(naturals_below(fv("x", dyn(ScalarKind::Natural)))),
       default_steps(), "ElementOf[stream(x)]"},
      {"join list keeps elements of ranges", element_of(naturals_below(int_lit(2))),
       join_meet_steps(), "ElementOf[stream(2)]"},
      {"labels", element_of(labels("L")), default_steps(), "CategoryLabel(\"L\")"},
      {"subscript list: element of Stream[RangeNat(2)]",
       element_of(fv("S", stream(range_nat(int_lit(2))))), subscript_steps(), "natural"},
      {"subscript list: set of elements of labels",
       element_of(fv("S", stream(element_of(labels("L"))))), subscript_steps(),
       "CategoryLabel(\"L\")"},
      {"subscript list: element of a stream of tuples",
       element_of(fv("S", stream(tuple_type({range_nat(int_lit(2)), natural()})))),
       subscript_steps(), "Tuple[2, natural]"},
      {"children first", arrow(range_nat(int_lit(2)), range_nat(int_lit(5))), default_steps(),
       "binary -> 5"},
      {"stream element", stream(element_of(labels("L"))), default_steps(),
       "Stream[CategoryLabel(\"L\")]"},
      {"tuple components", tuple_type({range_nat(int_lit(2)), natural(), range_nat(int_lit(2))}),
       default_steps(), "Tuple[binary, natural, binary]"},
      {"array elements are not entered",
       tensor({dim(range_nat(int_lit(2)))}, range_nat(int_lit(2))), default_steps(), "Array[2; 2]"},
      {"empty list", range_nat(int_lit(2)), {}, "2"},
  };
  for (const Row& row : rows) {
    // Compares printed types, so spans and sharing of nodes are not covered here; the next test
    // checks those.
    EXPECT_EQ(text(normalize_type(row.type, row.steps)), row.expected) << row.what;
  }
}

TEST(NormalizeType, KeepsSpansAndSharesUntouchedSubtrees) {
  // The two sides differ on purpose: bound 2 is rewritten to binary, while bound 5 has no step
  // that changes it.
  const TypeRef domain = t(range_nat(int_lit(2)), at(1));
  const TypeRef codomain = t(range_nat(int_lit(5)), at(2));
  const Type normal = normalize_type(make_arrow_type(domain, codomain), default_steps());
  const auto& arrow_type = *normal.get_if<Type::Arrow>();
  // The domain is a new type by now, yet it must keep the place where the old one was written.
  EXPECT_EQ(arrow_type.domain->src_span, at(1));
  EXPECT_EQ(arrow_type.codomain->src_span, at(2));
  // same_cell tests identity, so an equal copy would fail: an unchanged subtree must be reused and
  // not rebuilt.
  EXPECT_TRUE(arrow_type.codomain.same_cell(codomain));

  // The new bound is the operand with its own span; the new label has no span.
  const ExprRef n = nat_var("n", at(7));
  const Type range = normalize_type(element_of(naturals_below(n)), default_steps());
  EXPECT_EQ(range.get_if<Type::RangeNat>()->upper_bound->src_span, at(7));
  const Type label_type = normalize_type(element_of(labels("L")), default_steps());
  EXPECT_TRUE(label_type.get_if<Type::CategoryLabel>()->name.src_span.is_none());

  // No step applies anywhere in this tuple, so the root itself comes back and not only its
  // children.
  const TypeRef unchanged = t(tuple_type({natural(), stream(real())}));
  EXPECT_TRUE(normalize_located_type(unchanged, default_steps()).same_cell(unchanged));
}

TEST(NormalizeType, StepsAnswerWhetherTheyChangedTheType) {
  // A step looks at the root alone. The ElementOf lies below a stream, so both steps answer false;
  // reaching it is the job of the traversal in normalize_type.
  Type s = stream(element_of(fv("S", stream(natural()))));
  EXPECT_FALSE(element_of_set_to_element().transform(s));
  EXPECT_FALSE(range_nat_to_natural().transform(s));
  // transform changes its argument in place, which is why the type is a named variable and is read
  // again after the call.
  Type r = range_nat(int_lit(2));
  EXPECT_TRUE(range_nat_to_natural().transform(r));
  EXPECT_EQ(text(r), "natural");
  Type e = element_of(fv("S", stream(real())));
  EXPECT_TRUE(resolve_element_of_set(e));
  EXPECT_EQ(text(e), "float");
  // The set of an ElementOf is always typed as a stream; anything else is a broken invariant.
  Type broken = element_of(fv("S", natural()));
  // Answering false would mean that the step does not apply, so a set that is no stream has to
  // throw instead.
  EXPECT_THROW(resolve_element_of_set(broken), support::InternalError);
}

TEST(NormalizeType, DeepTypes) {
  // The only part that can be rewritten is at the very bottom, so the result is right only if the
  // traversal gets through all 2400 streams.
  Type deep = range_nat(int_lit(2));
  for (int i = 0; i < 2400; ++i) deep = stream(std::move(deep));
  Type normal = normalize_type_default(deep);
  // Walks down by pointer into normal, which therefore has to outlive the loop.
  const Type* inner = &normal;
  int depth = 0;
  while (const auto* s = inner->get_if<Type::Stream>()) {
    inner = &s->element->inner;
    ++depth;
  }
  // A rewrite that dropped or added a layer on the way back up would change this count.
  EXPECT_EQ(depth, 2400);
  EXPECT_EQ(text(*inner), "binary");
}

}  // namespace
}  // namespace bq::typing::testing
