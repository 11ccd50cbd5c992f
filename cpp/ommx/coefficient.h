// A coefficient of an OMMX function: finite, not NaN and not zero.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

namespace bq::ommx {

// Why a float cannot be a coefficient, checked in this order.
enum class CoefficientError : std::uint8_t { Nan, Infinite, Zero };

class Coefficient {
 public:
  static std::expected<Coefficient, CoefficientError> make(double value);
  static Coefficient one() { return Coefficient(1.0); }

  double value() const { return value_; }
  Coefficient operator-() const { return Coefficient(-value_); }
  friend bool operator==(Coefficient, Coefficient) = default;

 private:
  explicit Coefficient(double value) : value_(value) {}
  double value_;
};

// The product of two coefficients; it fails when it overflows to infinity or underflows to 0.
std::expected<Coefficient, CoefficientError> coefficient_product(Coefficient a, Coefficient b);

// The sum of two coefficients: nothing when it is exactly 0, a failure when it overflows.
std::expected<std::optional<Coefficient>, CoefficientError> coefficient_sum(Coefficient a,
                                                                            Coefficient b);

}  // namespace bq::ommx
