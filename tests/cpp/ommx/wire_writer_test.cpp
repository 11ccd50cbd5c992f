#include "ommx/wire_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "hex.h"
#include "support/internal_error.h"

namespace bq::ommx {
namespace {

TEST(WireWriter, VarintFieldsUseSevenBitGroupsLowFirst) {
  struct Case {
    std::uint64_t value;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "08 00"},
      {1, "08 01"},
      {127, "08 7f"},
      {128, "08 80 01"},
      {300, "08 ac 02"},
      {std::numeric_limits<std::uint64_t>::max(), "08 ff ff ff ff ff ff ff ff ff 01"},
  };
  for (const auto& c : cases) {
    WireWriter out;
    out.uint64_field(1, c.value);
    EXPECT_EQ(hex(out.bytes()), c.bytes) << c.value;
    EXPECT_EQ(WireWriter::varint_size(c.value) + 1, out.bytes().size()) << c.value;
  }
}

TEST(WireWriter, NegativeInt64TakesTenBytes) {
  WireWriter out;
  out.int64_field(5, -1);
  EXPECT_EQ(hex(out.bytes()), "28 ff ff ff ff ff ff ff ff ff 01");
}

TEST(WireWriter, LargeFieldNumbersGrowTheTag) {
  WireWriter out;
  out.uint64_field(16, 1);  // (16 << 3) | 0 = 128 needs two bytes
  EXPECT_EQ(hex(out.bytes()), "80 01 01");
}

TEST(WireWriter, DoublesAreLittleEndianFixed64) {
  WireWriter out;
  out.double_field(1, 1.0);
  out.double_field(2, -2.5);
  EXPECT_EQ(hex(out.bytes()),
            "09 00 00 00 00 00 00 f0 3f "
            "11 00 00 00 00 00 00 04 c0");
}

TEST(WireWriter, PackedFieldsCarryTheirByteLength) {
  WireWriter out;
  const std::vector<std::uint64_t> ids = {1, 300};
  const std::vector<std::int64_t> subscripts = {-1, 2};
  const std::vector<double> values = {1.0};
  out.packed_uint64_field(1, ids);
  out.packed_int64_field(2, subscripts);
  out.packed_double_field(3, values);
  out.packed_uint64_field(4, {});  // empty: nothing written
  EXPECT_EQ(hex(out.bytes()),
            "0a 03 01 ac 02 "
            "12 0b ff ff ff ff ff ff ff ff ff 01 02 "
            "1a 08 00 00 00 00 00 00 f0 3f");
}

// Long packed lists are written in one pass and their length patched in: the bytes are those
// of a list measured first, for values of every length (ids of 1 to 4 bytes, the values either
// side of 2^28, where the word-wide writing ends, and negative subscripts of ten bytes).
std::string measured_packed(std::uint32_t field, const std::vector<std::uint64_t>& values) {
  std::string expected;
  std::size_t size = 0;
  for (auto v : values) size += WireWriter::varint_size(v);
  expected.resize(20 + size);
  char* end = WireWriter::put_tag(expected.data(), field, WireWriter::kLengthDelimited);
  end = WireWriter::put_varint(end, size);
  for (auto v : values) end = WireWriter::put_varint(end, v);
  expected.resize(static_cast<std::size_t>(end - expected.data()));
  return expected;
}

TEST(WireWriter, LongPackedListsMatchTheirMeasuredEncoding) {
  for (std::size_t n : {256u, 257u, 5000u, 100000u}) {
    std::vector<std::uint64_t> ids(n);
    for (std::size_t k = 0; k < n; ++k) ids[k] = (k * 7919) % 3000000;  // 1 to 3 bytes each
    WireWriter out;
    out.uint64_field(1, 7);
    out.packed_uint64_field(5, ids);
    ASSERT_EQ(out.bytes().substr(2), measured_packed(5, ids)) << n;
  }
  std::vector<std::uint64_t> wide;
  std::vector<std::int64_t> subscripts;
  for (std::uint64_t k = 0; k < 600; ++k) {
    const std::uint64_t near = (std::uint64_t{1} << 28) + k % 5 - 2;
    wide.push_back(k % 3 == 0 ? near : k * 0x9e3779b97f4a7c15ull);
    subscripts.push_back(k % 2 == 0 ? -static_cast<std::int64_t>(k) : static_cast<std::int64_t>(k));
  }
  WireWriter out;
  out.packed_uint64_field(5, wide);
  ASSERT_EQ(out.bytes(), measured_packed(5, wide));
  WireWriter signed_out;
  signed_out.packed_int64_field(6, subscripts);
  const std::vector<std::uint64_t> as_unsigned(subscripts.begin(), subscripts.end());
  ASSERT_EQ(signed_out.bytes(), measured_packed(6, as_unsigned));
}

TEST(WireWriter, NestedMessagesGetMinimalLengthsAtEveryDepth) {
  // A body of 127 bytes keeps the one reserved length byte; 128 bytes need two.
  struct Case {
    std::size_t text_size;
    const char* head;
  };
  for (const Case c : {Case{125, "12 7f 0a 7d"}, Case{126, "12 80 01 0a 7e"}}) {
    WireWriter out;
    const auto mark = out.begin_message(2);
    out.string_field(1, std::string(c.text_size, 'y'));
    out.end_message(mark);
    const std::string head(c.head);
    const std::size_t head_bytes = (head.size() + 1) / 3;
    EXPECT_EQ(hex(out.bytes().substr(0, head_bytes)), head);
    EXPECT_EQ(out.bytes().substr(head_bytes), std::string(c.text_size, 'y'));
  }
  WireWriter out;
  const auto outer = out.begin_message(1);
  out.uint64_field(1, 7);
  const auto inner = out.begin_message(2);
  out.string_field(3, std::string(200, 'x'));  // 1 tag + 2 length + 200 = 203 bytes
  out.end_message(inner);
  out.uint64_field(4, 9);
  out.end_message(outer);
  const std::string_view b = out.bytes();
  // outer body: 08 07 | 12 cb 01 <203 bytes> | 20 09  = 2 + 3 + 203 + 2 = 210
  ASSERT_EQ(b.size(), 1 + 2 + 210u);
  EXPECT_EQ(hex(b.substr(0, 8)), "0a d2 01 08 07 12 cb 01");
  EXPECT_EQ(hex(b.substr(8, 3)), "1a c8 01");
  EXPECT_EQ(b.substr(11, 200), std::string(200, 'x'));
  EXPECT_EQ(hex(b.substr(211)), "20 09");
}

TEST(WireWriter, EmptyNestedMessageIsTagAndZeroLength) {
  WireWriter out;
  out.end_message(out.begin_message(3));
  EXPECT_EQ(hex(out.bytes()), "1a 00");
}

// Reads back a run of varint fields (tag, value) to check what many writes left behind.
std::vector<std::uint64_t> varints_of(std::string_view bytes) {
  std::vector<std::uint64_t> out;
  std::uint64_t value = 0;
  unsigned shift = 0;
  for (unsigned char b : bytes) {
    value |= std::uint64_t{b & 0x7fu} << shift;
    shift += 7;
    if ((b & 0x80) == 0) {
      out.push_back(value);
      value = 0;
      shift = 0;
    }
  }
  return out;
}

TEST(WireWriter, GrowingKeepsEverythingWritten) {
  // From an empty buffer, a small reserve and an exact one: every growth keeps the bytes.
  for (std::size_t reserved : {0u, 7u, 1u << 20}) {
    WireWriter out;
    out.reserve(reserved);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 0; i < 20000; ++i) {
      const std::uint64_t value = i * i * 977;
      out.uint64_field(1, value);
      expected.push_back(1 << 3);
      expected.push_back(value);
    }
    EXPECT_EQ(varints_of(out.bytes()), expected) << reserved;
    const std::size_t size = out.size();
    EXPECT_EQ(out.take().size(), size);
  }
}

