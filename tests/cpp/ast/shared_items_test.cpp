// A list of shared items keeps every item where it was and as it was: past the items allocated
// alone and across the rooms of several, in copies that append on their own, copies assigned
// over a list that had room left, and lists moved.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ast/shared_items.h"

namespace bq::ast {
namespace {

// An item that owns memory, so that a room's items destroyed twice or never show up under the
// sanitizers.
using SharedItem = std::vector<std::string>;

SharedItem shared_item(std::size_t k) {
  return {std::to_string(k), std::string(40, static_cast<char>('a' + k % 26))};
}

void expect_shared_items(const SharedItems<SharedItem>& list,
                         const std::vector<const SharedItem*>& where, std::size_t first_value) {
  ASSERT_EQ(list.size(), where.size());
  for (std::size_t k = 0; k < where.size(); ++k) {
    EXPECT_EQ(&list[k], where[k]) << k;
    EXPECT_EQ(list[k], shared_item(first_value + k)) << k;
  }
}

TEST(SharedItems, ItemsStayWhereTheyWereAcrossRooms) {
  SharedItems<SharedItem> list;
  std::vector<const SharedItem*> where;
  for (std::size_t k = 0; k < 100; ++k) {
    SharedItem copy = shared_item(k);
    if (k % 2 == 0)
      list.push_back(copy);
    else
      list.push_back(shared_item(k));
    where.push_back(&list[k]);
    expect_shared_items(list, where, 0);
  }
}

TEST(SharedItems, CopiesShareTheItemsAndAppendOnTheirOwn) {
  SharedItems<SharedItem> list;
  for (std::size_t k = 0; k < 30; ++k) list.push_back(shared_item(k));  // a room half full
  std::vector<const SharedItem*> where;
  for (std::size_t k = 0; k < 30; ++k) where.push_back(&list[k]);
  SharedItems<SharedItem> copy = list;
  SharedItems<SharedItem> assigned;
  for (std::size_t k = 0; k < 20; ++k) assigned.push_back(shared_item(500 + k));
  assigned = list;
  for (std::size_t k = 30; k < 60; ++k) {
    copy.push_back(shared_item(1000 + k));
    assigned.push_back(shared_item(2000 + k));
    list.push_back(shared_item(k));
  }
  for (std::size_t k = 0; k < 30; ++k) {
    EXPECT_EQ(&copy[k], where[k]);
    EXPECT_EQ(&assigned[k], where[k]);
  }
  for (std::size_t k = 30; k < 60; ++k) {
    EXPECT_EQ(copy[k], shared_item(1000 + k));
    EXPECT_EQ(assigned[k], shared_item(2000 + k));
    where.push_back(&list[k]);
  }
  expect_shared_items(list, where, 0);
  // The items outlive the list they were made in, held by a copy alone.
  SharedItems<SharedItem> moved = std::move(list);
  list = SharedItems<SharedItem>();
  expect_shared_items(moved, where, 0);
  moved = SharedItems<SharedItem>();
  for (std::size_t k = 0; k < 30; ++k) EXPECT_EQ(copy[k], shared_item(k));
}

}  // namespace
}  // namespace bq::ast
