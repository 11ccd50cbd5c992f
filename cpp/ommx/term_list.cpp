#include "ommx/term_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ommx/function.h"
#include "support/fast_roads.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"

namespace bq::ommx {
namespace {

template <class Entry>
bool key_less(const Entry& a, const Entry& b) {
  return a.first < b.first;
}

// A key as 64-bit words, least significant first (pairs order by low, then high).
constexpr std::size_t key_words(VariableId) { return 1; }
constexpr std::size_t key_words(VariablePair) { return 2; }
std::uint64_t key_word(VariableId id, std::size_t) { return id; }
std::uint64_t key_word(VariablePair pair, std::size_t w) { return w == 0 ? pair.high : pair.low; }

// One digit of a radix sort: `bits` bits from `shift` of a key's word `word`, or of the key's
// words side by side when they fit one word.
struct Digit {
  std::size_t word = 0;
  unsigned shift = 0;
  unsigned bits = 0;
};

// Digits of at most kMaxDigitBits bits, as few as cover `width` bits, of even widths.
constexpr unsigned kMaxDigitBits = 11;
// Logs shorter than this are merge sorted: neither the radix sort's passes nor a table of the
// keys would pay off.
constexpr std::size_t kShortLog = 4 * (std::size_t{1} << kMaxDigitBits);
void add_digits(std::vector<Digit>& digits, std::size_t word, unsigned width) {
  const unsigned count = (width + kMaxDigitBits - 1) / kMaxDigitBits;
  for (unsigned d = 0, shift = 0; d < count; ++d) {
    const unsigned bits = (width - shift + (count - d) - 1) / (count - d);
    digits.push_back({word, shift, bits});
    shift += bits;
  }
}

// Stable sort by key: a least-significant-digit radix sort over the bits the keys use (the
// words of a pair of ids side by side when they fit one word, ids below 2^22 in two passes),
// every digit's counts taken in one read; or a merge sort for short runs.
// Sorts entries[from, end); the sorted entries may come back in another buffer of the same size.
template <class Entry>
void stable_sort_by_key(std::vector<Entry>& entries, std::size_t from) {
  constexpr std::size_t kBuckets = std::size_t{1} << kMaxDigitBits;
  constexpr std::size_t kWords = key_words(typename Entry::first_type{});
  Entry* const first = entries.data() + from;
  Entry* const last = entries.data() + entries.size();
  const auto n = static_cast<std::size_t>(last - first);
  if (n < kShortLog || support::general_road_only()) {
    std::stable_sort(first, last, key_less<Entry>);
    return;
  }
  std::array<std::uint64_t, kWords> used{};
  for (const Entry* e = first; e != last; ++e)
    for (std::size_t w = 0; w < kWords; ++w) used[w] |= key_word(e->first, w);
  std::array<unsigned, kWords> offsets{};
  unsigned total = 0;
  for (std::size_t w = 0; w < kWords; ++w) {
    offsets[w] = total;
    total += static_cast<unsigned>(std::bit_width(used[w]));
  }
  const bool composed = total <= 64;
  const auto word_of = [&](const Entry& e, std::size_t word) {
    if (!composed) return key_word(e.first, word);
    std::uint64_t v = 0;
    for (std::size_t w = 0; w < kWords; ++w)
      if (used[w] != 0) v |= key_word(e.first, w) << offsets[w];
    return v;
  };
  std::vector<Digit> digits;
  if (composed)
    add_digits(digits, 0, total);
  else
    for (std::size_t w = 0; w < kWords; ++w)
      add_digits(digits, w, static_cast<unsigned>(std::bit_width(used[w])));
  if (digits.empty()) return;  // every key is zero
  const auto bucket = [&](const Entry& e, const Digit& d) {
    return static_cast<std::size_t>((word_of(e, d.word) >> d.shift) &
                                    ((std::uint64_t{1} << d.bits) - 1));
  };
  support::poll_interrupt();
  // Every digit's bucket counts in one pass, turned into the buckets' first places.
  std::vector<std::size_t> starts(digits.size() * kBuckets);
  for (const Entry* e = first; e != last; ++e)
    for (std::size_t d = 0; d < digits.size(); ++d) ++starts[d * kBuckets + bucket(*e, digits[d])];
  for (std::size_t d = 0; d < digits.size(); ++d) {
    std::size_t offset = 0;
    for (std::size_t b = 0; b < kBuckets; ++b)
      offset += std::exchange(starts[d * kBuckets + b], offset);
  }
  std::vector<Entry> scratch;
  scratch.reserve(from == 0 ? entries.capacity() : n);
  support::advise_huge_pages(scratch.data(), scratch.capacity() * sizeof(Entry));
  scratch.resize(from == 0 ? entries.size() : n);
  Entry* in = first;
  Entry* out = scratch.data();
  for (std::size_t d = 0; d < digits.size(); ++d) {
    support::poll_interrupt();  // one pass over millions of terms at most between two polls
    std::size_t* place = starts.data() + d * kBuckets;
    const Digit digit = digits[d];
    for (const Entry* e = in; e != in + n; ++e) out[place[bucket(*e, digit)]++] = *e;
    std::swap(in, out);
  }
  if (in == first) return;
  if (from == 0)
    entries.swap(scratch);  // the whole buffer was sorted: no copy back
  else
    std::copy(in, in + n, first);
}

// The keys of a term list as a grid of cells: the ids from the smallest to the largest one used
// (of each of a pair's two ids).
template <class Key>
struct KeyBox;

template <>
struct KeyBox<VariableId> {
  VariableId first = std::numeric_limits<VariableId>::max();
  VariableId last = 0;

