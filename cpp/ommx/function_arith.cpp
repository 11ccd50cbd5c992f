// Arithmetic on OMMX functions: negation, sums, products and adding a coefficient.
#include <algorithm>
#include <iterator>

#include "ommx/function.h"
#include "ommx/function_terms.h"
#include "support/fast_roads.h"

namespace bq::ommx {
namespace detail {

// The public accessors of Function give const references only; negation and the in-place sums and
// products need to change the held terms, and reach them through this friend.
struct FunctionAccess {
  // Null when f holds another kind, so the result doubles as a kind test. The pointer aims into f
  // itself and is stale once f is assigned or swapped.
  template <class Terms>
  static Terms* terms_if(Function& f) {
    return std::get_if<Terms>(&f.value_);
  }
};

}  // namespace detail
namespace {

using detail::accumulate;
using Kind = Function::Kind;

// Merges the terms of `source` (of a kind no higher than the target's) into a term map.
CoefficientResult merge_into(Linear& target, const Function& source) {
  // The constant kinds are handled apart because as_linear() below throws on them. A quadratic or
  // polynomial source would break the precondition and throw there too.
  switch (source.kind()) {
    case Kind::Zero:
      return {};
    case Kind::Constant:
      return target.add_constant(source.as_constant().value());
    case Kind::Linear:
    case Kind::Quadratic:
    case Kind::Polynomial:
      break;
  }
  const Linear& linear = source.as_linear();
  // Stops at the first coefficient that fails, leaving the terms already added in target. Callers
  // must then drop target, as add_as and promote do.
  for (const auto& [id, c] : linear.terms())
    if (auto r = target.add_term(id, c); !r) return r;
  return target.add_constant(linear.constant());
}

// Takes the source apart by kind so that a lower kind touches only target's linear part. As with
// the linear overload, an error leaves target partly merged.
CoefficientResult merge_into(Quadratic& target, const Function& source) {
  if (source.kind() != Kind::Quadratic) {
    // Zero, constant or linear: only the linear part changes.
    switch (source.kind()) {
      case Kind::Zero:
        return {};
      case Kind::Constant:
        return target.add_constant(source.as_constant().value());
      case Kind::Linear:
      case Kind::Quadratic:
      case Kind::Polynomial:
        break;
    }
    for (const auto& [id, c] : source.as_linear().terms())
      if (auto r = target.add_term(id, c); !r) return r;
    return target.add_constant(source.as_linear().constant());
  }
  const Quadratic& quadratic = source.as_quadratic();
  // The source has each pair once, so target receives one add per pair and at most one rounding
  // per coefficient here.
  for (const auto& [pair, c] : quadratic.pairs())
    if (auto r = target.add_pair(pair.low, pair.high, c); !r) return r;
  for (const auto& [id, c] : quadratic.linear().terms())
    if (auto r = target.add_term(id, c); !r) return r;
  return target.add_constant(quadratic.linear().constant());
}

// The source map is walked in hash order, which cannot alter a coefficient: its keys are distinct,
// so each target monomial gets a single add.
CoefficientResult merge_into(Polynomial& target, const Function& source) {
  if (source.kind() == Kind::Polynomial) {
    for (const auto& [ids, c] : source.as_polynomial().terms())
      if (auto r = target.add_monomial(ids, c); !r) return r;
    return {};
  }
  // monomial_terms returns a fresh vector that lives as long as the loop, so its id lists can be
  // moved into the map instead of copied.
  for (auto& [ids, c] : detail::monomial_terms(source))
    if (auto r = target.add_monomial(std::move(ids), c); !r) return r;
  return {};
}

// The function's terms as a map of the wanted kind (which is at least the function's own).
template <class Target>
std::expected<Target, CoefficientError> promote(Function f) {
  // Starts from an empty target, so f's merged terms are in place before add_as adds those of the
  // other operand. Merging x0 + 3 into a Quadratic gives no pairs and the same linear part.
  Target target;
  if (auto r = merge_into(target, f); !r) return std::unexpected(r.error());
  return target;
}

// Target must be the higher of the two kinds. Since a is held by value and b is only read, a
// failed sum discards its partial result and leaves the caller's b as it was.
template <class Target>
FunctionResult add_as(Function a, const Function& b) {
  std::expected<Target, CoefficientError> sum;
  // A match means a already has the result's kind and its terms can be moved. Otherwise a is of a
  // lower kind and has to be rebuilt as a Target first.
  if (Target* own = detail::FunctionAccess::terms_if<Target>(a)) {
    sum = std::move(*own);  // accumulate into a's own map: the common growing-sum case
  } else {
    sum = promote<Target>(std::move(a));
  }
  if (!sum) return std::unexpected(sum.error());
  if (auto r = merge_into(*sum, b); !r) return std::unexpected(r.error());
  return Function(std::move(*sum));
}

// Builds a new function of f's kind, checking each product, and gives up at the first one refused.
// The in-place counterpart for linear functions is Linear::scale, used by the rvalue multiply.
FunctionResult scale(const Function& f, Coefficient factor) {
  const double k = factor.value();
  // The check comes after the multiplication because two valid coefficients can have an invalid
  // product: 1e200 * 1e200 overflows to infinity, and 1e-200 * 1e-200 underflows to 0. Both are
  // errors, not dropped terms.
  auto scaled = [&](double c) -> std::expected<double, CoefficientError> {
    auto product = Coefficient::make(c * k);
    if (!product) return std::unexpected(product.error());
    return product->value();
  };
  switch (f.kind()) {
    case Kind::Zero:
      return Function();
    case Kind::Constant: {
      auto product = coefficient_product(f.as_constant(), factor);
      if (!product) return std::unexpected(product.error());
      return Function(*product);
    }
    case Kind::Linear: {
      Linear out(f.as_linear().terms().size());
      for (const auto& [id, c] : f.as_linear().terms()) {
        auto s = scaled(c);
        if (!s) return std::unexpected(s.error());
        if (auto r = out.add_term(id, *s); !r) return std::unexpected(r.error());
      }
      // A constant of 0 means there is none. Scaling it would give the product 0, which is
      // refused, and a function such as 2*x0 could then not be scaled at all.
      if (f.as_linear().constant() != 0.0) {
        auto s = scaled(f.as_linear().constant());
        if (!s) return std::unexpected(s.error());
        if (auto r = out.add_constant(*s); !r) return std::unexpected(r.error());
      }
      return Function(std::move(out));
    }
    case Kind::Quadratic: {
      // The linear part goes through the linear case above, which returns a Linear even when it
      // has no terms, so as_linear() below holds. Its errors are reported before those of the
      // pairs.
      auto linear = scale(Function(f.as_quadratic().linear()), factor);
      if (!linear) return linear;
      Quadratic out(Linear(linear->as_linear()));
      for (const auto& [pair, c] : f.as_quadratic().pairs()) {
        auto s = scaled(c);
        if (!s) return std::unexpected(s.error());
        if (auto r = out.add_pair(pair.low, pair.high, *s); !r) return std::unexpected(r.error());
      }
      return Function(std::move(out));
    }
    case Kind::Polynomial: {
      Polynomial out;
      for (const auto& [ids, c] : f.as_polynomial().terms()) {
        auto s = scaled(c);
        if (!s) return std::unexpected(s.error());
        if (auto r = out.add_monomial(ids, *s); !r) return std::unexpected(r.error());
      }
      return Function(std::move(out));
    }
  }
  return Function();
}

// Pairwise expansion of two linear functions into one quadratic map.
FunctionResult multiply_linear(const Linear& f, const Linear& g) {
  // Room for every product before merging, the extra 1 on each side standing for the constant: 2
  // terms by 3 terms reserves 3 * 4 = 12.
  Quadratic out((f.terms().size() + 1) * (g.terms().size() + 1));
  // Visits the terms by id and then the constant, which is passed with the flag false and an id to
  // be ignored. A zero constant is skipped, since its products would be refused as 0.
  auto each = [](const Linear& linear, auto&& visit) -> CoefficientResult {
    for (const auto& [id, c] : linear.terms())
      if (auto r = visit(true, id, c); !r) return r;
    if (linear.constant() != 0.0) return visit(false, VariableId{0}, linear.constant());
    return {};
  };
  // The two flags tell where a product goes. For (x1 + 2) * (x1 - 2) the adds are the pair x1*x1
  // with 1, x1 with -2, x1 with 2 and the constant -4; the x1 terms cancel, leaving x1*x1 - 4.
  auto result = each(f, [&](bool fv, VariableId a, double p) {
    return each(g, [&](bool gv, VariableId b, double q) -> CoefficientResult {
      auto product = Coefficient::make(p * q);
      if (!product) return std::unexpected(product.error());
      if (fv && gv) return out.add_pair(a, b, product->value());
      if (fv) return out.add_term(a, product->value());
      if (gv) return out.add_term(b, product->value());
      return out.add_constant(product->value());
    });
  });
  if (!result) return std::unexpected(result.error());
  return Function(std::move(out));
}

// Used once either factor is above linear. The result is of the polynomial kind whatever its
// degree, even when all its terms cancel.
FunctionResult multiply_polynomial(const Function& a, const Function& b) {
  const auto left = detail::monomial_terms(a);
  const auto right = detail::monomial_terms(b);
  Polynomial out;
  MonomialIds ids;
  for (const auto& [p_ids, p] : left) {
    for (const auto& [q_ids, q] : right) {
      auto product = Coefficient::make(p * q);
      if (!product) return std::unexpected(product.error());
      ids.clear();
      // Merging two ascending lists keeps the result ascending with its repeats, so equal
      // monomials meet under one key: {1, 3} and {1, 2} give {1, 1, 2, 3}.
      std::merge(p_ids.begin(), p_ids.end(), q_ids.begin(), q_ids.end(), std::back_inserter(ids));
      if (auto r = out.add_monomial(ids, product->value()); !r) return std::unexpected(r.error());
    }
  }
  return Function(std::move(out));
}

// How many entries the function's term maps hold (0 for zero and constants).
std::size_t stored_entries(const Function& f) {
  switch (f.kind()) {
    case Kind::Linear:
      return f.as_linear().stored_entries();
    case Kind::Quadratic:
      return f.as_quadratic().stored_entries();
    case Kind::Zero:
    case Kind::Constant:
    case Kind::Polynomial:
      break;
  }
  return 0;
}

// Whether `a + b` is better accumulated into b's map. It gives the same function: each key's
// coefficient is the in-order fold of one side's adds plus one add of the other side's merged
// coefficient, and that last float addition commutes. Not for polynomials, whose map is
// unordered.
bool sum_into_rhs(const Function& a, const Function& b) {
  if (a.kind() == Kind::Polynomial || b.kind() == Kind::Polynomial || b.kind() < Kind::Linear)
    return false;
  // The sum takes the higher kind, so that side's map is kept even if it is the smaller one;
  // keeping the other would mean rebuilding it first.
  if (b.kind() != a.kind()) return b.kind() > a.kind();
  // On equal counts a stays the target. The counts may include adds not yet merged, so this is a
  // choice of speed and not of result.
  return stored_entries(b) > stored_entries(a);
}

// The constant 1 or -1.
bool is_unit(const Function& f, double unit) {
  return f.kind() == Kind::Constant && f.as_constant().value() == unit;
}

}  // namespace

Function negate(Function f) {
  switch (f.kind()) {
    case Kind::Zero:
      break;
    case Kind::Constant:
      f = Function(-f.as_constant());
      break;
    case Kind::Linear: {
      auto& linear = *detail::FunctionAccess::terms_if<Linear>(f);
      linear.terms_.negate();
      // Negating a constant of 0 gives -0.0, and adding 0.0 turns that back into +0.0; other
      // values are unchanged by it.
      linear.constant_ = -linear.constant_ + 0.0;
      break;
    }
    case Kind::Quadratic: {
      auto& quadratic = *detail::FunctionAccess::terms_if<Quadratic>(f);
      quadratic.pairs_.negate();
      quadratic.linear_.terms_.negate();
      quadratic.linear_.constant_ = -quadratic.linear_.constant_ + 0.0;
      break;
    }
    case Kind::Polynomial:
      // Only the values change, so the map keeps its keys and iteration order. A negated finite
      // non-zero value is still valid, which is why negate cannot fail.
      for (auto& [ids, c] : detail::FunctionAccess::terms_if<Polynomial>(f)->terms_) c = -c;
      break;
  }
  return f;
}

FunctionResult add(Function a, const Function& b) {
  // With both zero kinds gone, a maximum of Constant below means that both operands are constants,
  // as as_constant() requires.
  if (b.is_zero()) return a;
  if (a.is_zero()) return b;
  const Kind kind = std::max(a.kind(), b.kind());
  switch (kind) {
    case Kind::Zero:
    case Kind::Constant: {
      auto sum = coefficient_sum(a.as_constant(), b.as_constant());
      if (!sum) return std::unexpected(sum.error());
      // The inner optional is empty when the sum is exactly 0, as for 2 + (-2), and the constant
      // then becomes the zero function.
      return *sum ? Function(**sum) : Function();
    }
    case Kind::Linear:
      return add_as<Linear>(std::move(a), b);
    case Kind::Quadratic:
      return add_as<Quadratic>(std::move(a), b);
    case Kind::Polynomial:
      return add_as<Polynomial>(std::move(a), b);
  }
  return a;
}

// negate returns a temporary, so this reaches the add that takes b by rvalue and may accumulate
// into the negated copy.
FunctionResult subtract(Function a, const Function& b) { return add(std::move(a), negate(b)); }

FunctionResult add(Function a, Function&& b) {
  // A zero a is swapped too when b has terms: the zero then sits in b, and add returns b's terms
  // moved instead of copied.
  if (sum_into_rhs(a, b) && support::fast_road(support::FastRoad::kInPlaceArithmetic))
    std::swap(a, b);
  const Function& other = b;
  return add(std::move(a), other);
}

FunctionResult subtract(Function a, Function&& b) {
  return add(std::move(a), negate(std::move(b)));
}

FunctionResult multiply(Function&& a, Function&& b) {
  // A coefficient times 1 is itself and times -1 its negation, exactly. Not a polynomial, whose
  // map would keep another order than its scaled copy's.
  for (auto [unit, other] : {std::pair{&b, &a}, std::pair{&a, &b}}) {
    // A zero other is left to the general multiply, which returns zero. With two constants either
    // may be the unit: 1 * 5 fails on the first pass and returns the 5 on the second.
    if (!other->is_zero() && other->kind() != Kind::Polynomial &&
        (is_unit(*unit, 1.0) || is_unit(*unit, -1.0)) &&
        support::fast_road(support::FastRoad::kInPlaceArithmetic))
      return is_unit(*unit, 1.0) ? std::move(*other) : negate(std::move(*other));
  }
  // A linear function times a constant is scaled where it is held, not copied: a chain scaled
  // at its outer levels scales its whole sum at each.
  for (auto [scaled, constant] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    if (constant->kind() == Kind::Constant && scaled->kind() == Kind::Linear &&
        support::fast_road(support::FastRoad::kInPlaceArithmetic)) {
      Linear& linear = *detail::FunctionAccess::terms_if<Linear>(*scaled);
      if (auto r = linear.scale(constant->as_constant().value()); !r)
        return std::unexpected(r.error());
      return std::move(*scaled);
    }
  }
  const Function& lhs = a;
  const Function& rhs = b;
  return multiply(lhs, rhs);
}

FunctionResult multiply(const Function& a, const Function& b) {
  // Tests the zero kind only. A linear function emptied by cancellation goes on to the cases below
  // and gives an empty function of the kind they build.
  if (a.is_zero() || b.is_zero()) return Function();
  if (a.kind() == Kind::Constant) return scale(b, a.as_constant());
  if (b.kind() == Kind::Constant) return scale(a, b.as_constant());
  if (a.kind() == Kind::Linear && b.kind() == Kind::Linear)
    return multiply_linear(a.as_linear(), b.as_linear());
  return multiply_polynomial(a, b);
}

FunctionResult add_coefficient(Function f, Coefficient c) { return add(std::move(f), Function(c)); }

}  // namespace bq::ommx
