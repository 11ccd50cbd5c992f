// The term map a chain scaled by literals at many of its levels (`e = (e + t) * 1.5` in a loop)
// converts to, made from its records: the conversion of the nested function scales every
// coefficient of the level below at each scaling and then adds the level's term to its key.
// Here each key keeps its coefficient and the scalings it was made up to; it is scaled by the
// rest only when a term adds to it or at the end, by the very multiplications the conversion
// makes, in the same order, so that its bits are the conversion's. Keys that start from the same
// coefficient share the scalings they owe at the end (one that owes fewer takes its coefficient
// on the way), so a chain of distinct elements whose coefficients take few values costs a
// scaling per value and level, not per element and level. The factors owed are one repeated or a
// short cycle of them (scaled_factors.h). A factor that breaks a long cycle brings every key up
// through it and starts another; one that breaks a short cycle starts a log of the factors owed
// instead (`e = (e + t) * f[i]`, the factors never settling into a cycle), every coefficient
// brought up through it a block of keys at a time once it is long or at the end, several
// scalings per load of a coefficient (scaled_lanes.h); a cycle may start after that. A long log
// that went round (`f[i % 1000]`) becomes a long cycle instead, whose keys share their scalings
// as a short one's do when they start from few coefficients at each of its places.
//
// Signs (negations, negative factors) are kept aside: negation is exact and commutes with float
// products and sums (`-a * k == -(a * k)`, `-a + -b == -(a + b)`), so only magnitudes are
// multiplied. Anything the map would treat otherwise than plain arithmetic (a product that is
// 0 or not finite, a sum that is exactly 0 and removes its key, a coefficient the sum's
// conversion would drop as converting to 0) marks the map failed: the caller then takes the
// general road, which gives the exact value or error.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "evaluation/record_keys.h"
#include "evaluation/scaled_factors.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

class ScaledRecordSum {
 public:
  // Room for up to `keys` keys (the records to come: each adds at most one), ahead of the adds.
  void reserve(std::size_t keys);
  // The record's term added to its key's coefficient, or subtracted (the conversion adds the
  // negated term).
  void add(const values::FunctionRepr::SumTerm& term, bool subtracted = false);
  // Every coefficient negated.
  void negate() { negative_ = !negative_; }
  // Every coefficient times `factor`: the coefficient the conversion scales by (a literal's
  // value, or 1 over a divisor's).
  void scale(double factor);

  // A map made elsewhere, handed over to be taken: every coefficient owes the scalings of
  // `cycle` (from `settled`, where it starts) up to `scalings` and is negated when `negative`;
  // then each key once, with the scalings its coefficient has had (`settled` or more).
  void owe(const FactorCycle& cycle, std::uint32_t settled, std::uint32_t scalings, bool negative);
  void push_owing(const TermMapKey& key, double magnitude, std::uint32_t scaled);

  bool failed() const { return failed_; }
  // The map as a sum with one record per key, each its final coefficient: its conversion is the
  // map. Nothing when failed.
  std::optional<values::FunctionRepr::Sum> take() &&;

 private:
  using Key = TermMapKey;
  struct Entry {
    double magnitude;      // the coefficient, but for the sign kept aside
    std::uint32_t scaled;  // the scalings made to it: those from it to `scalings_` are owed
    // In take(), the group of keys whose owed scalings start from the same coefficient at the
    // same place of the cycle (room the entry's padding has anyway).
    std::uint32_t group = 0;
  };
  // `entry` scaled as often as it is owed; false (and failed) when a product is 0 or not
  // finite.
  bool bring(Entry& entry);
  // A scaling by `magnitude` that is not the one the cycle gives next: the cycle made longer, or
  // the factors owed logged from there on.
  void turn(double magnitude);
  // Every coefficient brought up through the cycle, keys that start from one coefficient at one
  // place of it sharing their scalings; false (and failed) when one is 0 or not finite.
  bool bring_in_groups();
  // Every coefficient brought up through the factors logged, a block of keys at a time; then no
  // factor is owed.
  void settle_logged();
  // A full log: owed from now on as the long cycle it went round, when it did, else settled.
  void settle_or_go_round();
  // Every coefficient brought up through the cycle as through a log of its factors in turn, a run
  // of kUnrolledRun of them at a time (2 MiB: each run walks every key); false (and failed) when
  // one is 0 or not finite.
  bool settle_unrolled();
  static constexpr std::uint32_t kUnrolledRun = std::uint32_t{1} << 18;
  // A long cycle's groups are scaled rather than each key when they owe this many times fewer
  // scalings than the keys: their blocks, one place of the cycle each, are short.
  static constexpr std::size_t kSharedScalingsWorth = 4;
  // The sum of the held keys, each its coefficient now final; nothing when one is dropped.
  std::optional<values::FunctionRepr::Sum> records();
  // records() reads the held keys a block at a time (2 MiB of them and more), past the first
  // bytes of their block, where the allocator writes its links once it is freed.
  static constexpr std::size_t kHeldABlock = std::size_t{1} << 16;
  static constexpr std::size_t kBlockLinks = 64;
  // Maps of up to this many keys bring each one up without grouping them.
  static constexpr std::size_t kFewKeys = 16;

  struct Held {
    Key key;
    Entry entry;
  };
  std::vector<Held> held_;  // in the order the keys first came
  // The place in `held_` of `key`, or kNowhere when it is new: then it is recorded as the next
  // place, where the caller puts it.
  static constexpr std::uint32_t kNowhere = UINT32_MAX;
  std::uint32_t place_of(const Key& key);
  TermMapKeyPlaces places_;  // each key's place in `held_`
  FactorCycle cycle_;        // the magnitudes of the scalings owed since `settled_`
  // Instead of the cycle once it broke: the magnitude of each scaling from `settled_` on.
  std::vector<double> logged_;
  // Scalings of a cycle past which a factor that breaks it brings every coefficient up through
  // it rather than logging them: a few times the scalings a coefficient takes per load, so that
  // the loads are little of the work.
  static constexpr std::size_t kLoggedRun = 2048;
  std::uint32_t logged_settles_ = 0;  // the logs every coefficient was brought up through
  std::uint32_t settled_ = 0;         // the scalings every coefficient had when the cycle started
  std::uint32_t scalings_ = 0;
  bool negative_ = false;
  bool failed_ = false;
};

}  // namespace bq::evaluation::detail
