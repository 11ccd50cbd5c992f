/*
 * Appends JSON numbers and strings to a caller's string without clearing it, so larger records
 * grow by successive calls. Floats get their digits and exponent from support::shortest_decimal,
 * and the code here only places the point, the padding zeros or the exponent. Strings are copied
 * in runs between the bytes that need an escape.
 */
#include "containers/json_text.h"

#include <charconv>
#include <cmath>

#include "support/float_text.h"

namespace bq::containers {

namespace {

// Written in place: a million subscripts are written for a million variables.
template <class Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit values take 20 characters, sign included, so to_chars has room and its
  // error code needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

void write_json_integer(std::string& out, std::int64_t value) { append_integer(out, value); }
void write_json_unsigned(std::string& out, std::uint64_t value) { append_integer(out, value); }

void write_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const support::ShortestDecimal d = support::shortest_decimal(value);
  if (d.negative) out += '-';
  const std::string& digits = d.digits;
  const int e = d.exponent;
  if (e >= -5 && e <= 15) {
    if (e >= 0) {
      // A number with exponent e has e + 1 digits before the point: "15" with e = 3 is padded to
      // 1500.0, "12345" with e = 2 is split into 123.45.
      const std::size_t whole = static_cast<std::size_t>(e) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, whole);
        out += '.';
        out.append(digits, whole);
      }
    } else {
      out += "0.";
      // Digits "12" with e = -3 get two zeros after the point: 0.0012.
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += e < 0 ? "e-" : "e+";
  out += std::to_string(e < 0 ? -e : e);
}

void json_escape_str(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Bytes that need no escape are copied a run at a time: labels seldom hold any that do.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

}  // namespace bq::containers
