/*
 * Multiplies a set of keyed coefficients by literals lazily. One counter and one pending factor
 * serve all entries: an entry owes the scalings counted since its own mark, and by that factor
 * alone. Adding to an entry, changing the factor or taking the result pays what is owed. Once
 * unknown, the whole stays unknown and later calls do nothing.
 */
#include "constraint_detection/scaled_monomials.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

// Compared by bits, so 0.0 and -0.0 differ and a NaN equals itself: constants that pass give
// identical products.
bool same_constant(const Constant& a, const Constant& b) {
  return a.kind == b.kind && a.element == b.element &&
         std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value) &&
         std::bit_cast<std::uint64_t>(a.scale) == std::bit_cast<std::uint64_t>(b.scale) &&
         std::bit_cast<std::uint64_t>(a.least) == std::bit_cast<std::uint64_t>(b.least);
}

}  // namespace

ScaledMonomials::ScaledMonomials(Monomials start) {
  known_ = start.known();
  if (!known_) return;
  start.for_each_term([&](std::uint64_t key, const Constant& c) {
    terms_.emplace(key, Entry{c, 0});
  });
}

// With no scaling yet, both counts are 0 and the empty factor is not read.
void ScaledMonomials::bring(Entry& entry) const {
  for (; entry.scaled < scalings_; ++entry.scaled)
    entry.coefficient = times(entry.coefficient, *factor_);
}

void ScaledMonomials::settle() {
  support::InterruptCountdown countdown;
  for (auto& [key, entry] : terms_) {
    countdown.tick();
    bring(entry);
  }
}

void ScaledMonomials::scale(const Constant& by) {
  if (!known_) return;
  // Debts must be paid while the old factor is still held, as entries record only how many
  // scalings they owe.
  if (factor_ && !same_constant(*factor_, by)) settle();
  if (!factor_ || !same_constant(*factor_, by)) factor_ = by;
  ++scalings_;
}

void ScaledMonomials::add(Monomials other) {
  if (!known_) return;
  if (!other.known()) {
    known_ = false;
    terms_.clear();
    return;
  }
  other.for_each_term([&](std::uint64_t key, const Constant& c) {
    // A new monomial starts at the current count: added after 3 scalings, it owes nothing for
    // them.
    auto [at, inserted] = terms_.try_emplace(key, Entry{c, scalings_});
    if (inserted) return;
    // Brought up to date first, or the owed scalings would multiply `c` too.
    bring(at->second);
    at->second.coefficient = plus(at->second.coefficient, c);
  });
}

Monomials ScaledMonomials::take() && {
  if (!known_) return Monomials::unknown();
  // The monomials grouped by where their scalings start, each group's coefficients scaled in
  // turn as far as its most scaled one needs, handed out on the way.
  struct Owed {
    Constant start;
    std::uint32_t owed;
    std::uint64_t key;
  };
  std::vector<Owed> owed;
  owed.reserve(terms_.size());
  for (const auto& [key, entry] : terms_)
    owed.push_back({entry.coefficient, scalings_ - entry.scaled, key});
  // Compares the same fields as same_constant, so equal starts are adjacent; `owed` then ascends,
  // so `made` never has to go back.
  const auto order = [](const Owed& o) {
    return std::tuple(static_cast<int>(o.start.kind), o.start.element,
                      std::bit_cast<std::uint64_t>(o.start.value),
                      std::bit_cast<std::uint64_t>(o.start.scale),
                      std::bit_cast<std::uint64_t>(o.start.least), o.owed, o.key);
  };
  std::sort(owed.begin(), owed.end(),
            [&](const Owed& a, const Owed& b) { return order(a) < order(b); });
  Monomials out;
  support::InterruptCountdown countdown;
  Constant at;
  std::uint32_t made = 0;
  for (std::size_t k = 0; k < owed.size(); ++k) {
    if (k == 0 || !same_constant(owed[k].start, owed[k - 1].start)) {
      at = owed[k].start;
      made = 0;
    }
    // From start 2 and factor 1.5, debts of 1 and 3 give 3, then 6.75 with two more products.
    for (; made < owed[k].owed; ++made) {
      countdown.tick();
      at = times(at, *factor_);
    }
    out.add_keyed(owed[k].key, at);
  }
  return out;
}

}  // namespace bq::constraint_detection
