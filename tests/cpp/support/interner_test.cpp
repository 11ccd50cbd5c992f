#include <gtest/gtest.h>

#include "support/interner.h"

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
