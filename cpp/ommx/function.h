// OMMX functions of decision variables, validated as the peer library validates them:
// the zero function, a constant, and linear, quadratic and polynomial functions.
//
// Every stored coefficient is finite and non-zero. Adding to an existing term sums the
// coefficients in the order of the adds and a sum of exactly 0 removes the term (see
// term_list.h: linear terms and quadratic pairs are logged and merged when read; polynomial
// monomials live in a hash map). A function keeps its kind when cancellation empties it
// (x - x stays linear); only the constant kind collapses to zero. Linear terms and pairs are
// read sorted by ids; the order of everything written out is canonical, never dependent on
// insertion or hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ommx/coefficient.h"
#include "ommx/term_list.h"
#include "ommx/variable_pair.h"

namespace bq::ommx {

namespace v1 {
struct Function;
}
namespace detail {
struct FunctionAccess;
}

class Function;
Function negate(Function f);
v1::Function to_message(Function&& f);

// Monomials of a polynomial are id lists sorted ascending (repeats allowed: x*x is {x, x}).
using MonomialIds = std::vector<VariableId>;

struct MonomialIdsHash {
  std::size_t operator()(const MonomialIds& ids) const noexcept;
};

extern template class SortedTerms<VariablePair>;
extern template class TermList<VariablePair>;

class Linear {
 public:
  using Terms = SortedTerms<VariableId>;

  Linear() = default;
  explicit Linear(std::size_t capacity) : terms_(capacity) {}

  // Accumulate c into the term of `id` (or the constant). Adding 0 changes nothing; NaN and
  // infinity are refused, as is a sum that overflows (the function is then unchanged).
  CoefficientResult add_term(VariableId id, double c);
  CoefficientResult add_constant(double c);
  // Terms sorted by id, each id once, every coefficient finite and non-zero. Precondition: no
  // term was added yet.
  void adopt_sorted_terms(std::vector<std::pair<VariableId, double>> terms);
  // Every coefficient (and the constant) times `k` where it is held: the terms a copy scaled
  // term by term in id order would hold. A product that is 0, NaN or infinite is refused (the
  // first in that order, then the constant's) and changes nothing.
  CoefficientResult scale(double k);

  // Sorted by id (merging the adds made since the last read).
  Terms terms() const { return terms_.sorted(); }
  double constant() const { return constant_; }  // 0 when there is no constant term
  bool empty() const { return constant_ == 0.0 && terms_.empty(); }
  // At least the number of terms, read without merging the adds.
  std::size_t stored_entries() const { return terms_.stored_entries(); }

 private:
  friend class Function;
  friend Function negate(Function f);
  TermList<VariableId> terms_;
  double constant_ = 0.0;
};

class Quadratic {
 public:
  using Pairs = SortedTerms<VariablePair>;

  Quadratic() = default;
  explicit Quadratic(std::size_t capacity) : pairs_(capacity) {}
  explicit Quadratic(Linear linear) : linear_(std::move(linear)) {}

  // Inline: a sum of a million products adds a pair per product.
  CoefficientResult add_pair(VariableId a, VariableId b, double c) {
    return pairs_.add(VariablePair::of(a, b), c);
  }
  // Room for `count` more pairs.
  void reserve_pairs(std::size_t count) { pairs_.reserve_more(count); }
  // Pairs sorted by (low, high), each once, every coefficient finite and non-zero.
  // Precondition: no pair was added yet.
  void adopt_sorted_pairs(std::vector<std::pair<VariablePair, double>> pairs) {
    pairs_.adopt_sorted(std::move(pairs));
  }
  CoefficientResult add_term(VariableId id, double c) { return linear_.add_term(id, c); }
  CoefficientResult add_constant(double c) { return linear_.add_constant(c); }

