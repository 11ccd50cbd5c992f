// The scalar of evaluated values: a 64-bit signed integer or a 64-bit float that is never NaN.
// Integers and floats meet in one order, one equality (the integer promoted to the nearest
// float) and one hash (the float's bits), so an integer and the float of the same value are
// interchangeable as keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bq::support {
class DebugWriter;
}

namespace bq::numbers {

// 2^63: the first float above every 64-bit signed integer (and -2^63 the lowest of them).
inline constexpr double kTwoPow63 = 9223372036854775808.0;

class Number {
 public:
  enum class Kind : std::uint8_t { Integer, Float };

  static constexpr Number integer(std::int64_t value) { return Number(value); }
  // Precondition: `value` is not NaN (an internal error otherwise); number_from_f64 is the
  // checked way in.
  static Number floating(double value);

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_integer() const { return kind_ == Kind::Integer; }
  constexpr bool is_float() const { return kind_ == Kind::Float; }
  // Preconditions: the number is of that kind.
  constexpr std::int64_t as_integer() const { return integer_; }
  constexpr double as_float() const { return float_; }
  // The value as a float; an integer becomes the nearest float.
  constexpr double to_f64() const {
    return kind_ == Kind::Integer ? static_cast<double>(integer_) : float_;
  }

 private:
  constexpr explicit Number(std::int64_t value) : kind_(Kind::Integer), integer_(value) {}
  struct FloatTag {};
  constexpr Number(FloatTag, double value) : kind_(Kind::Float), float_(value) {}

  Kind kind_;
  union {
    std::int64_t integer_;
    double float_;
  };
};

// Numeric equality: two integers as integers, two floats as floats (-0.0 equals 0.0), an
// integer and a float after converting the integer to the nearest float.
bool operator==(Number a, Number b);

// Same kind and same payload (1 and 1.0 differ, so do 0.0 and -0.0).
bool identical(Number a, Number b);

// The hash bits that agree with ==: the value as a float, +0.0 added (so -0.0 hashes as 0.0).
std::uint64_t number_hash_bits(Number n);
std::size_t hash_number(Number n);

struct NumberHash {
  std::size_t operator()(Number n) const noexcept { return hash_number(n); }
};

// "integer" or "float".
std::string_view number_kind_name(Number n);

// Display text: an integer in decimal; a float as its shortest round-trip digits without
// exponent and without a fractional part when integral ("3", "0.5", "inf", "-inf").
void fmt_number(std::string& out, Number n);
std::string number_text(Number n);

// Debug form: Integer(3), Float(0.5), Float(1.0).
void debug_fmt(support::DebugWriter& w, Number n);

}  // namespace bq::numbers
