/*
 * Checks coefficients after the arithmetic, by sending products and nonzero sums back through
 * `make`.
 */
#include "ommx/coefficient.h"

#include <cmath>

namespace bq::ommx {

std::expected<Coefficient, CoefficientError> Coefficient::make(double value) {
  if (std::isnan(value)) return std::unexpected(CoefficientError::Nan);
  if (std::isinf(value)) return std::unexpected(CoefficientError::Infinite);
  if (value == 0.0) return std::unexpected(CoefficientError::Zero);
  return Coefficient(value);
}

std::expected<Coefficient, CoefficientError> coefficient_product(Coefficient a, Coefficient b) {
  // 1e-200 * 1e-200 underflows to 0 and fails as Zero.
  return Coefficient::make(a.value() * b.value());
}

std::expected<std::optional<Coefficient>, CoefficientError> coefficient_sum(Coefficient a,
                                                                            Coefficient b) {
  const double sum = a.value() + b.value();
  // Tested before `make`, which would report Zero as an error: 2.5 + -2.5 succeeds with an empty
  // optional.
  if (sum == 0.0) return std::optional<Coefficient>();
  auto made = Coefficient::make(sum);
  if (!made) return std::unexpected(made.error());
  return std::optional<Coefficient>(*made);
}

}  // namespace bq::ommx
