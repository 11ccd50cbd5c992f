/*
 * Makes, compares, hashes and prints numbers. Mixed equality and the hash both go through to_f64,
 * so 1 and 1.0 are equal and hash alike, while `identical` and the debug form keep the two kinds
 * apart.
 */
#include "numbers/number.h"

#include <bit>
#include <charconv>

#include "support/debug_writer.h"
#include "support/float_text.h"
#include "support/hash.h"
#include "support/internal_error.h"

namespace bq::numbers {

Number Number::floating(double value) {
  support::check_invariant(value == value, "a number is never NaN");
  return Number(FloatTag{}, value);
}

bool operator==(Number a, Number b) {
  // Integers skip the conversion because floats would merge large ones: 2^53 and 2^53 + 1 become
  // the same float. They share a hash, yet compare unequal here.
  if (a.is_integer() && b.is_integer()) return a.as_integer() == b.as_integer();
  return a.to_f64() == b.to_f64();
}

bool identical(Number a, Number b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_integer()) return a.as_integer() == b.as_integer();
  return std::bit_cast<std::uint64_t>(a.as_float()) == std::bit_cast<std::uint64_t>(b.as_float());
}

std::uint64_t number_hash_bits(Number n) { return std::bit_cast<std::uint64_t>(n.to_f64() + 0.0); }

std::size_t hash_number(Number n) {
  return static_cast<std::size_t>(support::mix64(number_hash_bits(n)));
}

std::string_view number_kind_name(Number n) { return n.is_integer() ? "integer" : "float"; }

void fmt_number(std::string& out, Number n) {
  if (n.is_integer()) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room and `error` needs no check.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, n.as_integer());
    out.append(buffer, end);
    return;
  }
  out += support::plain_float_text(n.as_float());
}

std::string number_text(Number n) {
  std::string out;
  fmt_number(out, n);
  return out;
}

void debug_fmt(support::DebugWriter& w, Number n) {
  if (n.is_integer()) {
    w.tuple("Integer").field(n.as_integer());
  } else {
    w.tuple("Float").field(n.as_float());
  }
}

}  // namespace bq::numbers
