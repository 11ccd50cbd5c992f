/*
 * Checks how decision-variable domains number their elements and translate between a flat index, a
 * subscript and the integer subscripts written for OMMX. Shapes, products of key sets and explicit
 * key lists go through the same free functions, with the helpers below building the dictionary
 * forms. Across them, the valid indices run from 0 to one less than `element_count`. The remaining
 * tests cover the texts of domains and subscripts, and the writer that fills reused buffers.
 */
#include "compiler/dvar/domain.h"

#include <gtest/gtest.h>

#include "model/instance_data/category_label_data.h"
#include "compiler_test_support.h"
#include "ast/conversion_error.h"

namespace bq::compiler {
namespace {

using testing::k;
using testing::sub;

// Collects the subscripts in the order of the walk. The callback returns true to go on, and the
// count is dereferenced at once, so the domain must be one whose element count fits in 64 bits.
std::vector<DvarSubscript> all_subscripts(const DecisionVarDomain& domain) {
  std::vector<DvarSubscript> out;
  for_each_subscript(domain, *element_count(domain), [&](std::uint64_t, const DvarSubscript& s) {
    out.push_back(s);
    return true;
  });
  return out;
}

// Each position is declared as Int, even where its set holds strings, so the membership and index
// results below rest on the key sets and not on the declared kinds.
DecisionVarDomain product(std::vector<KeySet> positions) {
  DictKeys keys;
  // The loop counts the positions while the vector is still intact; it is moved into the domain
  // right after.
  for (const KeySet& set : positions) {
    (void)set;
    keys.kinds.push_back(DictKeyKind{DictKeyKind::Int{}});
  }
  keys.domain = DictKeyDomain{DictKeyDomain::Product{std::move(positions)}};
  return DecisionVarDomain::dict_keys(std::move(keys));
}

KeySet labels(std::initializer_list<const char*> texts) {
  KeySet::Labels set;
  for (const char* t : texts) set.strings.insert(support::Symbol::intern(t));
  return KeySet{std::move(set)};
}

// The name is kept beside the values because a domain's text shows the label by name and not by
// its members.
KeySet category(const char* name, std::vector<model::CategoryLabelValue> values) {
  return KeySet{KeySet::Values{model::category_label_values(std::move(values)),
                               support::Symbol::intern(name)}};
}

// Kinds are read from the first tuple alone, and an empty list gives none. Repeated tuples fold
// together in the set, so the domain can have fewer elements than the list has entries.
DecisionVarDomain explicit_keys(std::vector<DvarSubscript> tuples) {
  KeyTuples set;
  for (const DvarSubscript& t : tuples) set.insert(t);
  DictKeys keys;
  if (!tuples.empty()) {
    for (const SubscriptKey& key : tuples[0]) {
      keys.kinds.push_back(key.is_integer() ? DictKeyKind{DictKeyKind::Int{}}
                                            : DictKeyKind{DictKeyKind::String{}});
    }
  }
  keys.domain = from_key_tuples(std::move(set));
  return DecisionVarDomain::dict_keys(std::move(keys));
}

TEST(ShapeDomain, IndexArithmeticIsRowMajor) {
  const auto d = DecisionVarDomain::shape({2, 3});
  EXPECT_EQ(*element_count(d), 6u);
  // The last axis moves fastest: with rows of 3, index 4 is 1 * 3 + 1, hence (1, 1), and (1, 2)
  // goes back to 1 * 3 + 2 = 5.
  EXPECT_EQ(subscript_at(d, 4), sub({k(1), k(1)}));
  EXPECT_EQ(flat_index(d, sub({k(1), k(2)})), 5u);
  // The element count itself is the first index out of range.
  EXPECT_EQ(subscript_at(d, 6), std::nullopt);
  EXPECT_EQ(ommx_subscripts(d, 5), (std::vector<std::int64_t>{1, 2}));
  struct Case {
    DvarSubscript subscript;
    bool contained;
  };
  // Refused in turn: an index equal to the axis length, a string on an integer axis, a negative
  // index, too few components and too many.
  for (const Case& c : std::vector<Case>{{sub({k(0), k(0)}), true},
                                         {sub({k(1), k(3)}), false},
                                         {sub({k("a"), k(0)}), false},
                                         {sub({k(-1), k(0)}), false},
                                         {sub({k(1)}), false},
                                         {sub({k(1), k(1), k(0)}), false}}) {
    EXPECT_EQ(contains(d, c.subscript), c.contained) << subscript_text(c.subscript);
  }
}

TEST(ShapeDomain, ScalarAndEmptyShapes) {
  // A shape without axes has one element, the empty product of lengths, and its subscript is the
  // empty tuple.
  const auto scalar = DecisionVarDomain::shape({});
  EXPECT_EQ(*element_count(scalar), 1u);
  EXPECT_EQ(subscript_at(scalar, 0), sub({}));
  EXPECT_EQ(flat_index(scalar, sub({})), 0u);
  EXPECT_FALSE(contains(scalar, sub({k(0)})));
  EXPECT_EQ(subscript_at(scalar, 1), std::nullopt);

  // A single axis of length 0 leaves no element, so even index 0 has no subscript.
  const auto empty = DecisionVarDomain::shape({0, 5});
  EXPECT_EQ(*element_count(empty), 0u);
  EXPECT_TRUE(all_subscripts(empty).empty());
  EXPECT_EQ(subscript_at(empty, 0), std::nullopt);
}

TEST(ShapeDomain, ElementCountBeyond64BitsIsOutOfRange) {
  // 2^32 * 2^32 is 2^64, one more than the largest 64-bit count. The result is an error and not a
  // product wrapped round to 0.
  const auto d = DecisionVarDomain::shape({1ull << 32, 1ull << 32});
  auto count = element_count(d);
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(ast::conversion_error_message(count.error()),
            "Value `4294967296 * 4294967296` is out of the valid range: the number of elements "
            "of a decision variable must fit in 64 bits");
  // A zero axis makes any product empty, however large the others.
  EXPECT_EQ(*element_count(DecisionVarDomain::shape({1ull << 40, 0, 1ull << 40})), 0u);
}

TEST(ProductDomain, RangeTimesLabels) {
  const auto d = product({KeySet{KeySet::Range{2}}, labels({"a", "b", "c"})});
  // The label position moves fastest, as the last axis of a shape does.
  EXPECT_EQ(all_subscripts(d), (std::vector<DvarSubscript>{
                                   sub({k(0), k("a")}), sub({k(0), k("b")}), sub({k(0), k("c")}),
                                   sub({k(1), k("a")}), sub({k(1), k("b")}), sub({k(1), k("c")})}));
  // With three labels per range value, (1, "b") is 1 * 3 + 1 = 4.
  EXPECT_EQ(flat_index(d, sub({k(1), k("b")})), 4u);
  // A range key is written as itself and a literal string as its position in its set, so "c"
  // becomes 2.
  EXPECT_EQ(ommx_subscripts(d, *flat_index(d, sub({k(1), k("c")}))),
            (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(contains(d, sub({k(2), k("a")})));
  EXPECT_FALSE(contains(d, sub({k(0), k("d")})));
  EXPECT_FALSE(contains(d, sub({k(0), k(0)})));  // an integer is never a literal string
  EXPECT_FALSE(contains(d, sub({k(0)})));        // arity checked before the key sets
  // A range shows as its length and a literal set as its members, without quotes.
  EXPECT_EQ(domain_text(d), "(2, {a, b, c})");
  EXPECT_EQ(describe_decision_var_domain(d), "keys `(2, {a, b, c})`");
}

TEST(ProductDomain, CategoryLabelPositions) {
  const auto colours = product({category("Colour", {k("red"), k("blue")})});
  EXPECT_TRUE(contains(colours, sub({k("blue")})));
  // A string label is written as its position among the labels, which is 1 for "blue".
  EXPECT_EQ(ommx_subscripts(colours, *flat_index(colours, sub({k("blue")}))),
            (std::vector<std::int64_t>{1}));
  const auto numbers = product({category("N", {k(10), k(20)})});
  EXPECT_TRUE(contains(numbers, sub({k(20)})));
  // 1 is a position within the label but not one of its values, and membership asks for the value.
  EXPECT_FALSE(contains(numbers, sub({k(1)})));
  // An integer label keeps its value: the element at index 1 is written as 20, not as 1.
  EXPECT_EQ(ommx_subscripts(numbers, 1), (std::vector<std::int64_t>{20}));
  EXPECT_EQ(domain_text(numbers), "(`N`)");
}

TEST(ProductDomain, RepeatedLabelKeepsItsFirstPosition) {
  // The third value repeats the first and is dropped, so "b" keeps position 1 and no later
  // position is opened.
  auto values = model::category_label_values({k("a"), k("b"), k("a")});
  EXPECT_EQ(values->size(), 2u);
  EXPECT_EQ(values->index_of(k("b")), 1u);
}

TEST(ExplicitDomain, StringPositionsGetValueSets) {
  const auto d = explicit_keys(
      {sub({k(1), k("x")}), sub({k(2), k("y")}), sub({k(3), k("x")}), sub({k(1), k("x")})});
  EXPECT_EQ(*element_count(d), 3u);  // the repeated tuple is kept once
  std::vector<std::vector<std::int64_t>> ommx;
  for (std::uint64_t i = 0; i < 3; ++i) ommx.push_back(*ommx_subscripts(d, i));
  // Strings are numbered by first appearance within their position: "x" is 0 and "y" is 1. The
  // third tuple uses "x" again and so gets 0 again, while the integers stay as they are.
  EXPECT_EQ(ommx, (std::vector<std::vector<std::int64_t>>{{1, 0}, {2, 1}, {3, 0}}));
  EXPECT_EQ(domain_text(d), R"([(1,"x"), (2,"y"), (3,"x")])");
  EXPECT_TRUE(contains(d, sub({k(2), k("y")})));
  // Both components occur, but not together: an explicit domain is its list of tuples and not the
  // product of its columns.
  EXPECT_FALSE(contains(d, sub({k(2), k("x")})));

  // A fourth key is enough to shorten the text, which shows the first three and then an ellipsis.
  const auto four = explicit_keys(
      {sub({k(1), k("x")}), sub({k(2), k("y")}), sub({k(3), k("x")}), sub({k(4), k("z")})});
  EXPECT_EQ(domain_text(four), R"([(1,"x"), (2,"y"), (3,"x"), ...])");
  EXPECT_EQ(domain_text(explicit_keys({})), "[]");
}

// Labels of one category label may mix integers and strings in any order: every element gets
// integer subscripts, an integer keeps its value and a string takes its position.
TEST(ExplicitDomain, MixedLabelsKeepIntegersAndNumberStrings) {
  // A string's number is its position among all labels, integers counted too: in {"a", 7, "b"} the
  // result is 0, 7, 2. The integers can coincide, as 1 and "a" both give 1, so elements are told
  // apart by their flat index.
  struct Case {
    std::vector<SubscriptKey> labels;
    std::vector<std::int64_t> ommx;
  };
  for (const Case& c : std::vector<Case>{{{k(1), k("a")}, {1, 1}},
                                         {{k(-5), k("x")}, {-5, 1}},
                                         {{k(1), k("1")}, {1, 1}},
                                         {{k("a"), k(0)}, {0, 0}},
                                         {{k("a"), k(7), k("b")}, {0, 7, 2}}}) {
    std::vector<DvarSubscript> tuples;
    for (const SubscriptKey& label : c.labels) tuples.push_back(sub({label}));
    const auto d = explicit_keys(tuples);
    std::vector<std::int64_t> ommx;
    for (std::uint64_t i = 0; i < c.labels.size(); ++i) {
      std::optional<std::vector<std::int64_t>> integers = ommx_subscripts(d, i);
      ASSERT_TRUE(integers.has_value()) << domain_text(d) << " element " << i;
      ommx.push_back(integers->at(0));
      EXPECT_EQ(flat_index(d, tuples[i]), i);
    }
    EXPECT_EQ(ommx, c.ommx) << domain_text(d);
  }
  // A mixed position next to a plain integer one.
  const auto pairs = explicit_keys({sub({k(0), k(1)}), sub({k(0), k("a")}), sub({k(1), k(1)})});
  // The second position holds 1 and "a" in order of first appearance, so "a" is written as 1, the
  // same integer that the key 1 keeps.
  EXPECT_EQ(ommx_subscripts(pairs, 1), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(ommx_subscripts(pairs, 2), (std::vector<std::int64_t>{1, 1}));
}

// The encoder's writer gives every element's OMMX subscripts and subscript text as the
// element's subscript gives them, through its reused buffers, and nothing past the last one.
TEST(DictDomains, WrittenSubscriptsAreTheElementsOwn) {
  // The list takes in a string whose quotes need escaping, a label mixing strings with a negative
  // integer, a product without positions, a position mixing both sorts of key, and a plain shape.
  const std::vector<DecisionVarDomain> domains = {
      product({KeySet{KeySet::Range{2}}, labels({"a", "b \"c\""}),
               category("L", {k("red"), k(7), k(-3)})}),
      product({}),
      explicit_keys({sub({k("x")}), sub({k(4)}), sub({k("y")})}),
      explicit_keys({sub({k(1), k("x")}), sub({k(2), k("y")}), sub({k(3), k("x")})}),
      DecisionVarDomain::shape({2, 3}),
  };
  for (const DecisionVarDomain& d : domains) {
    SCOPED_TRACE(domain_text(d));
    // Both buffers start with old content and are kept across the elements, so a writer that
    // appended instead of replacing would fail on the first comparison.
    std::vector<std::int64_t> written{99};
    std::string json = "stale";
    const std::uint64_t count = *element_count(d);
    for (std::uint64_t i = 0; i < count; ++i) {
      ASSERT_TRUE(write_ommx_subscripts(d, i, written, json));
      EXPECT_EQ(written, *ommx_subscripts(d, i));
      EXPECT_EQ(json, subscript_json(*subscript_at(d, i)));
    }
    // `count` is one past the last element, where the writer reports false and the lookup comes
    // back empty.
    EXPECT_FALSE(write_ommx_subscripts(d, count, written, json));
    EXPECT_EQ(ommx_subscripts(d, count), std::nullopt);
  }
}

TEST(SubscriptTexts, MessageAndJsonForms) {
  struct Case {
    DvarSubscript subscript;
    std::string message;
    std::string json;
  };
  // The two forms differ just in their brackets: neither puts spaces between components, and
  // strings stay quoted and escaped in both.
  for (const Case& c : std::vector<Case>{
           {sub({}), "()", "[]"},
           {sub({k(1), k(2)}), "(1,2)", "[1,2]"},
           {sub({k(1), k("a b")}), R"((1,"a b"))", R"([1,"a b"])"},
           {sub({k(-3), k("q\"t")}), R"((-3,"q\"t"))", R"([-3,"q\"t"])"},
       }) {
    EXPECT_EQ(subscript_text(c.subscript), c.message);
    EXPECT_EQ(subscript_json(c.subscript), c.json);
  }
  // One text per component, with a string keeping its quotes so that "0" and 0 would stay
  // distinct.
  EXPECT_EQ(subscript_key_texts(sub({k(0), k("a")})), (std::vector<std::string>{"0", "\"a\""}));
  // A shape is introduced as "shape" and dictionary keys as "keys", so messages can use the
  // description without knowing the domain's form.
  EXPECT_EQ(describe_decision_var_domain(DecisionVarDomain::shape({2, 3})), "shape `(2,3)`");
}

}  // namespace
}  // namespace bq::compiler