  void take(VariableId id) {
    first = std::min(first, id);
    last = std::max(last, id);
  }
  // Precondition: some id was taken.
  std::uint64_t count() const { return last - first + 1; }
  // At most `limit` cells (none when more).
  std::uint64_t cells(std::uint64_t limit) const { return count() <= limit ? count() : 0; }
  std::size_t index(VariableId id) const { return id - first; }
  template <class F>
  void for_each_key(F f) const {
    for (std::size_t k = 0; k < count(); ++k) f(k, first + k);
  }
  // The bits the ids of the box use.
  unsigned width() const { return static_cast<unsigned>(std::bit_width(last)); }
  std::uint64_t word(VariableId id) const { return id; }
  VariableId key(std::uint64_t word) const { return word; }
};

template <>
struct KeyBox<VariablePair> {
  KeyBox<VariableId> low;
  KeyBox<VariableId> high;

  void take(VariablePair pair) {
    low.take(pair.low);
    high.take(pair.high);
  }
  std::uint64_t cells(std::uint64_t limit) const {
    if (low.count() > limit || high.count() > limit / low.count()) return 0;
    return low.count() * high.count();
  }
  std::size_t index(VariablePair pair) const {
    return (pair.low - low.first) * high.count() + (pair.high - high.first);
  }
  template <class F>
  void for_each_key(F f) const {
    std::size_t k = 0;
    for (VariableId a = low.first; a <= low.last; ++a)
      for (VariableId b = high.first; b <= high.last; ++b) f(k++, VariablePair{a, b});
  }
  // A pair as one word, the low id above the high one (the words order as the pairs do), when
  // the box's ids fit one side by side (width() at most 64).
  unsigned width() const { return low.width() + high.width(); }
  std::uint64_t word(VariablePair pair) const { return pair.low << high.width() | pair.high; }
  VariablePair key(std::uint64_t word) const {
    const unsigned bits = high.width();
    return VariablePair{word >> bits, word & ((std::uint64_t{1} << bits) - 1)};
  }
};

// What one read of a long log finds: the box of its keys and, for pairs whose low ids are all
// below kCountedLows, how many entries each low id has (from which the top digit's bucket
// counts follow when the low ids take a digit's bits or more); no counts otherwise.
constexpr VariableId kCountedLows = VariableId{1} << 16;

template <class Key>
struct LogSurvey {
  KeyBox<Key> box;
  std::vector<std::uint32_t> low_counts;
};

template <class Entry>
LogSurvey<typename Entry::first_type> survey_of(const std::vector<Entry>& entries) {
  LogSurvey<typename Entry::first_type> survey;
  if constexpr (std::is_same_v<typename Entry::first_type, VariablePair>) {
    std::vector<std::uint32_t>& counts = survey.low_counts;
    bool counted = entries.size() <= std::numeric_limits<std::uint32_t>::max();
    for (const Entry& e : entries) {
      survey.box.take(e.first);
      const VariableId low = e.first.low;
      if (low >= counts.size()) [[unlikely]] {
        counted = counted && low < kCountedLows;
        if (!counted) continue;
        counts.resize(std::max<std::size_t>(low + 1, 2 * counts.size()), 0);
      }
      ++counts[low];
    }
    if (!counted) counts.clear();
  } else {
    for (const Entry& e : entries) survey.box.take(e.first);
  }
  return survey;
}

// The top digit's bucket counts of a log's pairs as words, at starts[1 + digit], from the counts
// of their low ids; false when the survey has none or the top digit takes bits of the high ids.
template <class Key>
bool top_digit_counts(const LogSurvey<Key>& survey, std::vector<std::size_t>& starts) {
  if constexpr (std::is_same_v<Key, VariablePair>) {
    const unsigned low_width = survey.box.low.width();
    if (survey.low_counts.empty() || low_width < kMaxDigitBits) return false;
    // A word's top digit is the top digit of its low id: the high id lies below it.
    const unsigned shift = low_width - kMaxDigitBits;
    // The counts may run past the largest low id (room grows by doubling): those are zero.
    for (std::size_t low = survey.box.low.first; low <= survey.box.low.last; ++low)
      starts[(low >> shift) + 1] += survey.low_counts[low];
    return true;
  } else {
    return false;
  }
}

// Keys are folded through a table of cells instead of sorted when the table has at most this
// many cells per entry: filling and reading it then costs less than the sort's passes.
constexpr std::uint64_t kDenseCellsPerEntry = 4;

// Every entry (the merged ones, then the log) folded in order into one coefficient per key,
// through a table of the keys when they are dense enough (ids of a family, a dense matrix of
// pairs): the same sums in the same order as the sort and fold, without the sort. A sum of
// exactly 0 leaves no term. False, with nothing changed, when the keys are too sparse.
template <class Entry>
bool fold_dense(std::vector<Entry>& entries, const KeyBox<typename Entry::first_type>& box) {
  using Key = typename Entry::first_type;
  const std::uint64_t cells = box.cells(kDenseCellsPerEntry * entries.size());
  if (cells == 0) return false;
  support::poll_interrupt();
  std::vector<double> sums;
  sums.reserve(cells);
  support::advise_huge_pages(sums.data(), cells * sizeof(double));
  sums.resize(cells, 0.0);
  for (const Entry& e : entries) sums[box.index(e.first)] += e.second;
  support::poll_interrupt();
  std::size_t out = 0;
  box.for_each_key([&](std::size_t k, Key key) {
    if (sums[k] != 0.0) entries[out++] = Entry(key, sums[k]);
  });
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(out), entries.end());
  return true;
}

// A key as one word, with its coefficient: what the buckets of fold_by_top_digit hold (left
// uninitialised where they are made: the scatter writes every one).
struct PackedEntry {
  std::uint64_t word;
  double value;
};

// A stable radix sort of the `n` entries at `in` by `digits` of their words, every digit's
// counts taken in one read; `other` is room for n entries and `counts` for every digit's
// buckets. Returns where the sorted entries are (`in` or `other`).
inline PackedEntry* sort_bucket(PackedEntry* in, std::size_t n, PackedEntry* other,
                                std::span<const Digit> digits, std::vector<std::size_t>& counts) {
  std::size_t total = 0;
  for (const Digit& digit : digits) total += std::size_t{1} << digit.bits;
  counts.assign(total, 0);
  for (const PackedEntry* e = in; e != in + n; ++e) {
    std::size_t* digit_counts = counts.data();
    for (const Digit& digit : digits) {
      ++digit_counts[(e->word >> digit.shift) & ((std::uint64_t{1} << digit.bits) - 1)];
      digit_counts += std::size_t{1} << digit.bits;
    }
  }
  std::size_t* place = counts.data();
  for (const Digit& digit : digits) {
    const std::uint64_t mask = (std::uint64_t{1} << digit.bits) - 1;
    std::size_t offset = 0;
    for (std::size_t b = 0; b <= mask; ++b) offset += std::exchange(place[b], offset);
    for (const PackedEntry* e = in; e != in + n; ++e)
      other[place[(e->word >> digit.shift) & mask]++] = *e;
    std::swap(in, other);
    place += mask + 1;
  }
  return in;
}

// The sort and the in-order fold of an unmerged log in one: one pass by the top digit of the
// keys as words into buckets of packed entries, then each bucket (a few hundred entries when the
// keys spread, read in cache) sorted by the other bits and folded straight back into the log.
// The top digit's counts come from the survey's counts of the low ids where it has them, so
// the log is read twice (the survey, the scatter) and written once, where a digit at a time
// reads and writes it once a digit and the fold once more. For keys of more than two digits
// that fit one word; false, with nothing changed, otherwise.
// Pairs' id facts are recorded as the merged keys are written (in cache), for the readers that
// would otherwise read the merged list for them.
template <class Entry>
bool fold_by_top_digit(std::vector<Entry>& entries,
                       const LogSurvey<typename Entry::first_type>& survey,
                       std::optional<PairIdFacts>& facts) {
  using Key = typename Entry::first_type;
  const auto& box = survey.box;
  const unsigned width = box.width();
  if (width <= 2 * kMaxDigitBits || width > 64) return false;
  const unsigned rest = width - kMaxDigitBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kMaxDigitBits;
  const std::size_t n = entries.size();
  support::poll_interrupt();
  std::vector<std::size_t> starts(kBuckets + 1, 0);
  if (!top_digit_counts(survey, starts))
    for (const Entry& e : entries) ++starts[(box.word(e.first) >> rest) + 1];
  std::size_t largest = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    largest = std::max(largest, starts[b + 1]);
    starts[b + 1] += starts[b];
  }
  auto packed = std::make_unique_for_overwrite<PackedEntry[]>(n);
  // Small pages, as when the buffer was zeroed (which touched its pages before any advice):
  // huge pages here, faulted where memory must first be compacted, measured no faster.
  {
    std::vector<std::size_t> place(starts.begin(), starts.end() - 1);
    support::poll_interrupt();
    for (const Entry& e : entries) {
      const std::uint64_t word = box.word(e.first);
      packed[place[word >> rest]++] = {word, e.second};
    }
  }
  std::vector<Digit> digits;
  add_digits(digits, 0, rest);
  std::vector<PackedEntry> other(largest);
  std::vector<std::size_t> counts;
  std::size_t out = 0;
  PairIdFacts seen;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    const std::size_t size = starts[b + 1] - starts[b];
    if (size == 0) continue;
    support::poll_interrupt();
    const PackedEntry* in =
        sort_bucket(packed.get() + starts[b], size, other.data(), digits, counts);
    // In-order fold of equal keys, as merge folds; a sum of exactly 0 drops the key. The
    // bucket's entries were all moved out of the log: `out` never passes them.
    for (std::size_t i = 0; i < size;) {
      const std::uint64_t word = in[i].word;
      double sum = in[i].value;
      std::size_t j = i + 1;
      for (; j < size && in[j].word == word; ++j) sum += in[j].value;
      if (sum != 0.0) {
        const Key key = box.key(word);
        entries[out++] = Entry(key, sum);
        if constexpr (std::is_same_v<Key, VariablePair>) seen.take(key);
      }
      i = j;
    }
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(out), entries.end());
  if constexpr (std::is_same_v<Key, VariablePair>) facts = seen;
  return true;
}

}  // namespace

