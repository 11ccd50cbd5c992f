#include "support/interner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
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

// The texts by symbol number, read without the table's lock (writers of a million labels'
// names read them from several threads at once): chunks of pointers that never move, each
// pointer set before its number is handed out and changed afterwards only when a lease ends or
// is made permanent. Changed under the table's lock. Each chunk holds twice the numbers of the
// one before: a process that interns a few names touches a few KiB for them, where chunks of
// one size large enough for a million labels (and their directory) were 1 MiB zeroed at the
// first name.
class TextsByNumber {
 public:
  std::string_view at(std::uint32_t index) const {
    const Place place = place_of(index);
    const Slot* chunk = chunks_[place.chunk].load(std::memory_order_acquire);
    if (chunk == nullptr) return {};
    const std::string* text = chunk[place.offset].load(std::memory_order_acquire);
    return text != nullptr ? std::string_view(*text) : std::string_view();
  }

  void set(std::uint32_t index, const std::string* text) {
    const Place place = place_of(index);
    std::atomic<Slot*>& home = chunks_[place.chunk];
    Slot* chunk = home.load(std::memory_order_relaxed);
    if (chunk == nullptr) {
      chunk = new Slot[chunk_size(place.chunk)]();  // never freed, as the table
      home.store(chunk, std::memory_order_release);
    }
    chunk[place.offset].store(text, std::memory_order_release);
  }
  std::uint32_t append(const std::string* text) {
    set(size_, text);
    return size_++;
  }

 private:
  using Slot = std::atomic<const std::string*>;
  static constexpr unsigned kFirstChunkBits = 10;
  // Numbers up to 2^32 - 1: the last chunk starts past 2^32 - 2^kFirstChunkBits.
  static constexpr std::size_t kChunks = 32 - kFirstChunkBits + 1;
  struct Place {
    std::size_t chunk;
    std::size_t offset;
  };
  static std::size_t chunk_size(std::size_t chunk) {
    return std::size_t{1} << (kFirstChunkBits + chunk);
  }
  // Chunk c holds the numbers from 2^(kFirstChunkBits + c) - 2^kFirstChunkBits on: the highest
  // bit of the number plus 2^kFirstChunkBits tells which chunk, the bits below it where.
  static Place place_of(std::uint32_t index) {
    const std::uint64_t shifted = std::uint64_t{index} + (std::uint64_t{1} << kFirstChunkBits);
    const auto top = static_cast<unsigned>(std::bit_width(shifted)) - 1;
    return {top - kFirstChunkBits, static_cast<std::size_t>(shifted - (std::uint64_t{1} << top))};
  }
  std::array<std::atomic<Slot*>, kChunks> chunks_{};
  std::uint32_t size_ = 0;
};

// Symbols by text: an open-addressing table (linear probing, at most half full with its
// tombstones) of symbol numbers, beside the hash of every number's text. A node-based map
// costs a few cache misses a lookup, which a model keyed by a million labels pays for every
// label it interns.
class TextIndex {
 public:
  static std::size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The number of the text with this hash, or none.
  std::optional<std::uint32_t> find(std::string_view text, std::size_t hash,
                                    const TextsByNumber& by_index) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      const std::uint32_t slot = slots_[i];
      if (slot == kEmpty) return std::nullopt;
      if (slot == kTombstone) continue;
      const std::uint32_t index = slot - 1;
      if (hashes_[index] == hash && by_index.at(index) == text) return index;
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
  TextsByNumber by_index;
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

constexpr std::uint32_t kNoSymbol = 0xffffffffu;

// The number this thread found or made last: labels are looked up in the order they were first
// interned, so the number after it is tried before the text is hashed and probed for.
thread_local std::uint32_t last_number = kNoSymbol;

// The number after this thread's last one when it has this text; under the table's lock.
std::optional<std::uint32_t> next_in_order(const Table& t, std::string_view text) {
  if (last_number == kNoSymbol || text.empty()) return std::nullopt;  // a free number has ""
  const std::uint32_t next = last_number + 1;
  if (t.by_index.at(next) != text) return std::nullopt;
  return next;
}

Symbol remembered(std::uint32_t number) {
  last_number = number;
  return Symbol::from_index(number);
}

// A leased symbol becomes permanent: its text moves to the permanent store.
void make_permanent(Table& t, std::uint32_t index) {
  auto leased = t.leased.find(index);
  if (leased == t.leased.end()) return;
  // The number keeps its hash and slot: only the text's home moves.
  t.by_index.set(index, &t.texts.emplace_back(leased->second->text));
  t.leased.erase(leased);
}

}  // namespace

SymbolLease::Entry::~Entry() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (t.leased.erase(index) == 0) return;  // made permanent meanwhile
  t.by_text.erase(index);
  t.by_index.set(index, nullptr);
  t.free_indices.push_back(index);
}

Symbol SymbolLease::symbol() const { return entry_ ? Symbol::from_index(entry_->index) : Symbol(); }

namespace {

// intern's work, the table's lock held.
Symbol intern_locked(Table& t, std::string_view text) {
  std::optional<std::uint32_t> index = next_in_order(t, text);
  const std::size_t hash = index ? 0 : TextIndex::hash(text);
  if (!index) index = t.by_text.find(text, hash, t.by_index);
  if (index) {
    if (!t.leased.empty()) make_permanent(t, *index);
    return remembered(*index);
  }
  const std::uint32_t fresh = t.by_index.append(&t.texts.emplace_back(text));
  t.by_text.insert(fresh, hash);
  return remembered(fresh);
}

}  // namespace

Symbol Symbol::intern(std::string_view text) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return intern_locked(t, text);
}

void Symbol::intern_all(std::span<const std::string_view> texts, std::span<Symbol> out) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (std::size_t k = 0; k < texts.size(); ++k) out[k] = intern_locked(t, texts[k]);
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
    entry->index = t.by_index.append(nullptr);
  } else {
    entry->index = t.free_indices.back();
    t.free_indices.pop_back();
  }
  t.by_index.set(entry->index, &entry->text);
  t.by_text.insert(entry->index, hash);
  t.leased.emplace(entry->index, entry.get());
  return SymbolLease(std::move(entry));
}

Symbol Symbol::find(std::string_view text) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::optional<std::uint32_t> index = next_in_order(t, text);
  if (!index) index = t.by_text.find(text, TextIndex::hash(text), t.by_index);
  return index ? remembered(*index) : Symbol();
}

std::string_view Symbol::text() const {
  return valid() ? table().by_index.at(index_) : std::string_view();
}

}  // namespace bq::support
