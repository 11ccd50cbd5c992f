// Constraint ids handed out by name and subscript: reuse on recompilation, refusal of a second
// definition, subscript counts, OMMX subscripts of non-integer items, lookups and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compiler/namespace/constraint/compact_subscripts.h"
#include "compiler/namespace/constraint/constraint_namespace.h"
#include "compiler/namespace/constraint/lone_names.h"
#include "compiler/state/label_texts.h"
#include "containers/subscript_value.h"
#include "compiler_test_support.h"
#include "diagnostics/records/compiler_error.h"
#include "support/debug_writer.h"

namespace bq::compiler {
namespace {

using Error = diagnostics::ConstraintNamespaceErrorMessage;

SubscriptItem item_int(std::int64_t i) { return SubscriptItem::integer(i); }
SubscriptItem item_float(double f) { return SubscriptItem::floating(f); }
SubscriptItem item_text(std::string s) { return SubscriptItem::string(std::move(s)); }

using testing::derived;

std::vector<ConstraintSubscript> singles(std::vector<SubscriptItem> items) {
  std::vector<ConstraintSubscript> out;
  for (auto& item : items) out.push_back({std::move(item)});
  return out;
}

std::vector<std::uint64_t> ids_of(const std::vector<RegisteredInstance>& instances) {
  std::vector<std::uint64_t> ids;
  for (const auto& instance : instances) ids.push_back(instance.id);
  return ids;
}

std::string namespace_message(const Error& error) {
  return diagnostics::constraint_namespace_error_message(error);
}

TEST(ConstraintNamespace, SingleConstraintKeepsItsIdAndHasEmptyOmmxSubscript) {
  ConstraintNamespace ns;
  const SharedDefinition def = derived("c");
  for (int round = 0; round < 2; ++round) {
    auto got = ns.register_instances("c", {ConstraintSubscript{}}, def);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].id, 0u);
    EXPECT_TRUE((*got)[0].ommx_subscript.empty());
  }
  EXPECT_EQ(ns.next_id(), 1u);
}

TEST(ConstraintNamespace, OverlappingFamiliesReuseIdsOfKnownSubscripts) {
  ConstraintNamespace ns;
  const SharedDefinition def = derived("c");
  auto first = ns.register_instances("c", singles({item_int(1), item_int(2), item_int(3)}), def);
  ASSERT_TRUE(first);
  EXPECT_EQ(ids_of(*first), (std::vector<std::uint64_t>{0, 1, 2}));
  auto second = ns.register_instances("c", singles({item_int(2), item_int(3), item_int(4)}), def);
  ASSERT_TRUE(second);
  EXPECT_EQ(ids_of(*second), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ((*second)[2].ommx_subscript, (std::vector<std::int64_t>{4}));

  auto listed = ns.ids_by_name("c");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ((*listed)[k].first, ConstraintSubscript{item_int(static_cast<std::int64_t>(k) + 1)});
    EXPECT_EQ((*listed)[k].second, k);
  }
}

TEST(ConstraintNamespace, ConflictingDefinitionConsumesNoId) {
  ConstraintNamespace ns;
  ASSERT_TRUE(ns.register_instances("c", singles({item_int(1), item_text("a")}), derived("first")));
  auto refused =
      ns.register_instances("c", singles({item_int(5), item_text("a")}), derived("second"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(namespace_message(refused.error()),
            "Constraint `c` already has a conflicting definition for subscript \"a\".\n\n"
            "  existing: derived constraint from first\n  new: derived constraint from second");
  EXPECT_EQ(diagnostics::constraint_namespace_error_code(refused.error()).number, 302u);
  // The id the refused call would have given 5 goes to the next new instance.
  auto next = ns.register_instances("d", {ConstraintSubscript{}}, derived("d"));
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[0].id, 2u);
}

TEST(ConstraintNamespace, SubscriptCountsMustAgreeUnderOneName) {
  struct Case {
    std::string what;
    std::vector<ConstraintSubscript> first;
    std::vector<ConstraintSubscript> second;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"pairs then a single item",
       {{item_int(0), item_int(1)}},
       {{item_int(2)}},
       "Constraint `c` received an inconsistent number of subscripts: expected 2, got 1 (2)"},
      {"a single constraint then a family",
       {{}},
       {{item_text("a")}},
       "Constraint `c` received an inconsistent number of subscripts: expected 0, got 1 (\"a\")"},
      {"within one call",
       {},
       {{item_int(1)}, {item_int(1), item_int(2)}},
       "Constraint `c` received an inconsistent number of subscripts: expected 1, got 2 (1, 2)"},
  };
  for (const Case& c : cases) {
    ConstraintNamespace ns;
    if (!c.first.empty()) {
      ASSERT_TRUE(ns.register_instances("c", c.first, derived("c")));
    }
    const std::uint64_t before = ns.next_id();
    auto refused = ns.register_instances("c", c.second, derived("c"));
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(namespace_message(refused.error()), c.text) << c.what;
    EXPECT_EQ(ns.next_id(), before) << c.what;
  }
}

