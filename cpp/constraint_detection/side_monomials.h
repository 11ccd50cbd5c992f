// The difference of a comparison's sides as a polynomial in the elements of decision variables,
// its coefficients read from literals: enough to tell whether it can be a side's `S - 1` (or
// `1 - S`), S a sum of binary elements each with a multiplicity of at least one (or of one),
// past its constant term (side_constant_term.h holds the argument).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace bq::constraint_detection {

// A coefficient: zero whatever its literals are, a value computed from literals (with the sum
// of their magnitudes, for rounding), an element of a placeholder times such a value (not
// zero: `c[i]` or `-2 * c[i]`), or unknown (any other function of placeholders).
struct Constant {
  enum class Kind { Zero, Known, Placeholder, Unknown } kind = Kind::Zero;
  double value = 0;
  double scale = 0;
  std::uint32_t element = 0;  // Placeholder: the element's number
  // At most the magnitude of any product of some of the literals of one of its terms (1 for a
  // product of none): a product folded in another order underflows to zero only below
  // DBL_MIN. 0 when not followed.
  double least = 0;

  static Constant known(double v);
  static Constant placeholder(std::uint32_t element) { return {Kind::Placeholder, 1, 1, element}; }
  static Constant unknown() { return {Kind::Unknown, 0, 0}; }
};

Constant plus(const Constant& a, const Constant& b);
Constant negated(Constant a);
Constant times(const Constant& a, const Constant& b);

// Whether `c` may be `target` once rounded as the engine folds literals. An element of a
// placeholder times a value is no literal's value, but may be 0 once the data are given.
bool may_be(const Constant& c, double target);

// Whether a coefficient may be zero as the engine folds its literals: within rounding of the
// magnitudes summed (`0.1 + 0.2 - 0.3`), or a product of its literals folded in another order
// may underflow. A lone literal as small as 1e-300 is no zero in any order.
bool may_be_zero_coefficient(const Constant& c);

// The signs a side's difference may have: `S - 1` (every linear coefficient other than zero a
// positive integer, or 1 when each element is in S once) and `1 - S` (every one the negation).
struct SideSigns {
  bool plus_sum = true;
  bool minus_sum = true;
};

// The monomials of degree 1 and 2 of a polynomial over elements numbered by the reader, each
// with its coefficient, or unknown (an element not told apart from another, a monomial of a
// higher degree, a product too long to expand).
class Monomials {
 public:
  Monomials() = default;
  Monomials(const Monomials& other);
  Monomials& operator=(const Monomials& other);
  Monomials(Monomials&&) noexcept = default;
  Monomials& operator=(Monomials&&) noexcept = default;
  ~Monomials();

  static Monomials unknown();
  static Monomials element(std::uint32_t id);

  bool known() const { return known_; }
  std::size_t size() const { return terms_.size(); }

  // Room for `terms` monomials, indexed at once when that is long: a sum written term by term
  // would otherwise grow its list and rebuild its index a few times over.
  void reserve(std::size_t terms);

  void add(Monomials other);
  // Adds `c` times the element `first`, or times `first` and `second`.
  void add_term(std::uint32_t first, std::optional<std::uint32_t> second, const Constant& c);
  // Every coefficient times `by`; by 1 or -1 without a pass over them (a chain negated or scaled
  // by 1 at every level would otherwise rewrite the whole level at each).
  void scale(const Constant& by);
  // The monomials of (ca + a) * (cb + b) past its constant term.
  static Monomials product(const Constant& ca, Monomials a, const Constant& cb, Monomials b);

  // Each monomial's key (its elements) and coefficient, in no order.
  template <class F>
  void for_each_term(F&& f) const {
    for (const Term& t : terms_) f(t.key, actual(t.coefficient));
  }
  // Adds `c` to the monomial of a key for_each_term gave.
  void add_keyed(std::uint64_t key, const Constant& c);

  // The signs a side may have given these monomials; `binary(id)` tells a binary element, and
  // `once` whether each element is in S once. None when an element's coefficient adds up terms
  // otherwise than as a variable each (`2 * x[i] - x[i] + x[i + 1] <= 1`, `0.5 * x[i] + 0.5 *
  // x[i]`): the first pass reads no side there, and the schedule's rewriting adds them up only
  // past the budget of any run (some 10^6 matches for one such row; a run has 250,000 at most).
  SideSigns side_signs(const std::function<bool(std::uint32_t)>& binary, bool once) const;

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  static std::uint64_t key(std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::uint64_t>(b) << 32) | a;
  }
  struct Term {
    std::uint64_t key;  // (first, second or kNone)
    Constant coefficient;
    // The terms added up into it, and whether some were added otherwise than as a variable each
    // of one sign (`2 * x - x`, `x + x - x`): a coefficient the loading describes no sum by (a
    // variable is a term of a sum as written, a product by a literal 0 none), which only the
    // schedule's rewriting could add up. Those whose coefficient may be zero count for none.
    std::uint32_t namings = 1;
    bool named_otherwise = false;
  };
  // The coefficient a stored one stands for, and the one stored for a coefficient: negation
  // is exact and commutes with the sums and products of coefficients (the sign of a zero
  // aside, which no reading of a coefficient tells), so a scaling by -1 is kept as a flag.
  Constant actual(const Constant& stored) const {
    return negated_ ? times(stored, Constant::known(-1)) : stored;
  }
  // Adds `c` (stored; adding up `namings` terms, some otherwise than as a variable each when
  // `named_otherwise`) to the coefficient of `k`, a monomial of its own when new.
  void accumulate(std::uint64_t k, const Constant& c, std::uint32_t namings, bool named_otherwise);
  // The index's place of `k`: the one holding it, or the empty one it would take.
  std::size_t place_of(std::uint64_t k) const;
  // Indexes every term, in a table of at least twice as many places.
  void build_index(std::size_t places);

  // A side's difference has a few monomials, read off a handful of nodes each: they are kept in
  // a list, searched from its end, and indexed by key only once it is long (a sum written term
  // by term).
  static constexpr std::size_t kUnindexedTerms = 16;
  bool known_ = true;
  bool negated_ = false;  // the coefficients are stored negated
  std::vector<Term> terms_;
  // Once long, each term's position plus one (0: an empty place) by its key, in open
  // addressing: a node of its own per term cost an allocation each for a long sum's thousands.
  std::vector<std::uint32_t> index_;
};

}  // namespace bq::constraint_detection
