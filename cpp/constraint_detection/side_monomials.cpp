#include "constraint_detection/side_monomials.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace bq::constraint_detection {

namespace {

// Products expanded past this many pairs of monomials are not read.
constexpr std::size_t kMostProductPairs = 4096;

// Whether the coefficient may be zero as a function of the placeholders: an element of one
// times a value is not.
bool may_be_zero(const Constant& c) {
  switch (c.kind) {
    case Constant::Kind::Zero:
    case Constant::Kind::Unknown:
      return true;
    case Constant::Kind::Known:
      return may_be_zero_coefficient(c);
    case Constant::Kind::Placeholder:
      return false;
  }
  return true;
}

// Whether the known coefficient may be a positive integer once rounded.
bool may_be_positive_integer(const Constant& c) {
  const double nearest = std::round(c.value);
  return nearest >= 1 && may_be(c, nearest);
}

// Whether it may be the coefficient of an element of S (a positive integer, 1 when `once`).
bool may_be_multiplicity(const Constant& c, bool once) {
  return once ? may_be(c, 1) : may_be_positive_integer(c);
}

}  // namespace

Constant Constant::known(double v) {
  return {Kind::Known, v, std::fabs(v), 0, std::min(std::fabs(v), 1.0)};
}

Constant plus(const Constant& a, const Constant& b) {
  using K = Constant::Kind;
  if (a.kind == K::Unknown || b.kind == K::Unknown) return Constant::unknown();
  if (a.kind == K::Zero) return b;
  if (b.kind == K::Zero) return a;
  if (a.kind == K::Known && b.kind == K::Known)
    return {K::Known, a.value + b.value, a.scale + b.scale, 0, std::min(a.least, b.least)};
  // Terms of one element of a placeholder add up, unless they may cancel; any other sum with
  // one is left unknown.
  if (a.kind != K::Placeholder || b.kind != K::Placeholder || a.element != b.element)
    return Constant::unknown();
  const Constant sum{K::Placeholder, a.value + b.value, a.scale + b.scale, a.element};
  if (std::fabs(sum.value) <= 1e-9 * (1 + sum.scale)) return Constant::unknown();
  return sum;
}

Constant negated(Constant a) {
  a.value = -a.value;
  return a;
}

Constant times(const Constant& a, const Constant& b) {
  using K = Constant::Kind;
  if (a.kind == K::Zero || b.kind == K::Zero) return {};
  if (a.kind == K::Unknown || b.kind == K::Unknown) return Constant::unknown();
  if (a.kind == K::Known && b.kind == K::Known)
    return {K::Known, a.value * b.value, a.scale * b.scale, 0, a.least * b.least};
  // An element of a placeholder scaled by a value that is surely not zero; a product of two
  // such elements, or by a value within rounding of zero, is left unknown.
  const Constant& element = a.kind == K::Placeholder ? a : b;
  const Constant& by = a.kind == K::Placeholder ? b : a;
  if (by.kind != K::Known || may_be(by, 0)) return Constant::unknown();
  return {K::Placeholder, element.value * by.value, element.scale * by.scale, element.element};
}

bool may_be_zero_coefficient(const Constant& c) {
  if (c.kind != Constant::Kind::Known) return may_be(c, 0);
  // Summed without cancelling past rounding, of products that underflow in no order.
  const bool surely_not_zero =
      c.least >= std::numeric_limits<double>::min() && std::fabs(c.value) > 1e-9 * c.scale;
  return !surely_not_zero && may_be(c, 0);
}

bool may_be(const Constant& c, double target) {
  switch (c.kind) {
    case Constant::Kind::Zero:
      return target == 0;
    case Constant::Kind::Known:
      return std::fabs(c.value - target) <= 1e-9 * (1 + c.scale);
    case Constant::Kind::Placeholder:
      return target == 0;
    case Constant::Kind::Unknown:
      return true;
  }
  return true;
}

Monomials::Monomials(const Monomials& other)
    : known_(other.known_), negated_(other.negated_), terms_(other.terms_), index_(other.index_) {}

Monomials& Monomials::operator=(const Monomials& other) {
  if (this != &other) *this = Monomials(other);
  return *this;
}

Monomials::~Monomials() = default;

Monomials Monomials::unknown() {
  Monomials m;
  m.known_ = false;
  return m;
}

Monomials Monomials::element(std::uint32_t id) {
  Monomials m;
  m.terms_.push_back({key(id, kNone), Constant::known(1)});
  return m;
}

namespace {

// The terms a monomial's coefficient adds up, and whether some were added otherwise than as a
// variable each of one sign: none when the coefficient may be zero (`0 * x[i]`).
struct Namings {
  std::uint32_t count = 0;
  bool otherwise = false;
};

Namings namings_of(const Constant& c, std::uint32_t count, bool otherwise) {
  if (may_be_zero(c)) return {};
  return {count, otherwise};
}

// Whether the terms adding up to `c` are each a variable of that sign.
bool each_a_variable(const Constant& c, std::uint32_t count) {
  return c.kind == Constant::Kind::Known && std::fabs(c.value) == static_cast<double>(count);
}

}  // namespace

