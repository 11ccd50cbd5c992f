/*
 * Both public functions quote their names into a fresh vector, which one helper sorts and joins,
 * so strings and symbols print alike.
 */
#include "support/name_list.h"

#include <algorithm>
#include <vector>

namespace bq::support {
namespace {

// Duplicates stay: b, a, b gives a, b, b, each in its quotes. An empty list gives an empty string.
std::string join_quoted_sorted(std::vector<std::string> quoted) {
  std::stable_sort(quoted.begin(), quoted.end());  // std::string compares bytes as unsigned
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (i != 0) out += ", ";
    out += quoted[i];
  }
  return out;
}

std::string quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '`';
  text += name;
  text += '`';
  return text;
}

}  // namespace

std::string sorted_join_names(std::span<const std::string> names) {
  std::vector<std::string> texts;
  texts.reserve(names.size());
  for (const std::string& name : names) texts.push_back(quoted(name));
  return join_quoted_sorted(std::move(texts));
}

std::string join_sorted_set_entries(std::span<const Symbol> names) {
  std::vector<std::string> texts;
  texts.reserve(names.size());
  // The text is what gets sorted, since symbols themselves compare by first-intern order.
  for (Symbol name : names) texts.push_back(quoted(name.text()));
  return join_quoted_sorted(std::move(texts));
}

}  // namespace bq::support
