#include <gtest/gtest.h>

#include "support/interner.h"

#include <optional>
#include <string>
#include <vector>

using bq::support::Symbol;

TEST(Interner, SameTextSameSymbolInFirstInternOrder) {
  Symbol a = Symbol::intern("interner-test-alpha");
  Symbol b = Symbol::intern("interner-test-beta");
  EXPECT_EQ(a, Symbol::intern("interner-test-alpha"));
  EXPECT_NE(a, b);
  EXPECT_LT(a.index(), b.index());
  EXPECT_EQ(b.text(), "interner-test-beta");
  EXPECT_EQ(Symbol::find("interner-test-alpha"), a);
  EXPECT_FALSE(Symbol::find("interner-test-never-interned").valid());
}

TEST(Interner, EmptyAndEmbeddedNulTextsAreDistinct) {
  using namespace std::string_literals;
  Symbol empty = Symbol::intern("");
  Symbol nul = Symbol::intern("a\0b"s);
  EXPECT_NE(empty, nul);
  EXPECT_EQ(nul.text(), "a\0b"s);
  EXPECT_EQ(empty.text(), "");
}

// Leased symbols: fresh names made up for every lambda built are freed once nothing leases
// them, their numbers reused, while interning the same text makes one permanent.
TEST(InternerLeases, ALeasedSymbolLivesWhileALeaseOfItDoes) {
  std::optional<bq::support::SymbolLease> lease = Symbol::intern_leased("interner-lease-a_1");
  ASSERT_TRUE(lease.has_value());
  const Symbol symbol = lease->symbol();
  EXPECT_EQ(symbol.text(), "interner-lease-a_1");
  EXPECT_EQ(Symbol::find("interner-lease-a_1"), symbol);
  // Taken: a second lease of the same text is refused, so the caller draws another name.
  EXPECT_FALSE(Symbol::intern_leased("interner-lease-a_1").has_value());

  bq::support::SymbolLease copy = *lease;
  lease.reset();
  EXPECT_EQ(Symbol::find("interner-lease-a_1"), symbol);  // the copy still holds it
  copy = bq::support::SymbolLease();
  EXPECT_FALSE(Symbol::find("interner-lease-a_1").valid());

  // The freed number goes to the next leased symbol; permanent symbols never take it.
  const Symbol permanent = Symbol::intern("interner-lease-permanent");
  EXPECT_NE(permanent, symbol);
  std::optional<bq::support::SymbolLease> next = Symbol::intern_leased("interner-lease-b_2");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->symbol(), symbol);
  EXPECT_EQ(next->symbol().text(), "interner-lease-b_2");
}

TEST(InternerLeases, InterningALeasedTextMakesItPermanent) {
  std::optional<bq::support::SymbolLease> lease = Symbol::intern_leased("interner-lease-c_3");
  ASSERT_TRUE(lease.has_value());
  const Symbol leased = lease->symbol();
  EXPECT_EQ(Symbol::intern("interner-lease-c_3"), leased);
  lease.reset();
  EXPECT_EQ(Symbol::find("interner-lease-c_3"), leased);
  EXPECT_EQ(leased.text(), "interner-lease-c_3");
  // Permanent now: it cannot be leased again.
  EXPECT_FALSE(Symbol::intern_leased("interner-lease-c_3").has_value());
}

// Texts met again in the order they were first interned are found through the number after
// the last one found; a leased text found that way becomes permanent all the same.
TEST(InternerLeases, TextsMetInTheirOrderKeepTheirSymbolsAndLeases) {
  std::vector<Symbol> made;
  for (int k = 0; k < 20; ++k)
    made.push_back(Symbol::intern("interner-order-" + std::to_string(k)));
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 20; ++k) {
      EXPECT_EQ(Symbol::intern("interner-order-" + std::to_string(k)), made[k]);
      EXPECT_EQ(Symbol::find("interner-order-" + std::to_string(k)), made[k]);
    }
  }
  EXPECT_FALSE(Symbol::find("interner-order-20").valid());
  EXPECT_EQ(Symbol::intern(""), Symbol::intern(""));

  std::optional<bq::support::SymbolLease> lease = Symbol::intern_leased("interner-order-leased");
  ASSERT_TRUE(lease.has_value());
  const Symbol leased = lease->symbol();
  ASSERT_GT(leased.index(), 0u);
  const std::string before(Symbol::from_index(leased.index() - 1).text());
  if (!before.empty()) Symbol::intern(before);  // the leased number comes next in order
  EXPECT_EQ(Symbol::intern("interner-order-leased"), leased);
  lease.reset();
  EXPECT_EQ(Symbol::find("interner-order-leased"), leased);
  EXPECT_EQ(leased.text(), "interner-order-leased");
}

TEST(InternerLeases, ManyReleasedLeasesReuseFewNumbers) {
  std::optional<bq::support::SymbolLease> first = Symbol::intern_leased("interner-lease-many_0");
  ASSERT_TRUE(first.has_value());
  const std::uint32_t base = first->symbol().index();
  first.reset();
  for (int k = 1; k < 10000; ++k) {
    auto lease = Symbol::intern_leased("interner-lease-many_" + std::to_string(k));
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(lease->symbol().index(), base);
  }
}

// The table grows many times over, with released leases' tombstones among the texts: every
// text keeps its symbol, and a released lease's text is no longer found.
TEST(InternerLeases, TextsKeepTheirSymbolsAsTheTableGrowsAmongReleasedLeases) {
  std::vector<Symbol> symbols;
  for (int k = 0; k < 100000; ++k) {
    symbols.push_back(Symbol::intern("interner-growth_" + std::to_string(k)));
    if (k % 3 == 0) {
      auto lease = Symbol::intern_leased("interner-growth-lease_" + std::to_string(k));
      ASSERT_TRUE(lease.has_value());
    }
  }
  for (int k = 0; k < 100000; ++k) {
    const std::string text = "interner-growth_" + std::to_string(k);
    ASSERT_EQ(Symbol::find(text), symbols[static_cast<std::size_t>(k)]) << text;
    ASSERT_EQ(symbols[static_cast<std::size_t>(k)].text(), text);
  }
  EXPECT_FALSE(Symbol::find("interner-growth-lease_300").valid());
}

// Numbers no text was given have none, up to the last one a symbol can have: the chunks of
// texts are made only as numbers reach them.
TEST(Interner, NumbersNeverHandedOutHaveNoText) {
  Symbol::intern("interner-test-some-text");
  for (const std::uint32_t index :
       {std::uint32_t{3'000'000}, std::uint32_t{1} << 31, std::uint32_t{0xfffffffe}}) {
    const Symbol unknown = Symbol::from_index(index);
    ASSERT_TRUE(unknown.valid()) << index;
    EXPECT_EQ(unknown.text(), "") << index;
  }
}
