// The subtype order: comparison, join and meet on hand-built types, results printed.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "typed_trees.h"
#include "typing/subtyping.h"

namespace bq::typing::testing {
namespace {

// A row of the join and meet tables. Only the printed form of the result is compared, so spans and
// recorded types, which do not show there, are checked separately on single results. Where `what`
// is empty, the tables print the operands to identify the row.
struct Case {
  const char* what;
  Type a;
  Type b;
  const char* expected;  // printed result, "none" without one
};

TEST(CompareTypes, AnswersTheCheckersSignedBytes) {
  // `expected` places `a` relative to `b`: Less means that `a` lies strictly below `b`, and
  // Unordered that neither lies below the other.
  struct Row {
    Type a;
    Type b;
    TypeOrder expected;
  };
  // Range bounds are exclusive, so the range below 2 holds just 0 and 1 and equals binary. The
  // arrow row is Less because both sides agree: the domain float lies above natural, which counts
  // as smaller for a function, and the result binary lies below natural. In the ten-literal rows
  // that expect Unordered, one literal is swapped for a new one (a for z, j for k), so the sizes
  // still match but neither set includes the other.
  const Row rows[] = {
      {binary(), natural(), TypeOrder::Less},
      {natural(), binary(), TypeOrder::Greater},
      {natural(), dyn(ScalarKind::Natural), TypeOrder::Less},
      {boolean(), natural(), TypeOrder::Unordered},
      {never(), natural(), TypeOrder::Less},
      {natural(), natural(), TypeOrder::Equal},
      {range_of("N"), natural(), TypeOrder::Less},
      {range_nat(int_lit(2)), binary(), TypeOrder::Equal},
      {string(), literal({"a"}), TypeOrder::Greater},
      // Sets of literals by inclusion, whatever their order.
      {literal({"b"}), literal({"a", "b", "c"}), TypeOrder::Less},
      {literal({"a", "b", "c"}), literal({"c"}), TypeOrder::Greater},
      {literal({"a", "b"}), literal({"b", "a"}), TypeOrder::Equal},
      {literal({"a", "b"}), literal({"b", "c"}), TypeOrder::Unordered},
      {literal({"a"}), literal({"b"}), TypeOrder::Unordered},
      {literal({}), literal({"a"}), TypeOrder::Less},
      // Past the sets searched in order: listed in the same, the reverse or another order.
      {literal({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
       literal({"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"}), TypeOrder::Equal},
      {literal({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
       literal({"j", "i", "h", "g", "f", "e", "d", "c", "b", "z"}), TypeOrder::Unordered},
      {literal({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
       literal({"b", "a", "c", "d", "e", "f", "g", "h", "i", "j"}), TypeOrder::Equal},
      {literal({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
       literal({"a", "b", "c", "d", "e", "f", "g", "h", "i", "k"}), TypeOrder::Unordered},
      {label("L"), string(), TypeOrder::Unordered},
      {stream(binary()), stream(real()), TypeOrder::Less},
      // Functions are contravariant in their domain.
      {arrow(real(), binary()), arrow(natural(), natural()), TypeOrder::Less},
      {partial_dict(natural(), real()), total_dict(natural(), real()), TypeOrder::Greater},
      {tuple_type({binary(), natural()}), tuple_type({natural(), natural()}), TypeOrder::Less},
      {tuple_type({binary()}), tuple_type({natural(), natural()}), TypeOrder::Unordered},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(compare_types(row.a, row.b), row.expected) << text(row.a) << " vs " << text(row.b);
    // is_subtype has to agree with the order just checked, so a change to one of the two functions
    // alone shows up here.
    EXPECT_EQ(is_subtype(row.a, row.b), accepts(row.expected));
  }
  // The numeric values are part of what is tested: renumbering or reordering the enumerators fails
  // here even when the comparisons themselves still agree.
  EXPECT_EQ(static_cast<int>(TypeOrder::Less), -1);
  EXPECT_EQ(static_cast<int>(TypeOrder::Unordered), -2);
}

// Under an open memo every pair is answered as without it, in both orders, the second time from
// the memo, also once it holds more pairs than it keeps (bounds of ranges 0 to 39).
TEST(CompareTypes, AMemoAnswersAsTheComparisonDoes) {
  std::vector<std::pair<Type, Type>> pairs = {
      {binary(), natural()},
      {range_of("N"), natural()},
      {range_nat(int_lit(2)), binary()},
      {stream(binary()), stream(real())},
      {arrow(real(), binary()), arrow(natural(), natural())},
      {tuple_type({binary(), natural()}), tuple_type({natural(), natural()})},
      {label("L"), string()},
  };
  // These 40 pairs join the 7 above, so each round below asks 94 ordered questions. At bound 2
  // both sides are the same type.
  for (int bound = 0; bound < 40; ++bound)
    pairs.emplace_back(range_nat(int_lit(bound)), range_nat(int_lit(2)));
  // The baseline has to be taken before the scope opens, or it would come from the memo it is
  // meant to check. Pair k fills two slots, (a, b) at 2k and (b, a) at 2k + 1; pair 3, for
  // example, uses 6 and 7.
  std::vector<TypeOrder> plain;
  for (const auto& [a, b] : pairs) {
    plain.push_back(compare_types(a, b));
    plain.push_back(compare_types(b, a));
  }
  TypeOrderMemo memo;
  // The memo is declared before the scope so that it is destroyed after it. The scope stays open
  // to the end of the test and covers both rounds.
  TypeOrderMemoScope scope(memo);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto& [a, b] = pairs[k];
      EXPECT_EQ(compare_types(a, b), plain[2 * k]) << text(a) << " vs " << text(b);
      EXPECT_EQ(compare_types(b, a), plain[2 * k + 1]) << text(b) << " vs " << text(a);
    }
  }
}

TEST(JoinTypes, Table) {
  const ExprRef n = nat_var("N");
  const ExprRef m = nat_var("M");
  // Operand order shows in the results. A literal union keeps the left list and appends what is
  // new from the right, so {b, c} with {a, b} prints b, c, a. Function domains are met while
  // results are joined: int -> float with float -> int gives int -> float, and domains with no
  // meet fall back to Never. Dictionaries treat their keys like domains, and one partial operand
  // makes the result partial. Comparisons have no such fallback: bool and str have no join, so
  // there is no result.
  const Case cases[] = {
      {"scalar kinds and stages", binary(), dyn(ScalarKind::Integer), "int!"},
      {"", real(), natural(), "float"},
      {"range with a scalar", range_nat(n), binary(), "natural"},
      {"", range_nat(n), dyn(ScalarKind::Float), "float!"},
      {"a float-bounded range joins no scalar", range_nat(fv("x", real())), binary(), "none"},
      {"two ranges", range_nat(n), range_nat(m), "max(N, M)"},
      {"a range with itself", range_nat(n), range_nat(n), "N"},
      {"ranges below 2 are binary first", range_nat(int_lit(2)), range_nat(int_lit(2)), "binary"},
      {"", range_nat(int_lit(2)), range_nat(n), "natural"},
      {"literal union", literal({"a", "b"}), literal({"b", "c"}), "Literal[\"a\", \"b\", \"c\"]"},
      {"", literal({"b", "c"}), literal({"a", "b"}), "Literal[\"b\", \"c\", \"a\"]"},
      {"", string(), literal({"a"}), "str"},
      {"", literal({"a"}), string(), "str"},
      {"", label("L"), string(), "none"},
      {"", label("L"), label("K"), "none"},
      {"arrays merge their shapes", tensor({dim(range_nat(n)), any_dim()}, real()),
       tensor({any_dim(), dim(range_nat(m))}, real()), "Array[N, M; float]"},
      {"", tensor({dim(range_nat(n))}, real()), tensor({dim(range_nat(m))}, real()), "none"},
      {"", tensor({any_dim()}, real()), tensor({any_dim(), any_dim()}, real()), "none"},
      {"", jagged({any_dim()}, binary()), jagged({any_dim()}, integer()), "JaggedArray[:; int]"},
      {"functions", arrow(integer(), real()), arrow(real(), integer()), "int -> float"},
      {"domains without a meet", arrow(boolean(), real()), arrow(string(), real()),
       "Never -> float"},
      {"", tuple_type({}), tuple_type({}), "Tuple[]"},
      {"", tuple_type({binary(), natural()}), tuple_type({natural()}), "none"},
      {"", stream(real()), range_nat(n), "Stream[float]"},
      {"", cmp(boolean(), real()), cmp(string(), real()), "none"},
      {"dictionaries", partial_dict(natural(), real()), total_dict(binary(), natural()),
       "PartialDict[binary; float]"},
      {"", total_dict(natural(), real()), total_dict(natural(), integer()),
       "TotalDict[natural; float]"},
      {"Never is the unit", never(), tensor({}, real()), "Array[; float]"},
      {"", slice(), never(), "Slice"},
      {"", never(), never(), "Never"},
      {"the empty literal type", literal({}), boolean(), "bool"},
      {"", label("L"), literal({}), "CategoryLabel(\"L\")"},
      {"", slice(), literal({}), "none"},
      {"", slice(), slice(), "Slice"},
  };
  // Many rows have an empty `what`, so the failure message also prints both operands.
  for (const Case& c : cases) {
    EXPECT_EQ(text(join_types(c.a, c.b)), c.expected)
        << c.what << ": " << text(c.a) << " | " << text(c.b);
  }
}

TEST(JoinTypes, ElementsOfSets) {
  const ExprRef s1 = fv("S", stream(natural()));
  const ExprRef s2 = fv("T", stream(integer()));
  // Never is not neutral for elements of sets: joining with it drops the set and leaves the
  // element type, natural rather than ElementOf[S]. Another type also sees just the element type,
  // so natural with float gives float. Two different sets are kept as a union expression, whereas
  // a set joined with itself stays S and does not become S || S.
  const Case cases[] = {
      {"with Never: the element type", element_of(s1), never(), "natural"},
      {"", never(), element_of(s1), "natural"},
      {"with another type", element_of(s1), real(), "float"},
      {"with an element of another set", element_of(s1), element_of(s2), "ElementOf[S || T]"},
      {"with itself", element_of(s1), element_of(s1), "ElementOf[S]"},
      {"label sets normalise first", element_of(labels("L")), label("L"), "CategoryLabel(\"L\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(join_types(c.a, c.b)), c.expected) << c.what;
  }
  // The union's recorded type is the join of the set types.
  const std::optional<Type> u = join_types(element_of(s1), element_of(s2));
  // Stops the test before `u` is dereferenced below, in case the join gave nothing or some other
  // type.
  ASSERT_TRUE(u && u->is<Type::ElementOf>());
  const ExprRef& set = u->get_if<Type::ElementOf>()->set;
  // S is a stream of natural and T a stream of int, so the join of the two set types is
  // Stream[int].
  EXPECT_EQ(text(recorded_type(*set)), "Stream[int]");
  const auto& ext = std::get<ast::WithTypeAndDictionary>(set->inner.ext());
  EXPECT_EQ(*ast::dictionary_record<BinaryLogicalDict>(ext.dictionary), BinaryLogicalDict::Stream);
  // The union node is built by the join and matches no source text, so it carries no span.
  EXPECT_TRUE(set->src_span.is_none());
}

// The new bound of two ranges: max of the bounds, A's on the left with its span, typed as A's
// bound, with the scalar case of the numeric operators.
TEST(JoinTypes, MaximumBoundNode) {
  // Only N is given an explicit span, so finding at(1) on the left operand of max shows that the
  // first argument's bound went there. The bounds also differ in type, natural against binary, and
  // the new node has to record natural.
  const std::optional<Type> j =
      join_types(range_nat(nat_var("N", at(1))), range_nat(fv("M", binary())));
  ASSERT_TRUE(j && j->is<Type::RangeNat>());
  const ExprRef& bound = j->get_if<Type::RangeNat>()->upper_bound;
  const auto& max = *bound->inner.get_if<Expr::OverloadedBinaryNumeric>();
  EXPECT_EQ(max.operator_.inner, BinaryNumericOp::Max);
  EXPECT_EQ(max.lhs->src_span, at(1));
  EXPECT_EQ(text(recorded_type(*bound)), "natural");
  const auto& ext = std::get<ast::WithTypeAndDictionary>(max.ext);
  EXPECT_NE(ast::dictionary_record<BinaryNumericDict>(ext.dictionary), nullptr);
  EXPECT_TRUE(ext.inner.is_empty());
}

// A list [i, i, ..., i] with i: RangeNat(N) joins its elements pairwise: the result stays N
// instead of a bound that grows with the list.
TEST(JoinTypes, IsIdempotentOnTheSameBound) {
  // Without a check for equal bounds, each step would wrap the last bound in another max, and 1000
  // steps would leave a chain 1000 deep. Each range_of call here makes its type anew, so the check
  // has to hold for separately built bounds too.
  Type acc = range_of("N");
  for (int k = 0; k < 1000; ++k) acc = *join_types(acc, range_of("N"));
  EXPECT_EQ(text(acc), "N");
  EXPECT_TRUE(types_equivalent(acc, range_of("N")));
  // The same rule for meets, where a min would pile up instead.
  Type met = range_of("N");
  for (int k = 0; k < 1000; ++k) met = *meet_types(met, range_of("N"));
  EXPECT_EQ(text(met), "N");
}

TEST(MeetTypes, Table) {
  const ExprRef n = nat_var("N");
  const ExprRef m = nat_var("M");
  // Meets mirror joins, with stricter shapes and more ways to end up empty. An open dimension does
  // not meet a known one, though a join merges them. Disjoint literals give the empty literal
  // type, not the absence of a result. Streams, array elements and function results without a
  // common part become Never, but a tuple with such a component has no meet at all. Function
  // domains are joined here, so bool and str leave no result. For dictionaries the keys are
  // joined, the values met, and one total operand makes the result total: int keys and natural
  // values in the example.
  const Case cases[] = {
      {"literal intersection", literal({"a", "b", "c"}), literal({"c", "a"}),
       "Literal[\"a\", \"c\"]"},
      {"", literal({"a", "b", "c"}), literal({"d"}), "Literal[]"},
      {"", literal({"a"}), string(), "Literal[\"a\"]"},
      {"scalars", dyn(ScalarKind::Natural), real(), "natural"},
      {"", dyn(ScalarKind::Integer), dyn(ScalarKind::Binary), "binary!"},
      {"streams always meet", stream(boolean()), stream(string()), "Stream[Never]"},
      {"strict shapes", tensor({dim(range_nat(n)), dim(range_nat(m))}, real()),
       tensor({dim(range_nat(n)), any_dim()}, real()), "none"},
      {"", tensor({dim(range_nat(n))}, boolean()), tensor({dim(range_nat(n))}, real()),
       "Array[N; Never]"},
      {"", tensor({any_dim()}, real()), tensor({any_dim(), any_dim()}, real()), "none"},
      {"ranges", range_nat(n), range_nat(m), "min(N, M)"},
      {"", range_nat(n), binary(), "N"},
      {"", range_nat(fv("k", integer())), real(), "none"},
      {"a range below 2 is binary", range_nat(int_lit(2)), real(), "binary"},
      {"", stream(real()), range_nat(n), "Stream[natural]"},
      {"Never absorbs", never(), tensor({}, real()), "Never"},
      {"", boolean(), never(), "Never"},
      {"", slice(), slice(), "Slice"},
      {"", slice(), literal({}), "none"},
      {"", literal({}), boolean(), "Literal[]"},
      {"", label("L"), string(), "none"},
      {"", label("L"), label("L"), "CategoryLabel(\"L\")"},
      {"tuples", tuple_type({binary(), natural()}), tuple_type({natural(), boolean()}), "none"},
      {"", tuple_type({binary()}), tuple_type({binary(), binary()}), "none"},
      {"functions", arrow(boolean(), real()), arrow(string(), real()), "none"},
      {"", arrow(natural(), boolean()), arrow(natural(), real()), "natural -> Never"},
      {"", cmp(boolean(), real()), cmp(string(), natural()), "Comparison[Never, natural]"},
      {"dictionaries", total_dict(natural(), real()), partial_dict(integer(), natural()),
       "TotalDict[int; natural]"},
      {"", partial_dict(integer(), natural()), total_dict(natural(), real()),
       "TotalDict[int; natural]"},
      {"", total_dict(boolean(), real()), total_dict(string(), real()), "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(meet_types(c.a, c.b)), c.expected)
        << c.what << ": " << text(c.a) << " & " << text(c.b);
  }
}

TEST(MeetTypes, ElementsOfSets) {
  const ExprRef s1 = fv("S", stream(natural()));
  const ExprRef s2 = fv("T", stream(natural()));
  // Never does not absorb an element of a set as it absorbs the types in the table above; the pair
  // has no meet in either order. Against float the set survives, because natural already lies
  // below float, while bool is unrelated to natural and gives nothing. Two sets meet as the
  // expression S && T.
  const Case cases[] = {
      {"Never is no subtype of the element", element_of(s1), never(), "none"},
      {"", never(), element_of(s1), "none"},
      {"the element lies below", element_of(s1), real(), "ElementOf[S]"},
      {"", element_of(s1), boolean(), "none"},
      {"two sets", element_of(s1), element_of(s2), "ElementOf[S && T]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(meet_types(c.a, c.b)), c.expected) << c.what;
  }
}

TEST(Equivalence, Table) {
  const ExprRef p = nat_var("p");
  const ExprRef q = nat_var("q");
  const ExprRef n = nat_var("n");
  // A variable that happens to be called two, not the literal 2, so its value is not known from
  // the expression.
  const ExprRef two = fv("two", natural());
  struct Row {
    Type a;
    Type b;
    bool equivalent;
  };
  // Nested arrays flatten, so p of q of float equals p, q of float, but the order of dimensions
  // counts and a jagged element type does not flatten. Spans are ignored, as the rows with at(1),
  // at(2) and at(3) show, while variable names and the static or dynamic stage are not.
  // Equivalence is not transitive: Never matches both the empty literal type and a total
  // dictionary from natural to Never, yet those two do not match each other. Results must
  // therefore not be chained. With Never keys or a partial dictionary, the empty dictionary
  // remains a value, so those types differ from Never.
  const Row rows[] = {
      {tensor({dim(range_nat(p))}, tensor({dim(range_nat(q))}, real())),
       tensor({dim(range_nat(p)), dim(range_nat(q))}, real()), true},
      {tensor({dim(range_nat(p))}, tensor({dim(range_nat(q))}, real())),
       tensor({dim(range_nat(q)), dim(range_nat(p))}, real()), false},
      {tensor({any_dim()}, jagged({any_dim()}, real())), tensor({any_dim(), any_dim()}, real()),
       false},
      {never(), literal({}), true},
      {never(), total_dict(natural(), never()), true},
      {literal({}), total_dict(natural(), never()), false},
      {total_dict(never(), never()), never(), false},
      {partial_dict(natural(), never()), never(), false},
      {total_dict(natural(), never()), total_dict(string(), never()), false},
      {literal({"a", "b"}), literal({"b", "a"}), true},
      {literal({"a"}), literal({"a", "b"}), false},
      {range_nat(int_lit(2)), binary(), true},
      {element_of(naturals_below(int_lit(2))), binary(), true},
      {range_nat(n), element_of(naturals_below(n)), true},
      {range_nat(fv("x", real())), element_of(naturals_below(fv("x", real()))), true},
      {range_nat(n), range_nat(nat_var("n", at(3))), true},
      {range_nat(n), range_nat(nat_var("m")), false},
      {natural(), dyn(ScalarKind::Natural), false},
      {label("L", at(1)), label("L", at(2)), true},
      {tuple_type({natural()}), tuple_type({natural(), natural()}), false},
      {element_of(as_stream(fv("S", stream(natural())))), element_of(fv("S", stream(natural()))),
       true},
      {element_of(naturals_below(two)), element_of(naturals_below(two)), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(types_equivalent(row.a, row.b), row.equivalent)
        << text(row.a) << " ~ " << text(row.b);
    // Equivalence has to be symmetric, so each row is asked again with its sides swapped.
    EXPECT_EQ(types_equivalent(row.b, row.a), row.equivalent)
        << text(row.b) << " ~ " << text(row.a);
  }
}

}  // namespace
}  // namespace bq::typing::testing

namespace bq::typing::testing {
namespace {

// Types deeper than a traversal may go on the ordinary stack (so the operations move to a stack
// of their own). Not much deeper: dropping a type recurses through its levels.
TEST(DeepTypes, OrderOperationsOnLongChains) {
  // Each step of the loop adds a stream and a tuple, so the finished types are 2400 constructors
  // deep.
  const int depth = 1200;
  Type below = binary();
  Type above = natural();
  for (int i = 0; i < depth; ++i) {
    // Moving hands the chain built so far to the new level, which avoids copying the whole chain
    // at every step; the assignment then gives the variable a value again.
    below = stream(tuple_type({std::move(below)}));
    above = stream(tuple_type({std::move(above)}));
  }
  // The two chains differ only at the innermost type, binary against natural, so the answer Less
  // can only come from going all the way down.
  EXPECT_EQ(compare_types(below, above), TypeOrder::Less);
  EXPECT_TRUE(types_equivalent(above, above));
  const std::optional<Type> join = join_types(below, above);
  const std::optional<Type> meet = meet_types(below, above);
  ASSERT_TRUE(join && meet);
  // As `below` is a subtype of `above`, their join has to be `above` and their meet `below`. The
  // results are compared with types_equivalent, which makes that function walk the full depth as
  // well.
  EXPECT_TRUE(types_equivalent(*join, above));
  EXPECT_TRUE(types_equivalent(*meet, below));
}

}  // namespace
}  // namespace bq::typing::testing
