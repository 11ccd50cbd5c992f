/*
 * Pins the exact text that the JSON writers append for floats, integers, strings and array
 * records. The writers append to a string the caller owns, so one output can be built by several
 * calls and the tests compare it whole. For array records the writer supplies the framing and asks
 * a callback for element i, which in turn uses the integer writer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/json_text.h"

namespace bq::containers {
namespace {

// Notation depends on magnitude: 1e15 is still written out in full and 1e16 switches to an
// exponent, while on the small side 0.00001 stays positional and 0.000001 becomes 1e-6. Whole
// values keep a trailing .0 so they still read as floats, and NaN and both infinities become null
// because JSON has no number for them.
TEST(JsonText, Floats) {
  struct Case {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {2.5, "2.5"},
      {2.0, "2.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-123.456, "-123.456"},
      {1.5e300, "1.5e+300"},
      {0.1, "0.1"},
      {5e-324, "5e-324"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
      {123456789012345680.0, "1.2345678901234568e+17"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_json_float(out, c.value);
    EXPECT_EQ(out, c.text);
  }
  std::string ints;
  write_json_integer(ints, -3);
  ints += ',';
  // The minimum has no positive counterpart in 64 bits, so a writer that negated first and then
  // printed digits would overflow here.
  write_json_integer(ints, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ints, "-3,-9223372036854775808");
}

TEST(JsonText, Strings) {
  std::string out;
  // The length 13 is needed because a plain C string would end at the NUL. The two bytes c3 a9
  // form one UTF-8 character and pass through unescaped.
  json_escape_str(out, std::string("a\"\t\x01\\\n\b\f\r\x1f\xc3\xa9\0", 13));  // ends in a NUL
  EXPECT_EQ(out, "\"a\\\"\\t\\u0001\\\\\\n\\b\\f\\r\\u001f\xc3\xa9\\u0000\"");
}

TEST(JsonText, StringsCopiedAroundEscapes) {
  // Plain bytes are copied a run at a time: the runs before, between and after escapes, and a
  // text with none, each land whole after what the output already holds.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"site-0000001", R"("site-0000001")"},
      {"\"front", R"("\"front")"},
      {"back\\", R"("back\\")"},
      {"ab\ncd\tef", R"("ab\ncd\tef")"},
      {"\n\n", R"("\n\n")"},
  };
  for (const auto& [text, json] : cases) {
    std::string out = "[";
    json_escape_str(out, text);
    EXPECT_EQ(out, "[" + std::string(json)) << text;
  }
}

TEST(JsonText, ArrayRecord) {
  const std::vector<int> data{1, 2, 3, 4};
  const std::size_t shape[] = {2, 2};
  std::string out;
  ASSERT_TRUE(
      write_json_array_record(out, shape, data.size(), [&](std::string& out, std::size_t i) {
        write_json_integer(out, data[i]);
        return true;
      }));
  EXPECT_EQ(out, R"({"v":1,"dim":[2,2],"data":[1,2,3,4]})");
  std::string scalar;
  // An empty shape means a scalar, which still has one element, so the count passed is 1 and data
  // holds a single value.
  ASSERT_TRUE(write_json_array_record(scalar, {}, 1, [](std::string& out, std::size_t) {
    write_json_integer(out, 5);
    return true;
  }));
  EXPECT_EQ(scalar, R"({"v":1,"dim":[],"data":[5]})");
}

}  // namespace
}  // namespace bq::containers