TEST(ConstraintNamespace, OmmxSubscriptsOfItems) {
  struct Case {
    std::string what;
    std::vector<SubscriptItem> items;  // one per instance, at one position
    std::vector<std::int64_t> components;
  };
  const std::vector<Case> cases = {
      {"texts are interned by first appearance",
       {item_text("a"), item_text("b"), item_text("a")},
       {0, 1, 0}},
      {"integral floats are integers",
       {item_int(1), item_float(1.0), item_float(-4.0)},
       {1, 1, -4}},
      {"negative integers keep their value", {item_int(-7), item_int(3)}, {-7, 3}},
      {"a fractional float is interned like a text",
       {item_float(1.5), item_text("x"), item_float(1.5)},
       {0, 1, 0}},
      {"integers and ranks share the number line", {item_int(0), item_text("z")}, {0, 0}},
      {"truth values and tuples are interned",
       {SubscriptItem::boolean(true),
        SubscriptItem{SubscriptItem::Tuple{{item_int(1), item_int(2)}}},
        SubscriptItem::boolean(true)},
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    ConstraintNamespace ns;
    auto got = ns.register_instances("c", singles(c.items), derived("c"));
    ASSERT_TRUE(got) << c.what;
    std::vector<std::int64_t> components;
    for (const auto& instance : *got) components.push_back(instance.ommx_subscript.at(0));
    EXPECT_EQ(components, c.components) << c.what;
  }
}

TEST(ConstraintNamespace, IntegerAndIntegralFloatAreOneSubscript) {
  ConstraintNamespace ns;
  auto first = ns.register_instances("c", singles({item_int(1)}), derived("c"));
  auto second = ns.register_instances("c", singles({item_float(1.0)}), derived("c"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)[0].id, (*second)[0].id);
  EXPECT_EQ(ns.id_of("c", {item_float(1.0)}), std::optional<std::uint64_t>(0));
}

TEST(ConstraintNamespace, RepeatedSubscriptInOneCallTakesTwoIds) {
  ConstraintNamespace ns;
  auto got = ns.register_instances("c", singles({item_text("a"), item_text("a")}), derived("c"));
  ASSERT_TRUE(got);
  EXPECT_EQ(ids_of(*got), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(ns.id_of("c", {item_text("a")}), std::optional<std::uint64_t>(1));
}

// A later registration gives the k-th occurrence of a subscript the k-th id it received, and a
// new id to an occurrence beyond those; the index keeps answering with the latest instance.
TEST(ConstraintNamespace, RepeatedSubscriptsKeepTheirIdsOnRecompilation) {
  struct Case {
    std::string what;
    std::vector<std::vector<SubscriptItem>> calls;  // one registration each, single items
    std::vector<std::vector<std::uint64_t>> ids;
  };
  const std::vector<Case> cases = {
      {"the same repeating domain again",
       {{item_int(0), item_int(1), item_int(0)}, {item_int(0), item_int(1), item_int(0)}},
       {{0, 1, 2}, {0, 1, 2}}},
      {"two subscripts repeating in turn",
       {{item_int(0), item_int(1), item_int(0), item_int(1)},
        {item_int(0), item_int(1), item_int(0), item_int(1)}},
       {{0, 1, 2, 3}, {0, 1, 2, 3}}},
      {"fewer occurrences take the first ids",
       {{item_text("a"), item_text("a"), item_text("a")}, {item_text("a")}},
       {{0, 1, 2}, {0}}},
      {"more occurrences take new ids",
       {{item_int(0), item_int(0)}, {item_int(0), item_int(0), item_int(0)}, {item_int(0)}},
       {{0, 1}, {0, 1, 2}, {0}}},
      {"a subscript registered once and then twice",
       {{item_int(1), item_int(2)}, {item_int(2), item_int(2)}, {item_int(2), item_int(2)}},
       {{0, 1}, {1, 2}, {1, 2}}},
      {"repeats out of registration order",
       {{item_int(1), item_int(2), item_int(3)}, {item_int(3), item_int(1), item_int(3)}},
       {{0, 1, 2}, {2, 0, 3}}},
  };
  for (const Case& c : cases) {
    ConstraintNamespace ns;
    const SharedDefinition def = derived("c");
    std::uint64_t highest = 0;
    for (std::size_t call = 0; call < c.calls.size(); ++call) {
      auto got = ns.register_instances("c", singles(c.calls[call]), def);
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(ids_of(*got), c.ids[call]) << c.what << ", call " << call;
      for (std::uint64_t id : c.ids[call]) highest = std::max(highest, id);
    }
    EXPECT_EQ(ns.next_id(), highest + 1) << c.what;
    auto listed = ns.ids_by_name("c");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), highest + 1) << c.what;
  }
  ConstraintNamespace ns;
  const auto domain = singles({item_int(0), item_int(1), item_int(0)});
  ASSERT_TRUE(ns.register_instances("c", domain, derived("c")));
  ASSERT_TRUE(ns.register_instances("c", domain, derived("c")));
  EXPECT_EQ(ns.id_of("c", {item_int(0)}), std::optional<std::uint64_t>(2));
  auto refused = ns.register_instances("c", domain, derived("other"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(diagnostics::constraint_namespace_error_code(refused.error()).number, 302u);
}

// A cursor answers as the plain lookup does, in registration order (by one comparison), out
// of it and across names; a subscript named twice in one registration keeps the later id.
TEST(ConstraintNamespace, LookupsThroughACursorAnswerAsPlainLookups) {
  ConstraintNamespace ns;
  ASSERT_TRUE(
      ns.register_instances("c", singles({item_int(0), item_int(1), item_int(2)}), derived("c")));
  ASSERT_TRUE(ns.register_instances("d", singles({item_text("a"), item_text("b"), item_text("a")}),
                                    derived("d")));
  ASSERT_TRUE(ns.register_instances("c", singles({item_int(3), item_int(4)}), derived("c")));
  const std::vector<std::pair<std::string, ConstraintSubscript>> walk = {
      {"c", {item_int(0)}},    {"c", {item_int(1)}},
      {"c", {item_int(2)}},    {"c", {item_int(3)}},
      {"c", {item_int(4)}},    {"c", {item_int(1)}},
      {"c", {item_int(9)}},    {"c", {item_int(2)}},
      {"d", {item_text("a")}}, {"d", {item_text("b")}},
      {"d", {item_text("a")}}, {"e", {item_int(0)}},
      {"c", {item_int(3)}},    {"c", {}},
  };
  ConstraintLookupCursor cursor;
  for (const auto& [name, subscript] : walk)
    EXPECT_EQ(ns.id_of(name, subscript, cursor), ns.id_of(name, subscript))
        << name << " " << subscript_text(subscript);
  EXPECT_EQ(ns.id_of("d", {item_text("a")}, cursor), std::optional<std::uint64_t>(5));
}

// Rows of a loop, each under its own name, looked up in the order of their names, out of it,
// again, with a subscript, under names never registered; while every name was added above the
// ones before (none indexed yet), after one added below them (all indexed) and after one was
// taken into the name map (a lookup that needs its family): the cursor finds what plain
// lookups find.
TEST(ConstraintNamespace, LoneNamesThroughACursorAnswerAsPlainLookups) {
  ConstraintNamespace ns;
  for (const char* name : {"r0", "r1", "r2", "r3", "r4"})
    ASSERT_TRUE(ns.register_lone_row(name, derived(name)));
  const std::vector<std::pair<std::string, ConstraintSubscript>> walk = {
      {"r0", {}}, {"r1", {}}, {"r2", {}}, {"r4", {}},
      {"r3", {}}, {"r4", {}}, {"q", {}},  {"r0", {item_int(0)}},
      {"r1", {}}, {"s", {}},  {"r2", {}}, {"r3", {}},
      {"r2", {}}, {"r0", {}},
  };
  for (int round = 0; round < 3; ++round) {
    ConstraintLookupCursor cursor;
    for (const auto& [name, subscript] : walk)
      EXPECT_EQ(ns.id_of(name, subscript, cursor), ns.id_of(name, subscript))
          << round << " " << name << " " << subscript_text(subscript);
    if (round == 0) {
      ASSERT_TRUE(ns.register_lone_row("q", derived("q")));  // below the others
    }
    if (round == 1) {
      ASSERT_TRUE(ns.distinct_run("r2"));  // "r2" now in the name map
    }
  }
  ConstraintNamespace fresh;
  for (const char* name : {"a", "b", "c"})
    ASSERT_TRUE(fresh.register_lone_row(name, derived(name)));
  ConstraintLookupCursor cursor;
  EXPECT_EQ(fresh.id_of("c", {}, cursor), std::optional<std::uint64_t>(2));
  EXPECT_EQ(fresh.id_of("b", {}, cursor), std::optional<std::uint64_t>(1));
  EXPECT_EQ(fresh.id_of("c", {}, cursor), std::optional<std::uint64_t>(2));
  EXPECT_EQ(fresh.id_of("d", {}, cursor), std::nullopt);
  EXPECT_EQ(fresh.id_of("a", {}, cursor), std::optional<std::uint64_t>(0));
}

// Names added in order, left out of the index or in it, looked up through a walk's place at
// every stride, forwards and back: each finds its entry's id (the walk's search of those names
// when no index holds them), wherever the lookup before it left the place; names between them
// find none.
TEST(LoneNames, AWalkFindsNamesAddedInOrderAtAnyStride) {
  constexpr int n = 2000;
  auto name = [](int at) { return "r" + std::to_string(10000 + at); };
  for (int stride : {1, 2, 3, 7, 64, 999}) {
    for (bool back : {false, true}) {
      for (bool indexed : {false, true}) {
        LoneNames names;
        for (int k = 0; k < n; ++k)
          names.add(name(k), nullptr, derived(name(k)), static_cast<std::uint64_t>(k), indexed);
        std::size_t next = 0;
        for (int k = 0; k * stride < n; ++k) {
          const int at = back ? n - 1 - k * stride : k * stride;
          EXPECT_EQ(names.find(name(at), next), std::optional<std::uint64_t>(at))
              << stride << " " << back << " " << at;
        }
        for (int k = 0; k * stride < n; ++k) {
          const int at = back ? n - 1 - k * stride : k * stride;
          EXPECT_EQ(names.find(name(at) + "a", next), std::nullopt) << at;
          EXPECT_EQ(names.find(name(at), next), std::optional<std::uint64_t>(at)) << at;
        }
      }
    }
  }
}

// An entry taken out is found by no walk, neither at the walk's place nor one past it.
TEST(LoneNames, AWalkFindsNoEntryTakenOut) {
  LoneNames names;
  for (const char* name : {"a", "b", "c", "d"}) names.add(name, nullptr, derived(name), 0, true);
  LoneNames::Entry out;
  ASSERT_TRUE(names.take("b", out));
  ASSERT_TRUE(names.take("c", out));
  std::size_t next = 0;
  EXPECT_EQ(names.find("a", next), std::optional<std::uint64_t>(0));
  EXPECT_EQ(names.find("c", next), std::nullopt);
  EXPECT_EQ(names.find("b", next), std::nullopt);
  EXPECT_EQ(names.find("d", next), std::optional<std::uint64_t>(0));
}

// Rows past many growths of the index: a thousand named in order (none indexed), then some
// below them and some above, interleaved, each taking all before it into the index, and one
// taken into the name map: every row is found under its name, by a plain lookup and through a
// cursor, with its id in the order it was registered; names never registered are not.
TEST(ConstraintNamespace, LoneNamesFoundAcrossGrowthsOfTheirIndex) {
  ConstraintNamespace ns;
  std::vector<std::string> names;
  for (int k = 0; k < 1000; ++k) names.push_back("r" + std::to_string(1000 + k));
  for (int k = 0; k < 300; ++k) {
    names.push_back("q" + std::to_string(1000 + k));  // below every "r"
    names.push_back("s" + std::to_string(1000 + k));  // above every name before
  }
  for (const std::string& name : names) ASSERT_TRUE(ns.register_lone_row(name, derived(name)));
  ASSERT_TRUE(ns.distinct_run("r1500"));
  for (int round = 0; round < 2; ++round) {
    ConstraintLookupCursor cursor;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::optional<std::uint64_t> id(k);
      EXPECT_EQ(ns.id_of(names[k], {}), id) << names[k];
      EXPECT_EQ(ns.id_of(names[k], {}, cursor), id) << names[k];
    }
    for (const char* unknown : {"r0999", "r2000", "q0", "s9999", "p"}) {
      EXPECT_EQ(ns.id_of(unknown, {}), std::nullopt) << unknown;
      EXPECT_EQ(ns.id_of(unknown, {}, cursor), std::nullopt) << unknown;
    }
  }
}

// Only a name registered once, compactly, over subscripts known to be distinct is read as one
// run of ids without lookups; any other answers none, and its lookups go one by one.
TEST(ConstraintNamespace, ADistinctRegistrationInOnePieceIsOneRunOfIds) {
  auto compact = [](std::size_t count, bool distinct) {
    auto cells = std::make_shared<CompactSubscripts>(1);
    for (std::size_t k = 0; k < count; ++k) {
      cells->add_integer(static_cast<std::int64_t>(k));
      cells->end_instance();
    }
    cells->set_known_distinct(distinct);
    return cells;
  };
  ConstraintNamespace ns;
  ASSERT_TRUE(ns.register_instances("single", {{}}, derived("single")));
  ASSERT_TRUE(ns.register_compact("range", compact(3, true), derived("range")));
  ASSERT_TRUE(ns.register_compact("unknown_distinct", compact(2, false), derived("u")));
  ASSERT_TRUE(ns.register_compact("twice", compact(2, true), derived("twice")));
  ASSERT_TRUE(ns.register_compact("twice", compact(4, true), derived("twice")));
  ASSERT_TRUE(ns.register_instances("listed", singles({item_int(0), item_int(1)}), derived("l")));
  // Another definition of the name over an empty domain, registered first.
  ASSERT_TRUE(ns.register_compact("after_empty", compact(0, true), derived("empty")));
  ASSERT_TRUE(ns.register_compact("after_empty", compact(2, true), derived("after_empty")));
  using Run = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(ns.distinct_run("range"), Run({1, 4}));
  for (const char* name : {"single", "unknown_distinct", "twice", "listed", "after_empty", "never"})
    EXPECT_EQ(ns.distinct_run(name), std::nullopt) << name;
}

TEST(ConstraintNamespace, LookupsOfUnknownNamesAndSubscripts) {
  ConstraintNamespace ns;
  auto unknown = ns.ids_by_name("c");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(namespace_message(unknown.error()),
            "Unknown constraint name `c`: no matching constraint was found in the compiled model");
  EXPECT_EQ(ns.id_of("c", {}), std::nullopt);

  // A family created only by a failed registration lists nothing.
  ASSERT_TRUE(ns.register_instances("d", singles({item_int(1)}), derived("one")));
  ASSERT_FALSE(
      ns.register_instances("e", {{item_int(1)}, {item_int(1), item_int(2)}}, derived("e")));
  auto empty = ns.ids_by_name("e");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(ns.id_of("d", {item_int(2)}), std::nullopt);

  // An empty family registration (a family over an empty domain) gives no instance.
  auto none = ns.register_instances("f", {}, derived("f"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ConstraintNamespace, DebugFormsOfRefusals) {
  ConstraintNamespace ns;
  ASSERT_TRUE(ns.register_instances("c", {{item_int(1), item_text("a")}}, derived("first")));
  auto conflict = ns.register_instances("c", {{item_int(1), item_text("a")}}, derived("second"));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(
      support::debug_string(conflict.error()),
      "ConflictingDefinition { name: \"c\", subscript: ConstraintSubscript([Constant(Integer(1)), "
      "String(\"a\")]), existing: Derived(Other { source: \"first\" }), new: Derived(Other { "
      "source: \"second\" }) }");
  auto size = ns.register_instances("c", {{item_float(0.5)}}, derived("first"));
  ASSERT_FALSE(size);
  EXPECT_EQ(support::debug_string(size.error()),
            "SubscriptSizeError { name: \"c\", expected: 2, subscript: "
            "ConstraintSubscript([Constant(Float(0.5))]) }");
  // The held subscript indents with the record in the indented layout.
  EXPECT_EQ(support::debug_string_alternate(size.error()),
            "SubscriptSizeError {\n    name: \"c\",\n    expected: 2,\n    subscript: "
            "ConstraintSubscript(\n        [\n            Constant(\n                Float(\n"
            "                    0.5,\n                ),\n            ),\n        ],\n    ),\n}");
  EXPECT_EQ(support::debug_string(Error{Error::UnknownId{3}}), "UnknownId(ConstraintId(3))");
  EXPECT_EQ(support::debug_string(Error{Error::UnknownName{"c"}}), "UnknownName(\"c\")");
}

TEST(ConstraintSubscriptText, ItemsAndSubscripts) {
  struct Case {
    ConstraintSubscript subscript;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{item_int(3), item_text("a\"b")}, "3, \"a\\\"b\""},
      {{item_float(2.0), item_float(0.25), item_float(-1e20)}, "2, 0.25, -100000000000000000000"},
      {{SubscriptItem::boolean(false),
        SubscriptItem{SubscriptItem::Tuple{{item_int(1), item_text("x")}}}},
       "false, 1, \"x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(subscript_text(c.subscript), c.text);
}

TEST(ConstraintDefinitionText, DerivedKinds) {
  using D = DerivedConstraint;
  EXPECT_EQ(definition_text(ConstraintDefinition{
                D{D::DuplicatedOneHotVariables{.dec_var_id = 4, .constraint_id = 2}}}),
            "derived one-hot constraint for decision variable 4 (from constraint 2)");
  EXPECT_EQ(definition_text(ConstraintDefinition{
                D{D::DuplicatedSOS1Variables{.constraint_ids = {1, 3}, .dec_var_id = 5}}}),
            "derived SOS1 constraint for decision variable 5 (from constraints 1, 3)");
  EXPECT_TRUE(same_definition(ConstraintDefinition{D{D::DuplicatedSOS1Variables{
                                  .constraint_ids = {1, 3}, .dec_var_id = 5}}},
                              ConstraintDefinition{D{D::DuplicatedSOS1Variables{
                                  .constraint_ids = {1, 3}, .dec_var_id = 5}}}));
  EXPECT_FALSE(same_definition(
      ConstraintDefinition{D{D::DuplicatedOneHotVariables{.dec_var_id = 4, .constraint_id = 2}}},
      ConstraintDefinition{D{D::DuplicatedOneHotVariables{.dec_var_id = 4, .constraint_id = 3}}}));
  EXPECT_EQ(support::debug_string(ConstraintDefinition{
                D{D::DuplicatedSOS1Variables{.constraint_ids = {1, 3}, .dec_var_id = 5}}}),
            "Derived(DuplicatedSOS1Variables { dec_var_id: 5, constraint_ids: [1, 3] })");
}

// Subscripts of pairs, the first of each pair a text when `texts` says so; part `p` of `count`
// instances, its items' components set to tell them apart.
CompactSubscripts subscripts_part(std::size_t p, std::size_t count, bool texts) {
  CompactSubscripts part(2);
  part.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto n = static_cast<std::int64_t>(p * count + k);
    if (texts)
      part.add_item(item_text("l" + std::to_string(n)));
    else
      part.add_integer(n);
    part.add_integer(-n);
    part.end_instance();
  }
  for (std::size_t n = 0; n < part.item_count(); ++n)
    part.set_item_component(n, static_cast<std::int64_t>(1000 * p + n));
  return part;
}

// Parts taken in at once (long enough to be copied on several threads) hold what the same
// parts appended one by one hold: every cell, item and component, whichever parts have texts.
TEST(CompactSubscripts, PartsTakenInAtOnceAreThePartsAppendedInTurn) {
  const std::vector<std::vector<bool>> cases = {{true, true, true, true},
                                                {true, false, true},
                                                {false, true, true},
                                                {false, false, true},
                                                {true, true, false}};
  constexpr std::size_t kCount = 20'000;
  for (const std::vector<bool>& texts : cases) {
    CompactSubscripts at_once = subscripts_part(0, 3, texts[0]);
    CompactSubscripts in_turn = subscripts_part(0, 3, texts[0]);
    std::vector<CompactSubscripts> parts;
    for (std::size_t p = 1; p < texts.size(); ++p)
      parts.push_back(subscripts_part(p, kCount, texts[p]));
    std::vector<CompactSubscripts*> pointers;
    for (CompactSubscripts& part : parts) pointers.push_back(&part);
    for (std::size_t p = 1; p < texts.size(); ++p)
      in_turn.append(subscripts_part(p, kCount, texts[p]));
    at_once.append(pointers);
    ASSERT_EQ(at_once.size(), in_turn.size());
    ASSERT_EQ(at_once.item_count(), in_turn.item_count());
    for (std::size_t k = 0; k < in_turn.size(); ++k) {
      ASSERT_EQ(at_once.subscript(k), in_turn.subscript(k)) << k;
      for (std::size_t i = 0; i < 2; ++i)
        ASSERT_EQ(at_once.component(k, i), in_turn.component(k, i));
    }
  }
}

// A label set of texts that escape, an integer and an empty text.
std::shared_ptr<const LabelTexts> odd_label_texts() {
  auto labels = std::make_shared<model::CategoryLabelValues>();
  for (const char* text : {"a", "q\"", "b\\", "", "t\x01"})
    labels->insert(containers::SubscriptItem::string(text));
  labels->insert(containers::SubscriptItem::integer(-3));
  return std::make_shared<const LabelTexts>(std::move(labels));
}

TEST(LabelTexts, EachLabelsTextIsItsItemsJsonText) {
  const auto texts = odd_label_texts();
  const std::vector<std::string> want = {R"("a")", R"("q\"")",     R"("b\\")",
                                         R"("")",  R"("t\u0001")", "-3"};
  ASSERT_EQ(texts->size(), want.size());
  for (std::size_t n = 0; n < want.size(); ++n) {
    EXPECT_EQ(texts->text(n), want[n]) << n;
    std::string json;
    containers::serialize_value_json(texts->item(n), json);
    EXPECT_EQ(json, want[n]) << n;
  }
}

// Label cells among items and integers, in parts taken in at once and in turn: each keeps its
// label's item and text, its component is set once per label, and a label of another set at a
// position is kept as an item.
TEST(CompactSubscripts, LabelCellsKeepTheirLabelsInPartsAndInTurn) {
  const auto texts = odd_label_texts();
  const auto other = odd_label_texts();
  auto part = [&](std::size_t p, std::size_t count) {
    CompactSubscripts cells(2);
    cells.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t n = p * count + k;
      if (n % 7 == 3)
        cells.add_item(item_text("x" + std::to_string(n)));
      else
        cells.add_label(0, n % 11 == 5 ? other : texts, n % 5);
      cells.add_integer(static_cast<std::int64_t>(n));
      cells.end_instance();
    }
    return cells;
  };
  constexpr std::size_t kCount = 40'000;
  CompactSubscripts at_once = part(0, 3);
  CompactSubscripts in_turn = part(0, 3);
  std::vector<CompactSubscripts> parts;
  for (std::size_t p = 1; p < 4; ++p) parts.push_back(part(p, kCount));
  std::vector<CompactSubscripts*> pointers;
  for (CompactSubscripts& p : parts) pointers.push_back(&p);
  at_once.append(pointers);
  for (std::size_t p = 1; p < 4; ++p) in_turn.append(part(p, kCount));
  for (CompactSubscripts* cells : {&at_once, &in_turn}) {
    ASSERT_EQ(cells->size(), 3 + 3 * kCount);
    EXPECT_TRUE(cells->has_non_integers());
    for (std::size_t k = 0; k < cells->size(); ++k) {
      const std::size_t n = k < 3 ? k : (k - 3) % kCount + ((k - 3) / kCount + 1) * kCount;
      const bool item = n % 7 == 3 || n % 11 == 5;
      ASSERT_EQ(cells->is_label(k, 0), !item) << k;
      const SubscriptItem want =
          n % 7 == 3 ? item_text("x" + std::to_string(n)) : texts->item(n % 5);
      ASSERT_EQ(cells->subscript(k),
                (ConstraintSubscript{want, item_int(static_cast<std::int64_t>(n))}));
      if (!item) {
        ASSERT_EQ(cells->label_text(k, 0), texts->text(n % 5));
        if (!cells->label_component_set(k, 0))
          cells->set_component(k, 0, static_cast<std::int64_t>(10 + n % 5));
        ASSERT_EQ(cells->component(k, 0), static_cast<std::int64_t>(10 + n % 5));
      }
    }
  }
}

}  // namespace
}  // namespace bq::compiler
