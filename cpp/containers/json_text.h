// Compact JSON text of container values: numbers, strings, lists, the array record
// {"v":1,"dim":[..],"data":[..]} and the jagged record {"data":..,"dim":..}. No spaces or line
// breaks; Python's json module reads every text back to the same structure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bq::containers {

void write_json_integer(std::string& out, std::int64_t value);
void write_json_unsigned(std::string& out, std::uint64_t value);
// NaN and the infinities: null. Finite: the shortest round-trip digits, positional when the
// first digit's decimal exponent lies in [-5, 15] (integral values end in ".0"), otherwise
// d[.ddd]e±x; the sign bit gives a leading "-" (so -0.0).
void write_json_float(std::string& out, double value);
// A JSON string: quote and backslash escaped, \b \t \n \f \r, other bytes below 0x20 as
// \u00xx, everything else (UTF-8 included) copied.
void json_escape_str(std::string& out, std::string_view text);

// {"v":1,"dim":[..],"data":[..]} with the elements written in logical order by
// `write_element(out, i)` for i = 0 .. count-1; false from it stops the text.
template <class WriteElement>
bool write_json_array_record(std::string& out, std::span<const std::size_t> shape,
                             std::size_t count, const WriteElement& write_element) {
  out += "{\"v\":1,\"dim\":[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) out += ',';
    write_json_unsigned(out, shape[i]);
  }
  out += "],\"data\":[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    if (!write_element(out, i)) return false;
  }
  out += "]}";
  return true;
}

}  // namespace bq::containers
