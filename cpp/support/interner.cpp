#include "support/interner.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace bq::support {

struct SymbolLease::Entry {
  std::uint32_t index = 0;
  std::string text;
  ~Entry();
};

namespace {

struct Table {
  std::mutex mutex;
  std::deque<std::string> texts;  // stable addresses: views into it never dangle
  std::vector<std::string_view> by_index;
  std::unordered_map<std::string_view, std::uint32_t> by_text;
  // Leased symbols by number (their texts live in their entries), and the numbers of released
  // ones, reused first.
  std::unordered_map<std::uint32_t, const SymbolLease::Entry*> leased;
  std::vector<std::uint32_t> free_indices;
};

Table& table() {
  static Table* instance = new Table();  // never destroyed: symbols outlive static teardown
  return *instance;
}

// A leased symbol becomes permanent: its text moves to the permanent store.
void make_permanent(Table& t, std::uint32_t index) {
  auto leased = t.leased.find(index);
  if (leased == t.leased.end()) return;
  t.by_text.erase(t.by_index[index]);
  const std::string_view stored = t.texts.emplace_back(leased->second->text);
  t.by_index[index] = stored;
  t.by_text.emplace(stored, index);
  t.leased.erase(leased);
}

}  // namespace

SymbolLease::Entry::~Entry() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (t.leased.erase(index) == 0) return;  // made permanent meanwhile
  t.by_text.erase(t.by_index[index]);
  t.by_index[index] = std::string_view();
  t.free_indices.push_back(index);
}

Symbol SymbolLease::symbol() const { return entry_ ? Symbol::from_index(entry_->index) : Symbol(); }

Symbol Symbol::intern(std::string_view text) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (auto it = t.by_text.find(text); it != t.by_text.end()) {
    const std::uint32_t index = it->second;  // making it permanent replaces the entry
    if (!t.leased.empty()) make_permanent(t, index);
    return Symbol(index);
  }
  const std::string_view stored = t.texts.emplace_back(text);
  const auto index = static_cast<std::uint32_t>(t.by_index.size());
  t.by_index.push_back(stored);
  t.by_text.emplace(stored, index);
  return Symbol(index);
}

std::optional<SymbolLease> Symbol::intern_leased(std::string_view text) {
  Table& t = table();
  auto entry = std::make_shared<SymbolLease::Entry>();
  entry->text = text;
  std::lock_guard lock(t.mutex);
  if (t.by_text.contains(text)) {
    entry->index = kInvalid;  // never registered: its release does nothing
    return std::nullopt;
  }
  if (t.free_indices.empty()) {
    entry->index = static_cast<std::uint32_t>(t.by_index.size());
    t.by_index.emplace_back();
  } else {
    entry->index = t.free_indices.back();
    t.free_indices.pop_back();
  }
  t.by_index[entry->index] = entry->text;
  t.by_text.emplace(entry->text, entry->index);
  t.leased.emplace(entry->index, entry.get());
  return SymbolLease(std::move(entry));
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
