// Small helpers shared by the files that turn error values into catalogue messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bq::diag {

// The position of an error's variant, which is its index in the catalogue's variant order.
template <class Error>
std::uint32_t variant_position(const Error& error) {
  return static_cast<std::uint32_t>(error.value.index());
}

// The texts of `items`, each made by `text`, joined by `separator`.
template <class T, class Text>
std::string joined(const std::vector<T>& items, Text text, std::string_view separator = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += text(items[i]);
  }
  return out;
}

}  // namespace bq::diag
