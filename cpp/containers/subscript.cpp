/*
 * Builds texts from names and keys: a parenthesised tuple, numbered names and backticked symbols.
 */
#include "containers/subscript.h"

#include "support/hash.h"

namespace bq::containers {

// One text gives "(a)" without a trailing comma, and none gives "()".
std::string tuple_of_texts(const std::vector<std::string>& texts) {
  std::string out = "(";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += texts[i];
  }
  out += ')';
  return out;
}

std::vector<std::string> format_indexed_names(std::string_view base, std::uint64_t start,
                                              std::uint64_t end) {
  std::vector<std::string> out;
  // Must precede the reserve, where end - start would wrap for a reversed range. Base "x" with 2
  // and 4 gives x_2, x_3.
  if (end <= start) return out;
  out.reserve(end - start);
  for (std::uint64_t i = start; i < end; ++i)
    out.push_back(std::string(base) + "_" + std::to_string(i));
  return out;
}

std::vector<std::string> format_backticked_symbols(const std::vector<support::Symbol>& symbols) {
  std::vector<std::string> out;
  out.reserve(symbols.size());
  for (support::Symbol s : symbols) out.push_back(std::string("`").append(s.text()).append("`"));
  return out;
}

}  // namespace bq::containers