  // Sorted by (low, high).
  Pairs pairs() const { return pairs_.sorted(); }
  // The pairs' id facts, when their merge recorded them (term_list.h).
  std::optional<PairIdFacts> pair_id_facts() const { return pairs_.id_facts(); }
  // The pairs as pairs() gives them, moved out: none are left.
  std::vector<std::pair<VariablePair, double>> take_pairs() { return pairs_.take_sorted(); }
  const Linear& linear() const { return linear_; }
  bool empty() const { return pairs_.empty() && linear_.empty(); }
  // At least the number of terms, read without merging the adds.
  std::size_t stored_entries() const { return pairs_.stored_entries() + linear_.stored_entries(); }

 private:
  friend class Function;
  friend Function negate(Function f);
  TermList<VariablePair> pairs_;
  Linear linear_;
};

class Polynomial {
 public:
  using Terms = std::unordered_map<MonomialIds, double, MonomialIdsHash>;

  Polynomial() = default;

  // The ids need not be sorted; an empty list is the constant term.
  CoefficientResult add_monomial(MonomialIds ids, double c);

  const Terms& terms() const { return terms_; }
  bool empty() const { return terms_.empty(); }

 private:
  friend class Function;
  friend Function negate(Function f);
  Terms terms_;
};

class Function {
 public:
  enum class Kind : std::uint8_t { Zero, Constant, Linear, Quadratic, Polynomial };

  Function() = default;  // the zero function
  explicit Function(Coefficient constant) : value_(constant) {}
  explicit Function(Linear linear) : value_(std::move(linear)) {}
  explicit Function(Quadratic quadratic) : value_(std::move(quadratic)) {}
  explicit Function(Polynomial polynomial) : value_(std::move(polynomial)) {}

  // Zero for 0, a constant otherwise; NaN and infinity are refused.
  static std::expected<Function, CoefficientError> from_float(double value);
  // The linear function 1 * x_id.
  static Function variable(VariableId id);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_zero() const { return kind() == Kind::Zero; }
  // Preconditions: the function is of that kind.
  Coefficient as_constant() const { return std::get<Coefficient>(value_); }
  const Linear& as_linear() const { return std::get<Linear>(value_); }
  const Quadratic& as_quadratic() const { return std::get<Quadratic>(value_); }
  const Polynomial& as_polynomial() const { return std::get<Polynomial>(value_); }

  // The highest degree of a stored term (0 for zero, constants and emptied functions).
  std::size_t degree() const;

 private:
  friend struct detail::FunctionAccess;
  friend v1::Function to_message(Function&& f);
  std::variant<std::monostate, Coefficient, Linear, Quadratic, Polynomial> value_;
};

using FunctionResult = std::expected<Function, CoefficientError>;

// Every coefficient changes sign.
Function negate(Function f);
// Sums and products; they fail only when a coefficient overflows (or a product underflows to 0).
FunctionResult add(Function a, const Function& b);
FunctionResult subtract(Function a, const Function& b);
FunctionResult multiply(const Function& a, const Function& b);
// The same of two functions given away: a sum accumulates into the larger of the two term maps
// and a product by the constant 1 or -1 keeps the other factor's map, so that a sum or product
// nested once per term of a loop (`e = x[i] - e`, `e = (e + x[i]) * 1.0`) is not copied at
// every level. The result is the one above, coefficient for coefficient.
FunctionResult add(Function a, Function&& b);
FunctionResult subtract(Function a, Function&& b);
FunctionResult multiply(Function&& a, Function&& b);
// Zero plus c is the constant c; a constant plus c is their sum, zero when that is exactly 0.
FunctionResult add_coefficient(Function f, Coefficient c);

// The ids of the decision variables the function uses, ascending, each once.
std::vector<VariableId> required_ids(const Function& f);

// The text form: terms of higher degree first, ids ascending within a degree, the constant
// last; a coefficient 1 is not written, e.g. "-x1*x2 + 0.5*x0 + x3 - 4"; "0" for no terms.
std::string to_string(const Function& f);

// The message form, terms in canonical order: linear terms by id, quadratic pairs by
// (row, column) with row <= column, monomials by degree and then by ids.
v1::Function to_message(const Function& f);
// The same message, its quadratic pairs moved into it rather than copied.
v1::Function to_message(Function&& f);

}  // namespace bq::ommx
