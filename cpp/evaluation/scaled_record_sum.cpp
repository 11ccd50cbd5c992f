#include "evaluation/scaled_record_sum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "evaluation/scaled_groups.h"
#include "evaluation/scaled_lanes.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"
#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

namespace {

using values::SumShape;
using values::SumTerm;

// A coefficient the term map keeps as it is: finite and not 0.
bool kept(double c) { return std::isfinite(c) && c != 0.0; }

// The group of each start of owed scalings (a coefficient's bits and a place in the cycle), in
// one table of open addressing: a map made at the end of a long chain holds a million keys,
// where a node per start would cost more than grouping saves.
class GroupsByStart {
 public:
  // The group of (`bits`, `place`), and whether it is new: `next` then. The table doubles as the
  // groups come, so that a pass that gives up early (bring_in_groups) has made little of it.
  std::pair<std::uint32_t, bool> find_or_add(std::uint64_t bits, std::uint32_t place,
                                             std::uint32_t next) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    Slot& slot = slot_of(bits, place);
    if (slot.group != kEmpty) return {slot.group, false};
    slot = Slot{bits, place, next};
    ++count_;
    return {next, true};
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint64_t bits = 0;
    std::uint32_t place = 0;
    std::uint32_t group = kEmpty;
  };
  // The slot of (`bits`, `place`): its own, or the empty one it would take.
  Slot& slot_of(std::uint64_t bits, std::uint32_t place) {
    const std::size_t mask = slots_.size() - 1;
    // Mixed both ways, twice: a whole coefficient's bits differ only at the top, and one round
    // leaves the low bits the slots are picked by clustered.
    std::uint64_t h = bits ^ (std::uint64_t{place} * 0x9e3779b97f4a7c15ULL);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    for (std::size_t at = static_cast<std::size_t>(h) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.group == kEmpty || (slot.bits == bits && slot.place == place)) return slot;
    }
  }
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(2 * slots_.size(), 1024));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.group != kEmpty) slot_of(slot.bits, slot.place) = slot;
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

void ScaledRecordSum::reserve(std::size_t keys) {
  // At most as many keys as records (a chain over few variables has far fewer).
  try {
    support::reserve_in_huge_pages(held_, keys);
  } catch (const std::bad_alloc&) {
    // Room refused here is only room that may not be needed: the adds grow what is.
  }
  places_.reserve(keys);
}

void ScaledRecordSum::add(const SumTerm& term, bool subtracted) {
  if (failed_) return;
  double c = 1.0;
  Key key{};
  switch (record_key_of(term, key, c)) {
    case RecordAdds::Kept:
      break;
    case RecordAdds::Nothing:
      return;
    case RecordAdds::Failed:
      failed_ = true;
      return;
  }
  const double added = negative_ != subtracted ? -c : c;
  const std::uint32_t place = place_of(key);
  if (place == kNowhere) {
    held_.push_back({key, Entry{added, scalings_, 0}});
    return;
  }
  Entry& entry = held_[place].entry;
  if (!bring(entry)) return;
  const double sum = entry.magnitude + added;
  // A sum of exactly 0 removes the key from the map (and a constant's is kept as 0): the
  // general road's.
  if (!kept(sum)) {
    failed_ = true;
    return;
  }
  entry.magnitude = sum;
}

std::uint32_t ScaledRecordSum::place_of(const Key& key) {
  std::uint32_t& place = places_.place(key, held_.size());
  if (place != kNowhere) return place;
  place = static_cast<std::uint32_t>(held_.size());
  return kNowhere;
}

void ScaledRecordSum::owe(const FactorCycle& cycle, std::uint32_t settled, std::uint32_t scalings,
                          bool negative) {
  cycle_ = cycle;
  settled_ = settled;
  scalings_ = scalings;
  negative_ = negative;
}

void ScaledRecordSum::push_owing(const TermMapKey& key, double magnitude, std::uint32_t scaled) {
  held_.push_back({key, Entry{magnitude, scaled, 0}});
}

