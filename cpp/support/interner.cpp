#include "support/interner.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <functional>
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

// Symbols by text: an open-addressing table (linear probing, at most half full with its
// tombstones) of symbol numbers, beside the hash of every number's text. A node-based map
// costs a few cache misses a lookup, which a model keyed by a million labels pays for every
// label it interns.
class TextIndex {
 public:
  static std::size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The number of the text with this hash, whose text `by_index` holds, or none.
  std::optional<std::uint32_t> find(std::string_view text, std::size_t hash,
                                    const std::vector<std::string_view>& by_index) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      const std::uint32_t slot = slots_[i];
      if (slot == kEmpty) return std::nullopt;
      if (slot == kTombstone) continue;
      const std::uint32_t index = slot - 1;
      if (hashes_[index] == hash && by_index[index] == text) return index;
    }
  }

  // Records a number whose text is not in the table yet.
  void insert(std::uint32_t index, std::size_t hash) {
    if (hashes_.size() <= index) hashes_.resize(index + 1);
    hashes_[index] = hash;
    if ((used_ + 1) * 2 > slots_.size()) rebuild();
    place(index);
    ++live_;
    ++used_;
  }

  void erase(std::uint32_t index) {
    for (std::size_t i = hashes_[index] & mask();; i = (i + 1) & mask()) {
      if (slots_[i] == index + 1) {
        slots_[i] = kTombstone;
        --live_;
        return;
      }
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kTombstone = 0xffffffffu;

  std::size_t mask() const { return slots_.size() - 1; }

  void place(std::uint32_t index) {
    std::size_t i = hashes_[index] & mask();
    while (slots_[i] != kEmpty) i = (i + 1) & mask();
    slots_[i] = index + 1;
  }

  // A table a quarter full of the live numbers, the tombstones dropped.
  void rebuild() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(std::bit_ceil(std::max<std::size_t>(1024, (live_ + 1) * 4)), kEmpty);
    for (std::uint32_t slot : old) {
      if (slot != kEmpty && slot != kTombstone) place(slot - 1);
    }
    used_ = live_;
  }

  std::vector<std::uint32_t> slots_;  // number + 1, kEmpty or kTombstone
  std::vector<std::size_t> hashes_;   // by number
  std::size_t live_ = 0;              // numbers in the table
  std::size_t used_ = 0;              // slots not empty (numbers and tombstones)
};

struct Table {
  std::mutex mutex;
  std::deque<std::string> texts;  // stable addresses: views into it never dangle
  std::vector<std::string_view> by_index;
  TextIndex by_text;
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
  // The number keeps its hash and slot: only the text's home moves.
  t.by_index[index] = t.texts.emplace_back(leased->second->text);
  t.leased.erase(leased);
}

}  // namespace

SymbolLease::Entry::~Entry() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (t.leased.erase(index) == 0) return;  // made permanent meanwhile
  t.by_text.erase(index);
  t.by_index[index] = std::string_view();
  t.free_indices.push_back(index);
}

Symbol SymbolLease::symbol() const { return entry_ ? Symbol::from_index(entry_->index) : Symbol(); }

Symbol Symbol::intern(std::string_view text) {
  Table& t = table();
  const std::size_t hash = TextIndex::hash(text);
  std::lock_guard lock(t.mutex);
  if (auto index = t.by_text.find(text, hash, t.by_index)) {
    if (!t.leased.empty()) make_permanent(t, *index);
    return Symbol(*index);
  }
  const std::string_view stored = t.texts.emplace_back(text);
  const auto index = static_cast<std::uint32_t>(t.by_index.size());
  t.by_index.push_back(stored);
  t.by_text.insert(index, hash);
  return Symbol(index);
}

std::optional<SymbolLease> Symbol::intern_leased(std::string_view text) {
  Table& t = table();
  auto entry = std::make_shared<SymbolLease::Entry>();
  entry->text = text;
  const std::size_t hash = TextIndex::hash(text);
  std::lock_guard lock(t.mutex);
  if (t.by_text.find(text, hash, t.by_index)) {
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
  t.by_text.insert(entry->index, hash);
  t.leased.emplace(entry->index, entry.get());
  return SymbolLease(std::move(entry));
}

Symbol Symbol::find(std::string_view text) {
  Table& t = table();
  const std::size_t hash = TextIndex::hash(text);
  std::lock_guard lock(t.mutex);
  auto index = t.by_text.find(text, hash, t.by_index);
  return index ? Symbol(*index) : Symbol();
}

std::string_view Symbol::text() const {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return index_ < t.by_index.size() ? t.by_index[index_] : std::string_view();
}

}  // namespace bq::support
