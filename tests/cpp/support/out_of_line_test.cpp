/*
 * Checks that two holders, one for an optional string and one for any value type, behave like the
 * value they hold: equality, printing and conversion follow the contents, and a copy shares
 * nothing with its source. The copy tests destroy the source before reading the copies, so a copy
 * that still leaned on it would read freed memory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/debug_writer.h"
#include "support/out_of_line.h"
#include "support/rare_text.h"

namespace {

using bq::support::debug_string;
using bq::support::OutOfLine;
using bq::support::RareText;

// A text held out of line reads, compares and prints as the optional it replaces.
TEST(RareText, ReadsComparesAndPrintsAsTheOptional) {
  // Absent and empty are separate entries, so the pairwise check below also demands that an empty
  // text differs from no text.
  const std::vector<std::optional<std::string>> texts = {
      std::nullopt, std::string(), std::string("a"), std::string("a longer text than fits inline")};
  for (const auto& a : texts) {
    const RareText held(a);
    EXPECT_EQ(held.has_value(), a.has_value());
    EXPECT_EQ(held.to_optional(), a);
    EXPECT_EQ(debug_string(held), debug_string(a));
    for (const auto& b : texts) EXPECT_EQ(held == RareText(b), a == b) << debug_string(a);
  }
}

TEST(RareText, CopiesOwnTheirText) {
  auto original = std::make_unique<RareText>(std::optional<std::string>("kept after its source"));
  RareText copy(*original);
  RareText assigned;
  assigned = *original;
  original.reset();
  EXPECT_EQ(*copy, "kept after its source");
  EXPECT_EQ(*assigned, "kept after its source");
  RareText moved(std::move(copy));
  EXPECT_EQ(*moved, "kept after its source");
  assigned = RareText(std::nullopt);
  EXPECT_FALSE(assigned);
}

TEST(OutOfLine, ComparesByValueAndCopiesDeeply) {
  using Held = OutOfLine<std::vector<int>>;
  auto original = std::make_unique<Held>(std::vector<int>{1, 2});
  Held copy(*original);
  // The first star on the right opens the unique_ptr, the second the holder, so two element
  // addresses are compared.
  EXPECT_NE(&*copy, &**original);
  EXPECT_EQ(copy, *original);
  EXPECT_NE(copy, Held(std::vector<int>{1}));
  Held assigned(std::vector<int>{});
  assigned = *original;
  original.reset();
  EXPECT_EQ(assigned, copy);
  const std::vector<int>& read = copy;  // read as the value itself
  EXPECT_EQ(read.size(), 2U);
  EXPECT_EQ(debug_string(copy), debug_string(std::vector<int>{1, 2}));
}

}  // namespace