void ScaledRecordSum::scale(double factor) {
  if (failed_) return;
  if (!kept(factor)) {
    failed_ = true;
    return;
  }
  if (factor < 0.0) negative_ = !negative_;
  const double magnitude = std::fabs(factor);
  if (magnitude == 1.0) return;  // exact: nothing to multiply
  if (scalings_ == std::numeric_limits<std::uint32_t>::max()) {
    failed_ = true;
    return;
  }
  if (!logged_.empty())
    logged_.push_back(magnitude);
  else if (cycle_.period == 0 || cycle_.at(scalings_ - settled_) != magnitude)
    turn(magnitude);
  ++scalings_;
  if (logged_.size() >= logged_run(logged_settles_)) settle_or_go_round();
}

void ScaledRecordSum::settle_or_go_round() {
  // A log that went round is owed as the cycle it is: keys that start from one coefficient at one
  // place of it share their scalings at the end (bring_in_groups), where settling would scale
  // each on its own.
  if (std::optional<FactorCycle> round = FactorCycle::repeated_in(logged_)) {
    cycle_ = std::move(*round);
    logged_.clear();
    return;
  }
  settle_logged();
}

void ScaledRecordSum::turn(double magnitude) {
  const std::uint32_t n = scalings_ - settled_;
  if (std::optional<FactorCycle> next = cycle_.after(n, magnitude)) {
    cycle_ = *next;
    return;
  }
  // A long cycle: every coefficient brought up through it, keys that start from one
  // coefficient at one place of it sharing their scalings, and a cycle started.
  if (n >= kLoggedRun) {
    if (!bring_in_groups()) return;
    settled_ = scalings_;
    cycle_ = FactorCycle::of(magnitude);
    return;
  }
  // A short one: its factors owed so far logged, then this one.
  logged_.reserve(std::max<std::size_t>(kLoggedRun, n + 1));
  for (std::uint32_t k = 0; k < n; ++k) logged_.push_back(cycle_.at(k));
  logged_.push_back(magnitude);
}

bool ScaledRecordSum::bring(Entry& entry) {
  if (entry.scaled == scalings_) return true;
  const std::uint32_t from = entry.scaled - settled_;
  const std::uint32_t to = scalings_ - settled_;
  bool kept_all = true;
  if (logged_.empty()) {
    kept_all = cycle_.bring(entry.magnitude, from, to);
  } else {
    for (std::uint32_t s = from; kept_all && s < to; ++s) {
      entry.magnitude *= logged_[s];
      kept_all = kept(entry.magnitude);
    }
  }
  if (!kept_all) {
    failed_ = true;
    return false;
  }
  entry.scaled = scalings_;
  return true;
}

void ScaledRecordSum::settle_logged() {
  // In the order the keys came in, their places ascending but for keys a term added to since.
  std::vector<std::uint32_t> keys(held_.size());
  std::iota(keys.begin(), keys.end(), std::uint32_t{0});
  const bool kept_all = multiply_items_from_their_places(
      keys, [&](std::uint32_t k) -> double& { return held_[k].entry.magnitude; },
      [&](std::uint32_t k) { return held_[k].entry.scaled - settled_; }, logged_);
  if (!kept_all) {
    failed_ = true;
    return;
  }
  for (Held& held : held_) held.entry.scaled = scalings_;
  logged_.clear();
  ++logged_settles_;
  settled_ = scalings_;
  cycle_ = FactorCycle{};
}

std::optional<values::FunctionRepr::Sum> ScaledRecordSum::take() && {
  if (failed_) return std::nullopt;
  bool has_variable = false;
  for (const Held& held : held_) has_variable = has_variable || held.key.kind != 0;
  // A map without a variable is another kind of function than the sum of its records.
  if (!has_variable) return std::nullopt;
  if (!logged_.empty()) settle_logged();
  if (failed_) return std::nullopt;
  // Every coefficient has had every scaling.
  if (settled_ == scalings_) return records();
  if (!bring_in_groups()) return std::nullopt;
  return records();
}