template <class Key>
typename SortedTerms<Key>::const_iterator SortedTerms<Key>::find(const Key& key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const Key& k) { return e.first < k; });
  return it != entries_.end() && it->first == key ? it : entries_.end();
}

template <class Key>
double SortedTerms<Key>::at(const Key& key) const {
  auto it = find(key);
  if (it == end()) throw std::out_of_range("no term with this key");
  return it->second;
}

template <class Key>
CoefficientResult TermList<Key>::add_beyond_log(const Key& key, double c) {
  if (std::isnan(c)) return std::unexpected(CoefficientError::Nan);
  if (std::isinf(c)) return std::unexpected(CoefficientError::Infinite);
  if (c == 0.0) return {};
  if (double next = bound_ + std::fabs(c); next <= kLogBound) {
    bound_ = next;
    append(key, negated_ ? -c : c);
    return {};
  }
  merge();  // the entries' signs are right from here on
  if (bound_ <= kLogBound) {
    // Cancellation may have shrunk the terms: bound again from the merged coefficients.
    double merged = 0.0;
    for (const auto& entry : entries_) merged += std::fabs(entry.second);
    if (double next = merged + std::fabs(c); next <= kLogBound) {
      bound_ = next;
      append(key, c);
      return {};
    }
    bound_ = std::numeric_limits<double>::infinity();  // from here on every add is checked against
                                                       // its key's coefficient
  }
  id_facts_.reset();
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const Key& k) { return e.first < k; });
  if (it == entries_.end() || !(it->first == key)) {
    entries_.insert(it, Entry(key, c));
  } else if (const double sum = it->second + c; sum == 0.0) {
    entries_.erase(it);
  } else if (std::isinf(sum)) {
    return std::unexpected(CoefficientError::Infinite);
  } else {
    it->second = sum;
  }
  merged_ = entries_.size();
  return {};
}

