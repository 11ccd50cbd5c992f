// Named functions: ids per (name, subscript keys), kept across compilations; the OMMX messages
// of exactly the ids a compilation inserted; lookups by name and the anonymous names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/namespace/named_function/named_function_namespace.h"

namespace bq::compiler {
namespace {

// Exercises the numbering of named functions and the messages written for them. Each test inserts
// functions into a namespace, collects the returned ids and passes them to to_ommx, which writes
// only the ids it is given. An id belongs to a name together with its subscript keys, so inserting
// the same pair again keeps the id and replaces the function. Anonymous functions get a new id on
// each insertion.
ommx::v1::Function constant(double c) { return ommx::v1::Function{c}; }

// Lets a call site pass a braced list of items as SubscriptKeys.
SubscriptKeys keys(std::vector<containers::SubscriptItem> items) { return items; }

std::vector<std::uint64_t> function_ids(const std::vector<ommx::v1::NamedFunction>& functions) {
  std::vector<std::uint64_t> ids;
  for (const auto& f : functions) ids.push_back(f.id);
  return ids;
}

// f (a scalar) then g of shape (2), as one compilation inserts them; returns the ids.
std::vector<std::uint64_t> insert_f_and_g(NamedFunctionNamespace& ns) {
  std::vector<std::uint64_t> ids;
  ids.push_back(ns.insert(constant(1.0), "f", {}, keys({}), "the f"));
  // Each element of g is inserted separately, with its index given both as a plain integer and as
  // a key.
  for (std::int64_t i = 0; i < 2; ++i)
    ids.push_back(
        ns.insert(constant(2.0), "g", {i}, keys({containers::SubscriptItem::integer(i)}), {}));
  return ids;
}

TEST(NamedFunctionNamespace, FirstCompilationNumbersFromZero) {
  NamedFunctionNamespace ns;
  const auto ids = insert_f_and_g(ns);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2}));
  const auto out = ns.to_ommx(ids);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].name, std::optional<std::string>("f"));
  EXPECT_TRUE(out[0].subscripts.empty());
  EXPECT_EQ(out[0].parameters.at("subscripts"), "[]");
  EXPECT_EQ(out[0].description, std::optional<std::string>("the f"));
  // out follows the order of ids, so out[2] is g[1].
  EXPECT_EQ(out[2].name, std::optional<std::string>("g"));
  EXPECT_EQ(out[2].subscripts, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(out[2].parameters.at("subscripts"), "[1]");
  EXPECT_EQ(out[2].description, std::nullopt);

  const auto g = ns.named_function_ids("g");
  ASSERT_TRUE(g);
  ASSERT_EQ(g->size(), 2u);
  // Keys are listed in insertion order here, so the second entry is g[1] with id 2.
  EXPECT_EQ((*g)[1].first, keys({containers::SubscriptItem::integer(1)}));
  EXPECT_EQ((*g)[1].second, 2u);
  EXPECT_EQ(ns.named_function_ids("h"), std::nullopt);
}

TEST(NamedFunctionNamespace, RecompilationKeepsIdsAndTakesTheNewFunctions) {
  NamedFunctionNamespace ns;
  const auto first = insert_f_and_g(ns);
  std::vector<std::uint64_t> second;
  // Same name and same keys as in the first round, so the id stays 0 and only the stored function
  // changes.
  second.push_back(ns.insert(constant(7.0), "f", {}, keys({}), "the f"));
  EXPECT_EQ(second, (std::vector<std::uint64_t>{0}));
  // A key g never had takes a fresh id.
  second.push_back(
      ns.insert(constant(3.0), "g", {2}, keys({containers::SubscriptItem::integer(2)}), {}));
  EXPECT_EQ(second[1], 3u);
  // The second compilation's instance holds only what it inserted, with the new function.
  const auto out = ns.to_ommx(second);
  // Ids 1 and 2 still exist but were not inserted this time, so they are left out of the messages.
  EXPECT_EQ(function_ids(out), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(std::get<double>(out[0].function.value), 7.0);
  EXPECT_EQ(ns.next_id(), 4u);
  // The lookup by name covers both rounds: keys 0 and 1 from the first and key 2 from the second.
  EXPECT_EQ(ns.named_function_ids("g")->size(), 3u);
}

TEST(NamedFunctionNamespace, AnonymousNamesAreNeverWritten) {
  NamedFunctionNamespace ns;
  std::vector<std::uint64_t> ids;
  // Two functions without a name and with equal keys still get separate ids, because each receives
  // a generated name of its own, __anon_0 and then __anon_1.
  ids.push_back(ns.insert(constant(1.0), std::nullopt, {}, keys({}), {}));
  ids.push_back(ns.insert(constant(1.0), std::nullopt, {}, keys({}), {}));
  ids.push_back(ns.insert(constant(1.0), "__anon_x", {}, keys({}), {}));
  ids.push_back(ns.insert(constant(1.0), "__anon", {}, keys({}), {}));
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(ns.named_function_ids("__anon_0"));
  EXPECT_TRUE(ns.named_function_ids("__anon_1"));
  const auto out = ns.to_ommx(ids);
  // The first three names start with "__anon_" and are left out of the messages, even the one
  // passed in explicitly. Plain "__anon" lacks the last underscore and is written as it is.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i].name, std::nullopt) << i;
  EXPECT_EQ(out[3].name, std::optional<std::string>("__anon"));
}

TEST(NamedFunctionNamespace, KeysAsTheSubscriptsParameter) {
  struct Case {
    std::vector<containers::SubscriptItem> items;
    std::string json;
  };
  // The keys become a JSON array without spaces. The string key consists of a, a quote, b and a
  // backslash, and both special characters are escaped in the result.
  const std::vector<Case> cases = {
      {{}, "[]"},
      {{containers::SubscriptItem::integer(-3), containers::SubscriptItem::integer(0)}, "[-3,0]"},
      {{containers::SubscriptItem::string("a\"b\\"), containers::SubscriptItem::integer(1)},
       "[\"a\\\"b\\\\\",1]"},
  };
  for (const Case& c : cases) {
    NamedFunctionNamespace ns;
    // The plain subscripts are left empty, so the expected text can come only from the keys.
    const std::uint64_t id = ns.insert(constant(1.0), "k", {}, keys(c.items), {});
    EXPECT_EQ(ns.to_ommx(std::vector<std::uint64_t>{id}).at(0).parameters.at("subscripts"), c.json);
  }
}

}  // namespace
}  // namespace bq::compiler