// A storage that moves its bytes to a new block at every resize, as a reallocation may.
class MovingStorage final : public ByteStorage {
 public:
  char* resize(std::size_t keep, std::size_t size) override {
    std::vector<char> next(size);
    std::copy(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(keep), next.begin());
    block_ = std::move(next);
    ++resizes;
    return block_.data();
  }
  std::string_view first(std::size_t n) const { return {block_.data(), n}; }
  int resizes = 0;

 private:
  std::vector<char> block_;
};

TEST(WireWriter, AnOutsideStorageGetsTheSameBytes) {
  for (std::size_t reserved : {0u, 7u, 1u << 20}) {
    MovingStorage storage;
    WireWriter into(storage);
    WireWriter own;
    into.reserve(reserved);
    for (WireWriter* out : {&into, &own}) {
      for (std::uint64_t i = 0; i < 3000; ++i) {
        const std::size_t mark = out->begin_message(2);
        out->uint64_field(1, i * 977);
        out->string_field(3, std::string(i % 300, 'x'));  // bodies past 127 bytes shift
        out->end_message(mark);
      }
    }
    EXPECT_EQ(storage.first(into.size()), own.bytes()) << reserved;
    EXPECT_GT(storage.resizes, reserved == 0 ? 1 : 0) << reserved;
  }
}

