// Bounds and decision variables, checked as the peer OMMX library checks them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ommx/error.h"

namespace bq::ommx {

namespace v1 {
struct DecisionVariable;
}

// The peer library's default absolute tolerance.
inline constexpr double kDefaultAtol = 1e-6;

// Kinds of decision variables; the values are those of the wire enum.
enum class VariableKind : std::int32_t {
  Binary = 1,
  Integer = 2,
  Continuous = 3,
  SemiInteger = 4,
  SemiContinuous = 5,
};

// "Binary", "Integer", "Continuous", "SemiInteger" or "SemiContinuous".
std::string_view kind_name(VariableKind kind);

// A closed interval [lower, upper] with possibly infinite ends; never NaN, never empty.
class Bound {
 public:
  // Refusals, in this order: a NaN end, lower = +inf or upper = -inf, lower > upper.
  static std::expected<Bound, Error> make(double lower, double upper);
  static Bound unbounded();  // (-inf, inf)
  static Bound of_binary();  // [0, 1]

  double lower() const { return lower_; }
  double upper() const { return upper_; }
  friend bool operator==(const Bound&, const Bound&) = default;

 private:
  Bound(double lower, double upper) : lower_(lower), upper_(upper) {}
  double lower_;
  double upper_;
};

// "[l, u]", with "(" for an infinite lower end and ")" for an infinite upper end.
std::string bound_text(const Bound& bound);

// The bound narrowed to what the kind admits: integers inside it for the integer kinds
// ([0, 0] for a semi-integer with none), one of [0, 0], [0, 1], [1, 1] for binaries; the
// continuous kinds keep it. A bound the kind cannot meet is refused.
std::expected<Bound, Error> bound_for_kind(std::uint64_t id, VariableKind kind, const Bound& bound,
                                           double atol = kDefaultAtol);
// Whether bound_for_kind keeps every bound of the kind as it is (the continuous kinds).
bool kind_keeps_bounds(VariableKind kind);

// A decision variable of the given id, kind and bound (narrowed for the kind), with an
// optional substituted (fixed) value. The value must be inside the narrowed bound within
// atol (lower - atol <= v <= upper + atol), for the integer and binary kinds closer than atol
// to an integer, and finite: a variable fixed at infinity is refused even where the bound is
// open, since no model can use it.
std::expected<v1::DecisionVariable, Error> make_decision_variable(
    std::uint64_t id, VariableKind kind, const Bound& bound,
    std::optional<double> substituted_value, double atol = kDefaultAtol);

}  // namespace bq::ommx
