// The monomials of a level of a chain scaled by a literal at many of its levels
// (`e = (e + t) * 1.5` in a loop): each scaling is kept as a count, and a monomial is multiplied
// by the factor as many times as it was scaled only when it is added to or read, so that a
// level is not rewritten whole at every scaling. Each monomial meets the very multiplications
// the eager scaling (Monomials::scale) would make, in the same order; those that start from the
// same coefficient and are scaled as often share them (their coefficients are the same), so that
// a chain of distinct elements whose coefficients take few values costs a scaling per value and
// level, not per element and level.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "constraint_detection/side_monomials.h"

namespace bq::constraint_detection {

class ScaledMonomials {
 public:
  explicit ScaledMonomials(Monomials start);

  // Every monomial times `by` (each of its scalings by another factor than the last made first).
  void scale(const Constant& by);
  // `other`'s monomials added, as Monomials::add adds them.
  void add(Monomials other);
  // The monomials, each scaled as often as it was.
  Monomials take() &&;

 private:
  struct Entry {
    Constant coefficient;
    std::uint32_t scaled;  // the scalings made to it: those before `scalings_` are owed
  };
  void bring(Entry& entry) const;
  void settle();

  bool known_ = true;
  std::unordered_map<std::uint64_t, Entry> terms_;
  std::optional<Constant> factor_;
  std::uint32_t scalings_ = 0;
};

}  // namespace bq::constraint_detection