// A long buffer's room is faulted in a stretch at a time as it is claimed: fields that cross the
// stretches' ends, a claim longer than a stretch and a buffer that moves as it grows past them
// keep every byte where it was written.
TEST(WireWriter, LongBuffersKeepEveryByteAcrossTheirStretches) {
  struct Case {
    std::size_t reserved;
    std::size_t text;  // bytes of every tenth field's text
  };
  for (const Case c :
       {Case{0, 700}, Case{1u << 20, 50}, Case{3u << 20, 1u << 20}, Case{(1u << 20) + 3, 300000}}) {
    SCOPED_TRACE(::testing::Message() << c.reserved << ", texts of " << c.text);
    MovingStorage storage;
    WireWriter into(storage);
    WireWriter own;
    into.reserve(c.reserved);
    own.reserve(c.reserved);
    std::string expected;
    for (std::uint64_t i = 0; expected.size() < (5u << 20); ++i) {
      const std::string text(i % 10 == 0 ? c.text : i % 7, static_cast<char>('a' + i % 26));
      for (WireWriter* out : {&into, &own}) {
        out->uint64_field(1, i);
        out->string_field(2, text);
      }
      expected += '\x08';
      for (std::uint64_t v = i;; v >>= 7) {
        expected += static_cast<char>(v >= 0x80 ? (v & 0x7f) | 0x80 : v);
        if (v < 0x80) break;
      }
      expected += '\x12';
      for (std::size_t v = text.size();; v >>= 7) {
        expected += static_cast<char>(v >= 0x80 ? (v & 0x7f) | 0x80 : v);
        if (v < 0x80) break;
      }
      expected += text;
    }
    ASSERT_EQ(into.size(), expected.size());
    EXPECT_TRUE(storage.first(into.size()) == expected);
    EXPECT_TRUE(own.bytes() == expected);
  }
}

TEST(WireWriter, EndingAMessageThatWasNotBegunIsAnInternalError) {
  WireWriter out;
  EXPECT_THROW(out.end_message(0), support::InternalError);
  const auto mark = out.begin_message(1);
  EXPECT_THROW(out.end_message(mark + 5), support::InternalError);
}

// Every length through the short copies' three ways (bytes, two blocks of 4, blocks of 8 with
// the last one overlapping), neither byte before nor after the copy touched.
TEST(WireWriter, ShortCopiesOfEveryLength) {
  std::string from;
  for (int i = 0; i < 40; ++i) from += static_cast<char>('a' + i % 26);
  for (std::size_t n = 0; n <= from.size(); ++n) {
    std::string to(from.size() + 2, '#');
    const char* end = WireWriter::put_bytes(to.data() + 1, from.data(), n);
    EXPECT_EQ(end, to.data() + 1 + n);
    EXPECT_EQ(to, "#" + from.substr(0, n) + std::string(from.size() + 1 - n, '#')) << n;
  }
}

TEST(WireWriter, DefaultDoubleIsOnlyPositiveZero) {
  EXPECT_TRUE(is_default_double(0.0));
  EXPECT_FALSE(is_default_double(-0.0));
  EXPECT_FALSE(is_default_double(1e-300));
}

}  // namespace
}  // namespace bq::ommx
