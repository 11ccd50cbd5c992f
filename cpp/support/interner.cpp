#include "support/interner.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace bq::support {
namespace {

struct Table {
  std::mutex mutex;
  std::deque<std::string> texts;  // stable addresses: views into it never dangle
  std::vector<std::string_view> by_index;
  std::unordered_map<std::string_view, std::uint32_t> by_text;
};

Table& table() {
  static Table* instance = new Table();  // never destroyed: symbols outlive static teardown
  return *instance;
}

}  // namespace

Symbol Symbol::intern(std::string_view text) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (auto it = t.by_text.find(text); it != t.by_text.end()) return Symbol(it->second);
  const std::string_view stored = t.texts.emplace_back(text);
  const auto index = static_cast<std::uint32_t>(t.by_index.size());
  t.by_index.push_back(stored);
  t.by_text.emplace(stored, index);
  return Symbol(index);
}

Symbol Symbol::find(std::string_view text) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.by_text.find(text);
  return it == t.by_text.end() ? Symbol() : Symbol(it->second);
}

std::string_view Symbol::text() const {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return index_ < t.by_index.size() ? t.by_index[index_] : std::string_view();
}

}  // namespace bq::support
