/*
 * Compares the texts produced for subscripts, name lists, delayed arrays, dictionaries and
 * constraint origins, and checks how delayed dictionaries behave. Most array and dictionary texts
 * go through a DebugWriter over a string sink, with a callback that prints the single element. A
 * delayed dictionary keeps its keys in insertion order and produces values through a function
 * until it is materialised into plain entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "container_test_helpers.h"
#include "containers/array_text.h"
#include "containers/constraint_origin.h"
#include "containers/delayed_dict.h"
#include "containers/subscript.h"
#include "support/debug_writer.h"
#include "support/interner.h"

namespace bq::containers {
namespace {

using testing::int_array;

Subscript key(std::vector<SubscriptItem> items) { return Subscript{std::move(items)}; }

TEST(SmallTexts, SubscriptsAndNameLists) {
  const Subscript k = key({SubscriptItem::integer(1), SubscriptItem::string("a")});
  EXPECT_EQ(support::debug_string(k), "Subscript([Integer(1), String(\"a\")])");
  // The alternate form puts each nested value on its own indented line and ends it with a comma,
  // even when there is only one.
  EXPECT_EQ(support::debug_string_alternate(key({SubscriptItem::integer(-2)})),
            "Subscript(\n    [\n        Integer(\n            -2,\n        ),\n    ],\n)");
  EXPECT_EQ(tuple_of_texts({"a", "b"}), "(a,b)");
  EXPECT_EQ(tuple_of_texts({}), "()");
  EXPECT_EQ(format_indexed_names("x", 0, 3), (std::vector<std::string>{"x_0", "x_1", "x_2"}));
  EXPECT_TRUE(format_indexed_names("x", 2, 2).empty());
  // A range whose end lies before its start gives no names, just like an empty one.
  EXPECT_TRUE(format_indexed_names("x", 3, 1).empty());
  EXPECT_EQ(format_backticked_symbols({support::Symbol::intern("a"), support::Symbol::intern("b")}),
            (std::vector<std::string>{"`a`", "`b`"}));
}

TEST(ArrayText, LayoutAndElision) {
  const auto write_int = [](support::DebugWriter& w, int v) { w.value(v); };
  // The writer works through the sink into the local string, so the string has to be declared
  // before both of them.
  const auto text = [&](const DelayedArray<int>& a) {
    std::string out;
    support::StringSink sink(out);
    support::DebugWriter w(sink);
    write_delayed_array(w, a, write_int);
    return out;
  };
  EXPECT_EQ(text(int_array(Dims{2, 2}, {1, 2, 3, 4})),
            "DelayedArray(shape=[2, 2], [[1, 2],\n [3, 4]])");
  EXPECT_EQ(text(int_array(Dims{}, {5})), "DelayedArray(shape=[], 5)");
  // No elements means the rows are not repeated: shape {2, 0} prints one inner pair of brackets,
  // and the 2 shows only in the shape.
  EXPECT_EQ(text(int_array(Dims{2, 0}, {})), "DelayedArray(shape=[2, 0], [[]])");
  std::vector<int> many(1000);
  for (int i = 0; i < 1000; ++i) many[i] = i;
  // The long array is shortened to its first five and last five elements with an ellipsis between
  // them.
  EXPECT_EQ(text(int_array(Dims{1000}, many)),
            "DelayedArray(shape=[1000], [0, 1, 2, 3, 4, ..., 995, 996, 997, 998, 999])");
  std::vector<int> fewer(many.begin(), many.begin() + 499);
  // At 499 elements nothing is left out, so the middle positions 250 and 251 must appear in the
  // text.
  const std::string all = text(int_array(Dims{499}, fewer));
  EXPECT_EQ(all.find("..."), std::string::npos);
  EXPECT_NE(all.find("[0, 1, 2,"), std::string::npos);
  EXPECT_NE(all.find(", 250, 251,"), std::string::npos);
  EXPECT_NE(all.find("497, 498])"), std::string::npos);
}

TEST(DelayedDict, KeysInInsertionOrderAndMaterialisation) {
  auto map = std::make_shared<KeyMap<Subscript, int>>();
  // The key "b" goes in before "a" so that insertion order can be told from sorted order in the
  // checks below.
  map->insert(key({SubscriptItem::string("b")}), 2);
  map->insert(key({SubscriptItem::string("a")}), 1);
  // The template argument is the type of the values handed out, not of those stored: the map holds
  // integers and the function turns 1 into the text "10".
  const auto dict =
      delayed_dict_from_map<std::string>(std::shared_ptr<const KeyMap<Subscript, int>>(map),
                                         [](int v) { return std::to_string(v * 10); });
  EXPECT_EQ(dict.keys.shape(), Dims{2});
  EXPECT_EQ(dict.keys.to_vec().front(), key({SubscriptItem::string("b")}));
  EXPECT_TRUE(dict.contains(key({SubscriptItem::string("a")})));
  EXPECT_FALSE(dict.contains(key({SubscriptItem::integer(1)})));
  const DelayedDict<std::string> copy = dict;
  EXPECT_EQ(copy.get(key({SubscriptItem::string("a")})), "10");

  const auto entries = materialize_delayed_dict(dict);
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink);
  // The callback writes the string raw, so the values appear as 20 and 10 without the quotes seen
  // around the key strings.
  fmt_dict_value(w, entries, [](support::DebugWriter& w, const std::string& v) { w.write(v); });
  EXPECT_EQ(out, "{Subscript([String(\"b\")]): 20, Subscript([String(\"a\")]): 10}");

  const auto empty = delayed_dict_from_map<int>(std::make_shared<const KeyMap<Subscript, int>>(),
                                                [](int v) { return v; });
  EXPECT_EQ(empty.keys.shape(), Dims{0});
  // A key with no items is still a key, and an empty map must not report it as present.
  EXPECT_FALSE(empty.contains(key({})));

  auto keys = std::make_shared<KeySet>();
  keys->insert(key({SubscriptItem::integer(3)}));
  keys->insert(key({SubscriptItem::integer(1), SubscriptItem::string("a")}));
  // There are no stored values here; each one is computed from its key, in this case the number of
  // items. Position 1 is the second key inserted, which has two items.
  const auto computed = delayed_dict_from_keys<std::size_t>(
      std::shared_ptr<const KeySet>(keys), [](const Subscript& k) { return k.items.size(); });
  EXPECT_EQ(materialize_delayed_dict(computed).value_at(1), 2u);
}

}  // namespace
}  // namespace bq::containers

namespace bq::containers {
namespace {

TEST(ConstraintOrigin, Texts) {
  using O = DerivedConstraintSource;
  // The two kinds take their fields in opposite order: one-hot gives the variable and then the
  // constraint, SOS1 gives the constraint list and then the variable. The list is joined with a
  // comma and a space, and the wording stays plural even for a single constraint.
  const struct {
    O origin;
    const char* expected;
  } rows[] = {
      {{O::DuplicatedOneHotVariables{7, -3}},
       "derived one-hot constraint for decision variable 7 (from constraint -3)"},
      {{O::DuplicatedSOS1Variables{{1, 2}, 7}},
       "derived SOS1 constraint for decision variable 7 (from constraints 1, 2)"},
      {{O::DuplicatedSOS1Variables{{4}, 0}},
       "derived SOS1 constraint for decision variable 0 (from constraints 4)"},
      {{O::Other{"a hint"}}, "derived constraint from a hint"},
  };
  for (const auto& row : rows) EXPECT_EQ(fmt_constraint_origin(row.origin), row.expected);
}

}  // namespace
}  // namespace bq::containers
