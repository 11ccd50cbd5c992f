// A constraint's name held in place up to 23 bytes and on the heap past that: every copy, move
// and assignment between the two kinds keeps the bytes (NUL and 0x7f among them) and leaves a
// moved-from name empty and usable.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/constraint_name.h"

namespace bq::model {
namespace {

using namespace std::string_literals;

// Texts either side of the room held in place, with the bytes a tag could be mistaken for.
std::vector<std::string> name_texts() {
  return {""s,
          "c"s,
          std::string(22, 'n'),
          std::string(23, 'n'),
          std::string(24, 'n'),
          std::string(22, 'n') + "\x7f"s,
          std::string(23, 'n') + "\x7f"s,
          "a\0b"s,
          std::string(23, '\0'),
          std::string(30, '\x7f'),
          "conf_123456_654321_12"s};
}

TEST(ConstraintName, HoldsItsBytesEitherSideOfTheRoomHeldInPlace) {
  for (const std::string& text : name_texts()) {
    const ConstraintName name(text);
    EXPECT_EQ(name.view(), text);
    EXPECT_EQ(name.size(), text.size());
    EXPECT_EQ(name.empty(), text.empty());
    EXPECT_TRUE(name == std::string_view(text));
  }
}

TEST(ConstraintName, CopiesAndMovesKeepTheBytes) {
  for (const std::string& text : name_texts()) {
    ConstraintName name(text);
    ConstraintName copy(name);
    EXPECT_EQ(copy.view(), text);
    EXPECT_EQ(name.view(), text);
    ConstraintName moved(std::move(name));
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(name.empty());  // NOLINT(bugprone-use-after-move): left empty on purpose
    name = ConstraintName("again");
    EXPECT_EQ(name.view(), "again");
    EXPECT_TRUE(copy == moved);
  }
}

TEST(ConstraintName, AssignmentsBetweenBothKindsKeepTheBytes) {
  const std::vector<std::string> texts = name_texts();
  for (const std::string& target : texts) {
    for (const std::string& source : texts) {
      ConstraintName copied(target);
      const ConstraintName from(source);
      copied = from;
      EXPECT_EQ(copied.view(), source);
      EXPECT_EQ(from.view(), source);
      ConstraintName moved(target);
      ConstraintName taken(source);
      moved = std::move(taken);
      EXPECT_EQ(moved.view(), source);
      EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move)
    }
    ConstraintName self(target);
    const ConstraintName& alias = self;
    self = alias;
    EXPECT_EQ(self.view(), target);
  }
}

TEST(ConstraintName, EqualOnlyToTheSameBytes) {
  EXPECT_FALSE(ConstraintName(std::string(23, 'n')) == ConstraintName(std::string(24, 'n')));
  EXPECT_FALSE(ConstraintName("a\0b"s) == ConstraintName("a"));
  EXPECT_TRUE(ConstraintName(std::string(40, 'x')) == ConstraintName(std::string(40, 'x')));
}

TEST(ConstraintName, DebugFormIsTheQuotedText) {
  EXPECT_EQ(support::debug_string(ConstraintName("pair1")), support::debug_string("pair1"s));
}

}  // namespace
}  // namespace bq::model
