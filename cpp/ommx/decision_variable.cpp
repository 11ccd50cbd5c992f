/*
 * Checks bounds and builds decision variables from them, reporting each refusal as an Error value.
 * Bound::make turns two raw ends into a Bound, and bound_for_kind narrows that Bound to the values
 * its kind can take. make_decision_variable starts with this narrowing, tests an optional fixed
 * value against the result, and only then fills the message. The tolerance atol is passed through
 * both steps, so a bound and a fixed value are judged by the same slack.
 */
#include "ommx/decision_variable.h"

#include <cmath>
#include <limits>

#include "ommx/messages.h"
#include "support/float_text.h"

namespace bq::ommx {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Callers pass the bound as it was before narrowing, so the text shows the ends the user gave.
Error kind_refusal(std::uint64_t id, VariableKind kind, const Bound& bound) {
  return {ErrorKind::BoundInconsistentToKind,
          "Bound for ID=" + std::to_string(id) + " is inconsistent to kind: kind=" +
              std::string(kind_name(kind)) + ", bound=" + bound_text(bound)};
}

bool is_integer_kind(VariableKind kind) {
  return kind == VariableKind::Binary || kind == VariableKind::Integer ||
         kind == VariableKind::SemiInteger;
}

// Adding +0.0 turns a -0.0 produced by rounding into 0.
double no_negative_zero(double value) { return value + 0.0; }

}  // namespace

std::string_view kind_name(VariableKind kind) {
  switch (kind) {
    case VariableKind::Binary:
      return "Binary";
    case VariableKind::Integer:
      return "Integer";
    case VariableKind::Continuous:
      return "Continuous";
    case VariableKind::SemiInteger:
      return "SemiInteger";
    case VariableKind::SemiContinuous:
      return "SemiContinuous";
  }
  // Reached only by a value cast from outside the enumerators.
  return "Unknown";
}

std::expected<Bound, Error> Bound::make(double lower, double upper) {
  // The texts are made only for a refusal: bounds are checked once per variable element.
  auto refuse = [&](ErrorKind kind, const char* middle, const char* end) {
    return std::unexpected(Error{
        kind, std::string(kind == ErrorKind::BoundInverted ? "Lower is larger than Upper: lower("
                                                           : "lower(") +
                  support::plain_float_text(lower) + middle + support::plain_float_text(upper) +
                  end});
  };
  // NaN has to be caught first: every ordered comparison with it is false, so it would pass both
  // tests below.
  if (std::isnan(lower) || std::isnan(upper))
    return refuse(ErrorKind::BoundNan, ") or upper(", ") never be NAN");
  // Needed apart from the inversion test, since [inf, inf] is not inverted yet holds no finite
  // value.
  if (lower == kInf || upper == -kInf)
    return refuse(ErrorKind::BoundInfinite, ") = +inf or upper(", ") = -inf is not allowed");
  if (lower > upper) return refuse(ErrorKind::BoundInverted, ") > upper(", ")");
  return Bound(lower, upper);
}

Bound Bound::unbounded() { return Bound(-kInf, kInf); }
Bound Bound::of_binary() { return Bound(0.0, 1.0); }

std::string bound_text(const Bound& bound) {
  std::string out;
  // Only -inf needs testing here, because make refuses +inf as a lower end; the upper end mirrors
  // this.
  if (bound.lower() == -kInf) {
    out += "(-inf";
  } else {
    out += '[';
    out += support::plain_float_text(bound.lower());
  }
  out += ", ";
  if (bound.upper() == kInf) {
    out += "inf)";
  } else {
    out += support::plain_float_text(bound.upper());
    out += ']';
  }
  return out;
}

// Must agree with the cases of bound_for_kind that return the bound untouched.
bool kind_keeps_bounds(VariableKind kind) {
  switch (kind) {
    case VariableKind::Continuous:
    case VariableKind::SemiContinuous:
      return true;
    case VariableKind::Binary:
    case VariableKind::Integer:
    case VariableKind::SemiInteger:
      return false;
  }
  return false;
}

std::expected<Bound, Error> bound_for_kind(std::uint64_t id, VariableKind kind, const Bound& bound,
                                           double atol) {
  switch (kind) {
    case VariableKind::Continuous:
    case VariableKind::SemiContinuous:
      return bound;
    case VariableKind::Integer:
    case VariableKind::SemiInteger: {
      // The ends are widened by atol before rounding inward, so a tiny error does not lose an
      // integer: with atol 1e-6, [0.9999999, 3.2] becomes [1, 3]. Infinite ends stay infinite.
      const double lower = no_negative_zero(std::ceil(bound.lower() - atol));
      const double upper = no_negative_zero(std::floor(bound.upper() + atol));
      // With no integer inside, the rounded ends cross: [0.2, 0.8] gives lower 1 and upper 0.
      if (lower <= upper) return Bound::make(lower, upper);
      if (kind == VariableKind::SemiInteger) return Bound::make(0.0, 0.0);
      return std::unexpected(kind_refusal(id, kind, bound));
    }
    case VariableKind::Binary:
      if (bound.lower() > 1.0 + atol || bound.upper() < -atol)
        return std::unexpected(kind_refusal(id, kind, bound));
      // A lower end above 0 by more than atol rules out 0, so [0.5, 3] becomes [1, 1].
      if (bound.lower() > atol) return Bound::make(1.0, 1.0);
      if (bound.upper() < 1.0 - atol) return Bound::make(0.0, 0.0);
      return Bound::of_binary();
  }
  // A kind outside the enumerators is refused, with "Unknown" as its name.
  return std::unexpected(kind_refusal(id, kind, bound));
}

std::expected<v1::DecisionVariable, Error> make_decision_variable(
    std::uint64_t id, VariableKind kind, const Bound& bound,
    std::optional<double> substituted_value, double atol) {
  auto narrowed = bound_for_kind(id, kind, bound, atol);
  if (!narrowed) return std::unexpected(std::move(narrowed.error()));
  if (substituted_value) {
    const double value = *substituted_value;
    // The finiteness test is needed because inf <= inf + atol holds for an open upper end.
    bool consistent = std::isfinite(value) && narrowed->lower() - atol <= value &&
                      value <= narrowed->upper() + atol;
    // The comparison is strict, so atol must be above 0 for even an exact integer to pass.
    if (consistent && is_integer_kind(kind))
      consistent = std::fabs(value - std::round(value)) < atol;
    if (!consistent)
      return std::unexpected(Error{ErrorKind::SubstitutedValueInconsistent,
                                   "Substituted value for ID=" + std::to_string(id) +
                                       " is inconsistent: kind=" + std::string(kind_name(kind)) +
                                       ", bound=" + bound_text(*narrowed) +
                                       ", substituted_value=" + support::plain_float_text(value) +
                                       ", atol=ATol(" + support::debug_float_text(atol) + ")"});
  }
  v1::DecisionVariable out;
  out.id = id;
  out.kind = static_cast<v1::Kind>(kind);
  out.bound = v1::Bound{narrowed->lower(), narrowed->upper()};
  // The value is stored as given, not rounded: an Integer fixed at 2.0000005 passes with atol 1e-6
  // and keeps its fraction.
  out.substituted_value = substituted_value;
  return out;
}

}  // namespace bq::ommx
