// SmallList across its inline bound: items kept, moved and released once each whether they live
// inline or on the heap, and subscripts of every length equal, hashing and copying as before.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ast/small_list.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// Shared counters as items: a use count says how many lists hold each one, so an item leaked,
// dropped twice or left behind by a move shows.
using Item = std::shared_ptr<const int>;
using List = SmallList<Item, 2>;

std::vector<Item> items_of(std::size_t count, int first = 0) {
  std::vector<Item> out;
  for (std::size_t k = 0; k < count; ++k)
    out.push_back(std::make_shared<const int>(first + static_cast<int>(k)));
  return out;
}
List list_of(const std::vector<Item>& items) {
  List list;
  for (const Item& item : items) list.push_back(item);
  return list;
}
void expect_holds(const List& list, const std::vector<Item>& items, long holders) {
  ASSERT_EQ(list.size(), items.size());
  EXPECT_EQ(list.empty(), items.empty());
  for (std::size_t k = 0; k < items.size(); ++k) {
    EXPECT_EQ(list[k], items[k]) << "item " << k;
    EXPECT_EQ(items[k].use_count(), holders) << "item " << k;
  }
}

// Sizes on each side of the two inline items, and past the first heap block.
constexpr std::size_t kSizes[] = {0, 1, 2, 3, 5, 9};

TEST(SmallList, PushedItemsAreHeldOnceAndReleasedWithTheList) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::vector<Item> items = items_of(size);
    {
      const List list = list_of(items);
      expect_holds(list, items, 2);
      std::size_t walked = 0;
      for (const Item& item : list) EXPECT_EQ(item, items[walked++]);
      EXPECT_EQ(walked, size);
    }
    for (const Item& item : items) EXPECT_EQ(item.use_count(), 1);
  }
}

TEST(SmallList, BuiltFromAVectorARangeOrAListOfItems) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::vector<Item> items = items_of(size);
    std::vector<Item> moved_from = items;
    const List taken(std::move(moved_from));
    EXPECT_TRUE(moved_from.empty());
    const List copied(items.begin(), items.end());
    expect_holds(taken, items, 3);
    expect_holds(copied, items, 3);
  }
  const std::vector<Item> three = items_of(3);
  const List listed{three[0], three[1], three[2]};
  expect_holds(listed, three, 2);
}

TEST(SmallList, CopiesAndMovesBetweenInlineAndHeapLists) {
  for (const std::size_t from : kSizes) {
    for (const std::size_t to : kSizes) {
      SCOPED_TRACE(::testing::Message() << from << " items over " << to);
      const std::vector<Item> source = items_of(from, 0);
      const std::vector<Item> target = items_of(to, 100);

      List copy = list_of(target);
      copy = list_of(source);  // a move assignment from a temporary
      expect_holds(copy, source, 2);
      for (const Item& item : target) EXPECT_EQ(item.use_count(), 1);

      List assigned = list_of(target);
      assigned = copy;
      expect_holds(assigned, source, 3);
      for (const Item& item : target) EXPECT_EQ(item.use_count(), 1);

      List moved(std::move(copy));
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
      expect_holds(moved, source, 3);
      copy.push_back(std::make_shared<const int>(7));  // a moved list is still usable
      EXPECT_EQ(copy.size(), 1u);
    }
  }
}

TEST(SmallList, SelfAssignmentKeepsTheItems) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::vector<Item> items = items_of(size);
    List list = list_of(items);
    List& same = list;
    list = same;
    expect_holds(list, items, 2);
    list = std::move(same);
    expect_holds(list, items, 2);
  }
}

TEST(SmallList, AnItemOfTheListPushedWhileItGrows) {
  // At the inline bound and at a full heap block the push moves the items first: the pushed
  // one must have been taken before.
  for (const std::size_t size : {std::size_t{2}, std::size_t{4}}) {
    SCOPED_TRACE(size);
    const std::vector<Item> items = items_of(size);
    List list = list_of(items);
    list.push_back(list[0]);
    list.emplace_back(list[1]);
    ASSERT_EQ(list.size(), size + 2);
    EXPECT_EQ(list[size], items[0]);
    EXPECT_EQ(list[size + 1], items[1]);
    EXPECT_EQ(items[0].use_count(), 3);
  }
}

TEST(SmallList, ClearReleasesEveryItemAndTheListTakesNewOnes) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::vector<Item> items = items_of(size);
    List list = list_of(items);
    list.reserve(size + 4);
    list.clear();
    EXPECT_TRUE(list.empty());
    for (const Item& item : items) EXPECT_EQ(item.use_count(), 1);
    const std::vector<Item> more = items_of(3, 50);
    for (const Item& item : more) list.push_back(item);
    expect_holds(list, more, 2);
  }
}

TEST(SmallList, EqualityComparesSizeThenEachItem) {
  const std::vector<Item> items = items_of(4);
  struct Case {
    std::vector<Item> a, b;
    bool equal;
  };
  const Item other = std::make_shared<const int>(0);
  const Case cases[] = {
      {{}, {}, true},
      {{items[0]}, {items[0]}, true},
      {{items[0]}, {}, false},
      {{items[0], items[1], items[2]}, {items[0], items[1], items[2]}, true},
      {{items[0], items[1], items[2]}, {items[0], items[1]}, false},
      {{items[0], items[1], items[2]}, {items[0], items[1], other}, false},
      {{items[0], items[1]}, {other, items[1]}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.size() << " and " << c.b.size() << " items");
    EXPECT_EQ(list_of(c.a) == list_of(c.b), c.equal);
    EXPECT_EQ(list_of(c.b) == list_of(c.a), c.equal);
  }
}

// x[i1, ..., in] with integer indices at the spans of `line`.
Ref subscript_at(std::vector<std::int64_t> indices, std::uint64_t line) {
  SubscriptItems<L> items;
  for (const std::int64_t i : indices) items.push_back(int_lit(i, span_at(line)));
  return located_expr<L>(
      build::subscript(fvar("x", span_at(line)),
                       Located<SubscriptItems<L>>{std::move(items), span_at(line)}),
      span_at(line));
}

TEST(SmallList, SubscriptsOfEveryLengthCompareHashAndCopyByTheirIndices) {
  const std::vector<std::vector<std::int64_t>> lengths = {
      {}, {1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4, 5}};
  for (const auto& indices : lengths) {
    SCOPED_TRACE(indices.size());
    const Ref a = subscript_at(indices, 10);
    const Ref b = subscript_at(indices, 20);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(hash_value(a->inner), hash_value(b->inner));
    const E copy = a->inner;
    EXPECT_EQ(copy, b->inner);

    std::vector<std::int64_t> longer = indices;
    longer.push_back(7);
    EXPECT_NE(*a, *subscript_at(longer, 10));
    if (!indices.empty()) {
      std::vector<std::int64_t> changed = indices;
      changed.back() += 1;
      EXPECT_NE(*a, *subscript_at(changed, 10));
    }
  }
}

}  // namespace
}  // namespace bq::ast