bool ScaledRecordSum::bring_in_groups() {
  if (held_.size() <= kFewKeys) {
    // Few keys: each brought up on its own, by the same multiplications the groups make.
    for (Held& held : held_)
      if (!bring(held.entry)) return false;
    return true;
  }
  // The keys grouped by the coefficient their owed scalings start from and the place in the
  // cycle they start at; the groups' coefficients scaled in step, one scaling at a time (each by
  // its own place's factor), each key handed its group's once it has owed as many.
  // A group is scaled as far as its most owing key needs, and a product that is 0 or not finite
  // stays so, so that checking the handed coefficients is enough.
  std::vector<double> at;            // each group's coefficient, by group
  std::vector<std::uint32_t> phase;  // each group's place in the cycle
  std::vector<std::uint32_t> most;   // each group's most owed scalings
  support::InterruptCountdown countdown;
  const std::uint32_t period = cycle_.period;
  // A long cycle whose keys share little has every coefficient brought up on its own as a log's
  // are, in long blocks of keys on all threads, rather than in the short blocks of the cycle's
  // places: the grouping gives up once its groups owe more than that bound.
  std::size_t bound = SIZE_MAX;
  if (period > FactorCycle::kLongest) {
    std::size_t each_owed = 0;
    for (const Held& held : held_) each_owed += scalings_ - held.entry.scaled;
    bound = each_owed / kSharedScalingsWorth;
  }
  {
    GroupsByStart group_of_start;
    std::size_t group_owed = 0;
    for (std::size_t k = 0; k < held_.size(); ++k) {
      countdown.tick();
      Entry& e = held_[k].entry;
      const std::uint32_t owed = scalings_ - e.scaled;
      const std::uint32_t place = period > 1 ? (e.scaled - settled_) % period : 0;
      const auto [group, inserted] = group_of_start.find_or_add(
          std::bit_cast<std::uint64_t>(e.magnitude), place, static_cast<std::uint32_t>(at.size()));
      if (inserted) {
        at.push_back(e.magnitude);
        phase.push_back(place);
        most.push_back(0);
      }
      e.group = group;
      if (owed > most[group]) {
        group_owed += owed - most[group];
        most[group] = owed;
        if (group_owed > bound) return settle_unrolled();
      }
    }
  }
  // The count of keys by owed scalings, then the keys in that order: one buffer, fresh room at a
  // million keys (a key's group and its final coefficient are kept in its entry).
  const std::size_t counts = static_cast<std::size_t>(scalings_) + 2;
  std::vector<std::uint32_t> buffer;
  support::reserve_in_huge_pages(buffer, counts + held_.size());
  buffer.assign(counts + held_.size(), 0);
  const std::span<std::uint32_t> by_owed(buffer.data(), counts);
  const std::span<std::uint32_t> order(buffer.data() + counts, held_.size());
  // Read once: the writes to the counts below may alias the members.
  const std::uint32_t scalings = scalings_;
  for (const Held& held : held_) ++by_owed[scalings - held.entry.scaled + 1];
  // The keys in order of the scalings they owe (a counting sort).
  for (std::size_t m = 1; m < by_owed.size(); ++m) by_owed[m] += by_owed[m - 1];
  for (std::size_t k = 0; k < held_.size(); ++k)
    order[by_owed[scalings_ - held_[k].entry.scaled]++] = static_cast<std::uint32_t>(k);
  ScaledGroups groups = ScaledGroups::ranked(at, phase, most);
  // Each block's keys, in order of the scalings they owe.
  std::vector<std::uint32_t> key_start(groups.blocks() + 1, 0);
  for (const std::uint32_t k : order) ++key_start[groups.block_of(held_[k].entry.group) + 1];
  for (std::size_t b = 1; b < key_start.size(); ++b) key_start[b] += key_start[b - 1];
  std::vector<std::uint32_t> by_block(held_.size());
  {
    std::vector<std::uint32_t> fill(key_start.begin(), key_start.end() - 1);
    for (const std::uint32_t k : order) by_block[fill[groups.block_of(held_[k].entry.group)]++] = k;
  }
  buffer = {};
  // Each block's next key to read, apart from the starts: blocks may be scaled at once.
  std::vector<std::uint32_t> key_next(key_start.begin(), key_start.end() - 1);
  groups.scale(cycle_, [&](std::size_t block, std::uint32_t m, const double* values) {
    std::uint32_t& next = key_next[block];
    const std::uint32_t end = key_start[block + 1];
    for (; next < end && scalings_ - held_[by_block[next]].entry.scaled == m; ++next) {
      Entry& e = held_[by_block[next]].entry;
      e.magnitude = values[groups.rank_of(e.group)];  // its final coefficient, but for the sign
    }
    return next < end ? scalings_ - held_[by_block[next]].entry.scaled : ScaledGroups::kDone;
  });
  for (Held& held : held_) {
    held.entry.scaled = scalings_;
    if (!kept(held.entry.magnitude)) failed_ = true;
  }
  return !failed_;
}

