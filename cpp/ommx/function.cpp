/*
 * Builds, scales and inspects functions held as a constant, a linear, a quadratic or a polynomial
 * form. Coefficients pass through checks that hand a refusal back as an error value, which callers
 * must look at. Terms are keyed by variable ids, and a polynomial's id list is sorted before it is
 * added, so the order in which factors are given doesn't matter. The degree and the flat list of
 * monomials are both worked out by switching on the kind, so a new kind needs a case in each.
 */
#include "ommx/function.h"

#include <algorithm>

#include "ommx/function_terms.h"

namespace bq::ommx {

// Mixing depends on the order of the ids, so lists meant as the same monomial must be in the same
// order before they are hashed.
std::size_t MonomialIdsHash::operator()(const MonomialIds& ids) const noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull ^ ids.size();
  for (auto id : ids) {
    h ^= id + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0x100000001b3ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 31));
}

CoefficientResult Linear::add_term(VariableId id, double c) { return terms_.add(id, c); }

void Linear::adopt_sorted_terms(std::vector<std::pair<VariableId, double>> terms) {
  terms_.adopt_sorted(std::move(terms));
}

CoefficientResult Linear::scale(double k) {
  // Checked before anything changes: a refused product leaves the terms as they were.
  for (const auto& [id, c] : terms_.sorted())
    if (auto product = Coefficient::make(c * k); !product) return std::unexpected(product.error());
  // A zero constant skips the check, as it is left untouched below.
  if (constant_ != 0.0) {
    if (auto product = Coefficient::make(constant_ * k); !product)
      return std::unexpected(product.error());
  }
  // Nothing can be refused from here on. One factor for all entries leaves the ids and their order
  // alone, so the list can be adopted again as sorted.
  std::vector<std::pair<VariableId, double>> entries = terms_.take_sorted();
  for (auto& entry : entries) entry.second *= k;
  terms_.adopt_sorted(std::move(entries));
  if (constant_ != 0.0) constant_ *= k;  // no -0 constant
  return {};
}

CoefficientResult Linear::add_constant(double c) {
  return detail::accumulate_constant(constant_, c);
}

// Sorting makes {2, 1} and {1, 2} one key. Repeated ids are kept, since they stand for powers: {3,
// 1, 3} becomes {1, 3, 3}, of degree 3.
CoefficientResult Polynomial::add_monomial(MonomialIds ids, double c) {
  std::sort(ids.begin(), ids.end());
  return detail::accumulate(terms_, std::move(ids), c);
}

std::expected<Function, CoefficientError> Function::from_float(double value) {
  // Zero, of either sign, becomes the default function and never reaches the coefficient check.
  if (value == 0.0) return Function();
  auto c = Coefficient::make(value);
  if (!c) return std::unexpected(c.error());
  return Function(*c);
}

Function Function::variable(VariableId id) {
  Linear linear(1);
  (void)linear.terms_.add(id, 1.0);  // 1 is a valid coefficient
  return Function(std::move(linear));
}

// The degree follows the terms present, not the kind: a quadratic without pairs falls back to its
// linear part, and a linear one without terms counts as 0.
std::size_t Function::degree() const {
  switch (kind()) {
    case Kind::Zero:
    case Kind::Constant:
      return 0;
    case Kind::Linear:
      return as_linear().terms().empty() ? 0 : 1;
    case Kind::Quadratic:
      if (!as_quadratic().pairs().empty()) return 2;
      return as_quadratic().linear().terms().empty() ? 0 : 1;
    case Kind::Polynomial: {
      std::size_t degree = 0;
      for (const auto& [ids, c] : as_polynomial().terms()) degree = std::max(degree, ids.size());
      return degree;
    }
  }
  return 0;
}

namespace detail {

// Flattens any kind into id lists with coefficients. The constant has an empty list and is left
// out when zero; a quadratic gives its pairs first, then its linear terms, then the constant.
std::vector<std::pair<MonomialIds, double>> monomial_terms(const Function& f) {
  std::vector<std::pair<MonomialIds, double>> out;
  auto add_linear = [&](const Linear& linear) {
    for (const auto& [id, c] : linear.terms()) out.emplace_back(MonomialIds{id}, c);
    if (linear.constant() != 0.0) out.emplace_back(MonomialIds{}, linear.constant());
  };
  switch (f.kind()) {
    case Function::Kind::Zero:
      break;
    case Function::Kind::Constant:
      out.emplace_back(MonomialIds{}, f.as_constant().value());
      break;
    case Function::Kind::Linear:
      // One more than the terms, for the constant.
      out.reserve(f.as_linear().terms().size() + 1);
      add_linear(f.as_linear());
      break;
    case Function::Kind::Quadratic:
      out.reserve(f.as_quadratic().pairs().size() + f.as_quadratic().linear().terms().size() + 1);
      for (const auto& [pair, c] : f.as_quadratic().pairs())
        out.emplace_back(MonomialIds{pair.low, pair.high}, c);
      add_linear(f.as_quadratic().linear());
      break;
    case Function::Kind::Polynomial:
      out.reserve(f.as_polynomial().terms().size());
      for (const auto& [ids, c] : f.as_polynomial().terms()) out.emplace_back(ids, c);
      break;
  }
  return out;
}

}  // namespace detail
}  // namespace bq::ommx