template <class Key>
TermList<Key>::TermList(std::size_t capacity) {
  support::reserve_in_huge_pages(entries_, capacity);
}

template <class Key>
void TermList<Key>::append(const Key& key, double c) {
  // A merge may have left the hint past a new buffer's room: a full one always grows here.
  if (entries_.size() >= faulted_ || entries_.size() == entries_.capacity()) fault_ahead();
  entries_.emplace_back(key, c);
}

template <class Key>
void TermList<Key>::fault_ahead() {
  if (entries_.size() == entries_.capacity()) support::grow_in_huge_pages(entries_);
  // A long log's room is faulted in a stretch at a time ahead of the adds, each stretch's
  // absent pages with one call, where each add to a fresh page would trap into the kernel (in a
  // process's first compile the log is fresh memory). Only the room the adds reach is faulted:
  // room reserved for more adds than come stays untouched.
  constexpr std::size_t kLongLog = (std::size_t{1} << 20) / sizeof(Entry);
  constexpr std::size_t kStretch = (std::size_t{256} << 10) / sizeof(Entry);
  const std::size_t size = entries_.size();
  if (entries_.capacity() < kLongLog) {
    faulted_ = entries_.capacity();
    return;
  }
  faulted_ = std::min(entries_.capacity(), size + kStretch);
  support::populate_pages(entries_.data() + size, (faulted_ - size) * sizeof(Entry));
}

