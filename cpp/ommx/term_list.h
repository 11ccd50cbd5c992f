// The terms of a linear or quadratic function, keyed by a variable id or a pair of ids.
//
// Accumulation is sequential: a key's coefficient is the float sum of its adds in the order
// they were made, a sum of exactly 0 removes the key (a later add re-creates it), and a sum
// that overflows is refused at the add that causes it, leaving the terms unchanged.
//
// Adds are appended to a log while no sum can overflow: the running float sum of |c| over
// every add bounds every partial sum of every key, so while it is finite the log needs no
// per-add check. Reading merges the log (a stable sort by key and an in-order fold, or, when
// the keys fill a small grid, an in-order fold through a table of the keys; a first long log of
// keys that spread is sorted by its top digit into buckets that are sorted and folded in cache)
// into the sorted part. Once the bound is no longer finite, each add is checked against its key's
// merged coefficient instead (binary search in the sorted part).
//
// Merging happens lazily on the first read, also through const access: a term list that still
// holds unmerged adds or a negation not yet applied must not be read from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ommx/coefficient.h"
#include "ommx/variable_pair.h"

namespace bq::ommx {

using CoefficientResult = std::expected<void, CoefficientError>;

// A read-only view of merged terms: sorted by key, each key once, every coefficient non-zero.
template <class Key>
class SortedTerms {
 public:
  using Entry = std::pair<Key, double>;
  using const_iterator = typename std::span<const Entry>::iterator;

  explicit SortedTerms(std::span<const Entry> entries) : entries_(entries) {}

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry* data() const { return entries_.data(); }

  // The entry of `key`, or end().
  const_iterator find(const Key& key) const;
  bool contains(const Key& key) const { return find(key) != end(); }
  std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }
  // The coefficient of `key`; throws std::out_of_range when it has no term.
  double at(const Key& key) const;

 private:
  std::span<const Entry> entries_;
};

template <class Key>
class TermList {
 public:
  using Entry = std::pair<Key, double>;

  TermList() = default;
  explicit TermList(std::size_t capacity);
  // Room for `count` more adds.
  void reserve_more(std::size_t count);

  // Adding 0 changes nothing; NaN and infinity are refused. Inline where the add is only
  // logged into room faulted in already, as most are (a sum of a million products adds a pair
  // per product); any other add, 0, NaN and infinity among them, goes the checked way.
  CoefficientResult add(const Key& key, double c) {
    const double next = bound_ + __builtin_fabs(c);
    if (c != 0.0 && next <= kLogBound && entries_.size() < faulted_ &&
        entries_.size() < entries_.capacity()) {
      bound_ = next;
      entries_.emplace_back(key, negated_ ? -c : c);
      return {};
    }
    return add_beyond_log(key, c);
  }

  SortedTerms<Key> sorted() const {
    merge();
    return SortedTerms<Key>(std::span<const Entry>(entries_.data(), entries_.size()));
  }
  bool empty() const { return sorted().empty(); }
  // The entries held, merged or not: at least the number of terms, read without merging.
  std::size_t stored_entries() const { return entries_.size(); }

  // Every coefficient changes sign (exact: float sums are symmetric under negation). Constant
  // time: the entries change sign on the next read, so that a sum negated at every step of a
  // loop (`e = -(e + x[i])`) is not rewritten at every step.
  void negate() { negated_ = !negated_; }

  // The terms as sorted() gives them, moved out: the list is left empty.
  std::vector<Entry> take_sorted();

  // The facts of the merged keys' ids when the merge recorded them as it wrote the keys (a long
  // log of pairs that spread over their ids); nothing otherwise, and never for single ids.
  std::optional<PairIdFacts> id_facts() const {
    merge();
    return id_facts_;
  }

  // Takes over terms that need no merging: keys strictly ascending, coefficients finite and
  // non-zero. Precondition: the list is empty.
  void adopt_sorted(std::vector<Entry> entries);

 private:
  // The largest bound under which adds are only logged. Half the largest double, so that the
  // rounding of the running bound (a relative error of n * 2^-53 after n adds) can never let a
  // partial sum of one key reach infinity unnoticed.
  static constexpr double kLogBound = std::numeric_limits<double>::max() / 2;

  CoefficientResult add_beyond_log(const Key& key, double c);
  void merge() const;
  // Appends an entry to the log, grown as push_back grows it, its fresh room in huge pages.
  void append(const Key& key, double c);
  // Room for the next entry, and the pages of a long log's next stretch faulted in.
  void fault_ahead();

  // entries_[0, merged_) is sorted and folded; the rest is the log of adds not yet merged.
  mutable std::vector<Entry> entries_;
  mutable std::size_t merged_ = 0;
  // Valid for entries_ as the last merge left them; dropped by any change of the keys.
  mutable std::optional<PairIdFacts> id_facts_;
  // The float sum of |c| over every add made while logging; infinite once logging stopped.
  double bound_ = 0.0;
  // Whether entries_ hold every coefficient with the wrong sign: adds store -c meanwhile, and
  // merge() turns the entries round before it folds them.
  mutable bool negated_ = false;
  // The entries below which the log's room has its pages faulted in (or needs none): only a
  // hint, which any change of the buffer may leave stale.
  std::size_t faulted_ = 0;
};

extern template class SortedTerms<std::uint64_t>;
extern template class TermList<std::uint64_t>;

}  // namespace bq::ommx