void Monomials::accumulate(std::uint64_t k, const Constant& c, std::uint32_t namings,
                           bool named_otherwise) {
  auto add_to = [&](Term& t) {
    const Namings a = namings_of(t.coefficient, t.namings, t.named_otherwise);
    const Namings b = namings_of(c, namings, named_otherwise);
    const bool both = a.count > 0 && b.count > 0;
    const bool alike = both && each_a_variable(t.coefficient, a.count) &&
                       each_a_variable(c, b.count) && (t.coefficient.value > 0) == (c.value > 0);
    t.named_otherwise = a.otherwise || b.otherwise || (both && !alike);
    t.namings = a.count + b.count;
    t.coefficient = plus(t.coefficient, c);
  };
  if (!index_.empty()) {
    if (2 * (terms_.size() + 1) > index_.size()) build_index(2 * index_.size());
    std::uint32_t& place = index_[place_of(k)];
    if (place != 0) {
      add_to(terms_[place - 1]);
      return;
    }
    terms_.push_back({k, c, namings, named_otherwise});
    place = static_cast<std::uint32_t>(terms_.size());
    return;
  }
  for (auto t = terms_.rbegin(); t != terms_.rend(); ++t) {
    if (t->key == k) {
      add_to(*t);
      return;
    }
  }
  terms_.push_back({k, c, namings, named_otherwise});
  if (terms_.size() > kUnindexedTerms) build_index(4 * kUnindexedTerms);
}

std::size_t Monomials::place_of(std::uint64_t k) const {
  const std::size_t mask = index_.size() - 1;
  std::uint64_t hash = k * 0x9e3779b97f4a7c15ULL;
  hash ^= hash >> 29;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t place = index_[at];
    if (place == 0 || terms_[place - 1].key == k) return at;
  }
}

void Monomials::build_index(std::size_t places) {
  index_.assign(places, 0);
  for (std::size_t n = 0; n < terms_.size(); ++n)
    index_[place_of(terms_[n].key)] = static_cast<std::uint32_t>(n + 1);
}

void Monomials::reserve(std::size_t terms) {
  // Past this many, room grows as the terms come: a sum may name one element throughout.
  constexpr std::size_t kMostReserved = std::size_t{1} << 16;
  terms = std::min(terms, kMostReserved);
  if (!known_ || terms <= terms_.size()) return;
  terms_.reserve(terms);
  if (terms <= kUnindexedTerms) return;
  std::size_t places = 4 * kUnindexedTerms;
  while (places < 2 * (terms + 1)) places *= 2;
  if (places > index_.size()) build_index(places);
}

void Monomials::add(Monomials other) {
  if (!known_ || !other.known_) {
    *this = unknown();
    return;
  }
  if (terms_.size() < other.terms_.size()) {
    std::swap(terms_, other.terms_);
    std::swap(index_, other.index_);
    std::swap(negated_, other.negated_);
  }
  const bool flip = negated_ != other.negated_;
  for (const Term& t : other.terms_)
    accumulate(t.key, flip ? times(t.coefficient, Constant::known(-1)) : t.coefficient, t.namings,
               t.named_otherwise);
}

void Monomials::add_term(std::uint32_t first, std::optional<std::uint32_t> second,
                         const Constant& c) {
  if (!known_) return;
  const std::uint32_t other = second.value_or(kNone);
  accumulate(first <= other ? key(first, other) : key(other, first), actual(c), 1, false);
}

void Monomials::add_keyed(std::uint64_t key, const Constant& c) {
  if (!known_) return;
  accumulate(key, actual(c), 1, false);
}

void Monomials::scale(const Constant& by) {
  if (!known_) return;
  if (by.kind == Constant::Kind::Zero) {
    terms_.clear();
    index_.clear();
    negated_ = false;
    return;
  }
  // Times a known 1 (of magnitude 1) every coefficient stays as it is, times -1 it is negated.
  if (by.kind == Constant::Kind::Known && by.scale == 1 && std::fabs(by.value) == 1) {
    if (by.value < 0) negated_ = !negated_;
    return;
  }
  for (Term& t : terms_) t.coefficient = times(actual(t.coefficient), by);
  negated_ = false;
}

Monomials Monomials::product(const Constant& ca, Monomials a, const Constant& cb, Monomials b) {
  if (!a.known_ || !b.known_) return unknown();
  Monomials out;
  if (!a.terms_.empty() && !b.terms_.empty()) {
    if (a.terms_.size() * b.terms_.size() > kMostProductPairs) return unknown();
    for (const Term& x : a.terms_) {
      for (const Term& y : b.terms_) {
        if ((x.key >> 32) != kNone || (y.key >> 32) != kNone) return unknown();  // degree 3+
        out.add_term(static_cast<std::uint32_t>(x.key), static_cast<std::uint32_t>(y.key),
                     times(a.actual(x.coefficient), b.actual(y.coefficient)));
      }
    }
  }
  a.scale(cb);
  b.scale(ca);
  out.add(std::move(a));
  out.add(std::move(b));
  return out;
}

SideSigns Monomials::side_signs(const std::function<bool(std::uint32_t)>& binary, bool once) const {
  SideSigns signs;
  if (!known_) return signs;
  for (const Term& t : terms_) {
    const Constant c = actual(t.coefficient);
    if (may_be_zero(c)) continue;  // unknown, or within rounding of zero
    const auto first = static_cast<std::uint32_t>(t.key);
    if ((t.key >> 32) != kNone || !binary(first)) return {false, false};
    if (t.namings > 1 && (t.named_otherwise || !each_a_variable(c, t.namings)))
      return {false, false};
    signs.plus_sum = signs.plus_sum && may_be_multiplicity(c, once);
    signs.minus_sum = signs.minus_sum && may_be_multiplicity(negated(c), once);
    if (!signs.plus_sum && !signs.minus_sum) return signs;
  }
  return signs;
}

}  // namespace bq::constraint_detection