bool ScaledRecordSum::settle_unrolled() {
  const std::uint32_t owed = scalings_ - settled_;
  std::vector<std::uint32_t> keys;
  keys.reserve(held_.size());
  support::InterruptCountdown countdown;
  // A run of the cycle's factors laid out at a time, as a log of them would be, and the keys
  // placed before its end brought up through it from their places.
  for (std::uint32_t from = 0; from < owed;) {
    const std::uint32_t now = std::min<std::uint32_t>(owed - from, kUnrolledRun);
    logged_.resize(now);
    for (std::uint32_t s = 0; s < now; ++s) logged_[s] = cycle_.at(from + s);
    const std::uint32_t start = settled_ + from;
    keys.clear();
    for (std::size_t k = 0; k < held_.size(); ++k) {
      countdown.tick();
      if (held_[k].entry.scaled < start + now) keys.push_back(static_cast<std::uint32_t>(k));
    }
    const bool kept_all = multiply_items_from_their_places(
        keys, [&](std::uint32_t k) -> double& { return held_[k].entry.magnitude; },
        [&](std::uint32_t k) { return std::max(held_[k].entry.scaled, start) - start; }, logged_);
    if (!kept_all) {
      failed_ = true;
      return false;
    }
    for (const std::uint32_t k : keys) held_[k].entry.scaled = start + now;
    from += now;
  }
  logged_.clear();
  return true;
}

std::optional<values::FunctionRepr::Sum> ScaledRecordSum::records() {
  // No key is looked up any more: the index's pages go to the sum.
  places_.clear();
  values::FunctionRepr::Sum sum;
  support::reserve_in_huge_pages(sum.terms, held_.size());
  // The held keys are read once, in order: their pages are given back behind the reading a
  // block at a time, and the sum's room is faulted in a block ahead of its writing, so that
  // the sum takes the keys' pages rather than fresh ones beside them (a first compile's are
  // fresh memory, which a virtual machine backs slowly).
  const char* const held = reinterpret_cast<const char*>(held_.data()) + kBlockLinks;
  // The records in the order their keys first came: a sum written over ascending ids is taken
  // by the conversion in order without merging.
  for (std::size_t k = 0; k < held_.size(); ++k) {
    if (k % kHeldABlock == 0) {
      if (k != 0) {
        const auto read = reinterpret_cast<const char*>(held_.data() + k);
        support::give_back_read_pages(held, static_cast<std::size_t>(read - held));
      }
      const std::size_t block = std::min(kHeldABlock, held_.size() - k);
      support::populate_pages(sum.terms.data() + k, block * sizeof(SumTerm));
    }
    const double magnitude = held_[k].entry.magnitude;
    // The sum's conversion drops a coefficient that converts to 0; the map keeps it.
    SumTerm record = values::var_sum_term(0);
    if (!record_of_key(held_[k].key, negative_ ? -magnitude : magnitude, record))
      return std::nullopt;
    sum.terms.push_back(record);
  }
  held_ = {};
  return sum;
}

}  // namespace bq::evaluation::detail