template <class Key>
void TermList<Key>::reserve_more(std::size_t count) {
  if (entries_.capacity() - entries_.size() >= count) return;
  entries_.reserve(entries_.size() + count);
  support::advise_huge_pages(entries_.data() + entries_.size(),
                             (entries_.capacity() - entries_.size()) * sizeof(Entry));
  faulted_ = entries_.size();
}

template <class Key>
void TermList<Key>::adopt_sorted(std::vector<Entry> entries) {
  double bound = 0.0;
  for (const Entry& entry : entries) bound += std::fabs(entry.second);
  entries_ = std::move(entries);
  merged_ = entries_.size();
  negated_ = false;
  id_facts_.reset();
  // Past the logging bound every later add is checked against its key, which merged terms
  // allow.
  bound_ = bound <= kLogBound ? bound : std::numeric_limits<double>::infinity();
}

template <class Key>
std::vector<typename TermList<Key>::Entry> TermList<Key>::take_sorted() {
  merge();
  std::vector<Entry> out = std::move(entries_);
  entries_.clear();
  merged_ = 0;
  bound_ = 0.0;
  negated_ = false;
  id_facts_.reset();
  return out;
}

template <class Key>
void TermList<Key>::merge() const {
  if (negated_) {
    // Negation is exact and commutes with the in-order fold, so the merged part and the log
    // may turn round before the fold.
    for (auto& entry : entries_) entry.second = -entry.second;
    negated_ = false;
  }
  const std::size_t n = entries_.size();
  if (merged_ == n) return;
  id_facts_.reset();
  // Stability keeps each key's adds in insertion order, after its merged coefficient. A log of
  // two sorted runs (a sorted sum, then the other side of a constraint) merges in linear time.
  {
    const auto log = entries_.begin() + static_cast<std::ptrdiff_t>(merged_);
    const auto descent = std::is_sorted_until(log, entries_.end(), key_less<Entry>);
    if (descent != entries_.end()) {
      if (std::is_sorted(descent, entries_.end(), key_less<Entry>)) {
        std::inplace_merge(log, descent, entries_.end(), key_less<Entry>);
      } else if (const auto survey = n - merged_ >= kShortLog &&
                                             support::fast_road(support::FastRoad::kBucketedMerge)
                                         ? std::optional(survey_of(entries_))
                                         : std::nullopt;
                 survey && (fold_dense(entries_, survey->box) ||
                            (merged_ == 0 && fold_by_top_digit(entries_, *survey, id_facts_)))) {
        merged_ = entries_.size();
        return;
      } else {
        stable_sort_by_key(entries_, merged_);  // may move the entries to another buffer
      }
    }
  }
  const auto begin = entries_.begin();
  const auto log = begin + static_cast<std::ptrdiff_t>(merged_);
  std::size_t from = merged_;
  if (merged_ > 0 && !(entries_[merged_ - 1].first < log->first)) {
    if (entries_[merged_ - 1].first == log->first) {
      from = merged_ - 1;  // the log starts at the last merged key: only that key meets it
    } else {
      std::inplace_merge(begin, log, entries_.end(), key_less<Entry>);
      from = 0;
    }
  }
  // In-order fold of equal keys from `from`; a sum of exactly 0 drops the key.
  std::size_t out = from;
  for (std::size_t i = from; i < n;) {
    const Key key = entries_[i].first;
    double sum = entries_[i].second;
    std::size_t j = i + 1;
    for (; j < n && entries_[j].first == key; ++j) sum += entries_[j].second;
    if (sum != 0.0) entries_[out++] = Entry(key, sum);
    i = j;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(out), entries_.end());
  merged_ = out;
}

template class SortedTerms<VariableId>;
template class TermList<VariableId>;
template class SortedTerms<VariablePair>;
template class TermList<VariablePair>;

}  // namespace bq::ommx
