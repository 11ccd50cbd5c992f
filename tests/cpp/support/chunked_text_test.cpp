// The chunked text: what is appended reads back whole and in order, whatever the sizes of the
// pieces against the chunk boundaries (the doubling first chunks and the mapped megabytes) and the
// 64 KiB pieces a chunk gives back as it is moved out, and
// moving it out leaves it empty and reusable. A string moved out, or into a chunked text, the same
// way, its pages given back as they are copied, arrives whole.
#include "support/chunked_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace bq::support {
namespace {

// A text of `total` bytes appended in pieces of `piece` bytes (the last one shorter), each
// byte telling its place, so that a piece lost, doubled or moved shows.
std::string appended(ChunkedText& text, std::size_t total, std::size_t piece) {
  std::string expected;
  for (std::size_t at = 0; at < total;) {
    std::string part;
    for (std::size_t k = 0; k < piece && at < total; ++k, ++at)
      part.push_back(static_cast<char>('a' + (at * 7 + at / 251) % 26));
    text.append(part);
    expected += part;
  }
  return expected;
}

TEST(ChunkedText, ReadsBackWhatWasAppendedAcrossChunkBoundaries) {
  struct Case {
    std::size_t total, piece;
  };
  const std::vector<Case> cases = {
      {0, 1},
      {1, 1},
      {1023, 1},
      {1024, 1},
      {1025, 1},
      {3000, 7},
      {5000, 5000},
      {64 << 10, 1000},          // the chunks below a piece just full
      {(64 << 10) + 1, 1000},    // a first byte in a chunk given back by pieces
      {128 << 10, 4096},         // that chunk full: given back in whole pieces
      {(192 << 10) + 5, 65536},  // and the next partly
      {1 << 20, 4096},
      {(1 << 20) + 1, 1},
      {3'000'001, 977},
      {2'500'000, 2'500'000},  // one piece over several chunks
  };
  for (const Case& c : cases) {
    ChunkedText text;
    const std::string expected = appended(text, c.total, c.piece);
    ASSERT_EQ(text.size(), c.total);
    EXPECT_TRUE(text.ascii());
    const std::string whole = text.take();
    ASSERT_EQ(whole.size(), expected.size()) << c.total << " bytes in pieces of " << c.piece;
    EXPECT_EQ(whole, expected) << c.total << " bytes in pieces of " << c.piece;
    EXPECT_EQ(text.size(), 0u);
    // Emptied, it takes a new text as a fresh one does.
    text.append("again");
    EXPECT_EQ(text.take(), "again");
  }
}

TEST(ChunkedText, MovesItsTextIntoRoomOfItsSize) {
  ChunkedText text;
  const std::string expected = appended(text, 2'100'000, 333);
  std::vector<char> room(expected.size() + 1, '#');
  text.move_to(room.data());
  EXPECT_EQ(std::string(room.data(), expected.size()), expected);
  EXPECT_EQ(room.back(), '#');  // nothing written past the text
  EXPECT_EQ(text.size(), 0u);
}

TEST(ChunkedText, TellsATextBeyondAsciiInAnyChunk) {
  // A byte of 0x80 or more at the start, inside the first chunks, in a mapped chunk, last.
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1500}, std::size_t{1'600'000}, std::size_t{1'999'999}}) {
    ChunkedText text;
    std::string expected(2'000'000, 'x');
    expected[at] = '\xc3';
    for (std::size_t k = 0; k < expected.size(); k += 1000)
      text.append(std::string_view(expected).substr(k, 1000));
    EXPECT_FALSE(text.ascii()) << "at " << at;
    EXPECT_EQ(text.take(), expected);
  }
}

TEST(ChunkedText, MovedWhole) {
  ChunkedText text;
  const std::string expected = appended(text, 1'500'000, 100);
  ChunkedText moved(std::move(text));
  EXPECT_EQ(text.size(), 0u);  // NOLINT(bugprone-use-after-move): left empty
  ChunkedText assigned;
  assigned.append("dropped");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.take(), expected);
}

// Sizes against the pages and the 64 KiB pieces a string gives back as it is copied: a page
// dropped before its bytes are copied, or past what is copied, shows as bytes lost.
const std::size_t kStringSizes[] = {
    0, 15, 4095, 4097, 64 << 10, (64 << 10) + 1, (192 << 10) + 4099, 2'100'001};

TEST(MoveStringTo, CopiesTheWholeTextGivingBackOnlyWhatIsCopied) {
  for (const std::size_t size : kStringSizes) {
    ChunkedText scratch;
    const std::string expected = appended(scratch, size, 4096);
    std::string text = expected;
    std::vector<char> room(size + 1, '#');
    move_string_to(text, room.data());
    EXPECT_EQ(std::string(room.data(), size), expected) << size << " bytes";
    EXPECT_EQ(room.back(), '#') << size << " bytes";  // nothing written past the text
    EXPECT_TRUE(text.empty());
  }
}

TEST(ChunkedText, AppendsAStringMovedIntoItAfterWhatItHolds) {
  for (const std::size_t size : kStringSizes) {
    ChunkedText text;
    text.append("before ");
    ChunkedText scratch;
    const std::string expected = appended(scratch, size, 4096);
    std::string part = expected;
    text.append_moving(part);
    EXPECT_TRUE(part.empty());
    // The string emptied takes the next part, as a row's text after a row's.
    part = "after";
    text.append_moving(part);
    EXPECT_EQ(text.take(), "before " + expected + "after") << size << " bytes";
  }
}

TEST(ChunkedText, JoinsAnotherTextsChunksAfterWhatItHolds) {
  // Either side empty, a first chunk partly filled, a side over a mapped chunk and into the next;
  // ascii() reads the joined chunks, the last one full or not, and what comes next follows.
  struct Case {
    std::size_t first, second;
  };
  const std::vector<Case> cases = {
      {0, 0}, {0, 5000}, {5000, 0}, {700, 3000}, {1024, 1024}, {1'500'000, 70'000}, {10, 2'200'000},
  };
  for (const Case& c : cases) {
    ChunkedText text;
    const std::string first = appended(text, c.first, 333);
    ChunkedText other;
    const std::string second = appended(other, c.second, 1000);
    text.append_chunks(std::move(other));
    EXPECT_EQ(other.size(), 0u);  // NOLINT(bugprone-use-after-move): left empty
    ASSERT_EQ(text.size(), c.first + c.second);
    EXPECT_TRUE(text.ascii());
    text.append("after\xc3");
    EXPECT_FALSE(text.ascii()) << c.first << " then " << c.second;
    EXPECT_EQ(text.take(), first + second + "after\xc3") << c.first << " then " << c.second;
  }
}

}  // namespace
}  // namespace bq::support
