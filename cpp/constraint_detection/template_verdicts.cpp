#include "constraint_detection/template_verdicts.h"

#include <algorithm>

namespace bq::constraint_detection {

namespace {

// The monomials a shared cell's reading keeps: a row whose parts may hold more is read each.
constexpr std::size_t kMostMonomials = 64;
// Slots past which the pattern of every pair costs more than it saves.
constexpr std::size_t kMostSlots = 24;
// The table's places when it first holds a verdict; it doubles as it fills.
constexpr std::size_t kFirstVerdictPlaces = 64;

std::uint64_t mixed(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
  return hash ^ (hash >> 29);
}

}  // namespace

bool TemplateVerdicts::kept(std::span<const std::uint64_t> words,
                            std::span<const std::int64_t> slots, std::size_t monomials) {
  return !words.empty() && monomials <= kMostMonomials && slots.size() <= kMostSlots;
}

void TemplateVerdicts::write_pattern(std::span<const std::uint64_t> words,
                                     std::span<const std::int64_t> slots) {
  pattern_words_ = 0;
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::size_t first = 0;
    while (slots[first] != slots[i]) ++first;
    const std::uint64_t byte = (slots[i] < 0 ? 0x80U : 0U) | first;
    packed |= byte << (8 * (i % 8));
    if (i % 8 == 7 || i + 1 == slots.size()) {
      pattern_[pattern_words_++] = packed;
      packed = 0;
    }
  }
  pattern_[pattern_words_++] = words.size();
}

std::uint64_t TemplateVerdicts::key_hash(std::span<const std::uint64_t> words) const {
  std::uint64_t hash = 0;
  for (std::uint64_t word : words) hash = mixed(hash, word);
  for (std::size_t k = 0; k < pattern_words_; ++k) hash = mixed(hash, pattern_[k]);
  // The table's place is read from the low bits, which the mixing above moves no high bit into:
  // keys apart only in a float's bits (`c * x[i] + x[i + 1] <= 1` over whole coefficients, whose
  // low bits are zero) would all probe from one place.
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
  return hash ^ (hash >> 31);
}

bool TemplateVerdicts::holds_pattern(std::size_t place, std::size_t words) const {
  const Entry& entry = table_[place];
  if (entry.size != words + pattern_words_) return false;
  const std::uint64_t* key = keys_.data() + entry.from + words;
  for (std::size_t k = 0; k < pattern_words_; ++k)
    if (key[k] != pattern_[k]) return false;
  return true;
}

bool TemplateVerdicts::holds(std::size_t place, std::span<const std::uint64_t> words) const {
  if (!holds_pattern(place, words.size())) return false;
  // Compared here, rather than by a call to memcmp: a key is a dozen words or so.
  const std::uint64_t* key = keys_.data() + table_[place].from;
  for (std::size_t k = 0; k < words.size(); ++k)
    if (key[k] != words[k]) return false;
  return true;
}

std::size_t TemplateVerdicts::place_of(std::uint64_t hash,
                                       std::span<const std::uint64_t> words) const {
  const std::size_t mask = table_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Entry& entry = table_[at];
    if (entry.size == 0 || (entry.hash == hash && holds(at, words))) return at;
  }
}

TemplateVerdicts::Recent& TemplateVerdicts::recent_place(std::uint64_t key) {
  if (recent_.empty()) recent_.resize(kRecentPlaces);
  return recent_[(key * 0x9e3779b97f4a7c15ULL) >> 56];
}

bool TemplateVerdicts::recent_holds(const Recent& recent, std::uint64_t key) const {
  if (recent.pattern_words != pattern_words_ || recent.key != key) return false;
  for (std::size_t k = 0; k < pattern_words_; ++k)
    if (recent.pattern[k] != pattern_[k]) return false;
  return true;
}

void TemplateVerdicts::keep_recent(std::span<const std::uint64_t> words,
                                   DifferenceVerdict verdict) {
  if (words.size() != 1) return;
  Recent& recent = recent_place(words[0]);
  recent.key = words[0];
  std::copy(pattern_.begin(), pattern_.end(), recent.pattern.begin());
  recent.pattern_words = pattern_words_;
  recent.verdict = verdict;
}

std::optional<DifferenceVerdict> TemplateVerdicts::find(std::span<const std::uint64_t> words,
                                                        std::span<const std::int64_t> slots,
                                                        std::size_t monomials,
                                                        bool words_as_before) {
  if (held_ == 0 || !kept(words, slots, monomials)) {
    last_of_words_ = false;
    return {};
  }
  if (words_as_before && last_of_words_) {
    // The row before's words and, mostly, its pattern: then its place's answer stands, and its
    // verdict is among the latest already.
    const std::array<std::uint64_t, 4> pattern_before = pattern_;
    const std::size_t pattern_words_before = pattern_words_;
    write_pattern(words, slots);
    if (pattern_words_ == pattern_words_before &&
        std::equal(pattern_.begin(), pattern_.begin() + pattern_words_, pattern_before.begin())) {
      const Entry& entry = table_[last_];
      if (entry.size == 0) return {};
      return entry.verdict;
    }
  } else {
    write_pattern(words, slots);
  }
  if (words.size() == 1 && !words_as_before) {
    // A key's verdict found again, with no look at the table: the place last found is then no
    // longer the one of the last call's words.
    const Recent& recent = recent_place(words[0]);
    if (recent_holds(recent, words[0])) {
      last_of_words_ = false;
      return recent.verdict;
    }
  }
  const bool found =
      words_as_before && last_of_words_ ? holds_pattern(last_, words.size()) : holds(last_, words);
  if (!found) last_ = place_of(key_hash(words), words);
  last_of_words_ = true;
  const Entry& entry = table_[last_];
  if (entry.size == 0) return {};
  keep_recent(words, entry.verdict);
  return entry.verdict;
}

void TemplateVerdicts::remember(std::span<const std::uint64_t> words,
                                std::span<const std::int64_t> slots, std::size_t monomials,
                                DifferenceVerdict verdict) {
  if (!kept(words, slots, monomials)) {
    last_of_words_ = false;
    return;
  }
  write_pattern(words, slots);
  const std::uint64_t hash = key_hash(words);
  const std::size_t size = words.size() + pattern_words_;
  if (held_ == kMostHeld || keys_.size() + size > kMostWordsHeld) clear();
  if (table_.size() < 2 * (held_ + 1)) {
    // Rehashed into twice the places: every key held goes to its place again.
    std::vector<Entry> before = std::move(table_);
    table_.assign(std::max(kFirstVerdictPlaces, 2 * before.size()), Entry{});
    const std::size_t mask = table_.size() - 1;
    for (const Entry& entry : before) {
      if (entry.size == 0) continue;
      std::size_t at = entry.hash & mask;
      while (table_[at].size != 0) at = (at + 1) & mask;
      table_[at] = entry;
    }
  }
  last_ = place_of(hash, words);
  last_of_words_ = true;
  Entry& entry = table_[last_];
  if (entry.size != 0) {
    entry.verdict = verdict;
    keep_recent(words, verdict);
    return;
  }
  keep_recent(words, verdict);
  entry = Entry{hash, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(size),
                verdict};
  keys_.insert(keys_.end(), words.begin(), words.end());
  keys_.insert(keys_.end(), pattern_.begin(),
               pattern_.begin() + static_cast<std::ptrdiff_t>(pattern_words_));
  ++held_;
}

void TemplateVerdicts::clear() {
  keys_.clear();
  recent_.clear();
  std::fill(table_.begin(), table_.end(), Entry{});
  held_ = 0;
  last_ = 0;
}

}  // namespace bq::constraint_detection
