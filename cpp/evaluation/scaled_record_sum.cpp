#include "evaluation/scaled_record_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "support/interrupt.h"
#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

namespace {

using values::SumShape;
using values::SumTerm;

// A coefficient the term map keeps as it is: finite and not 0.
bool kept(double c) { return std::isfinite(c) && c != 0.0; }

}  // namespace

std::size_t ScaledRecordSum::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = k.first * 0x9E3779B97F4A7C15ULL;
  h ^= (k.second + k.kind) * 0xC2B2AE3D27D4EB4FULL + (h >> 29);
  return static_cast<std::size_t>(h ^ (h >> 32));
}

void ScaledRecordSum::add(const SumTerm& term, bool subtracted) {
  if (failed_) return;
  double c = 1.0;
  Key key{1, term.index, 0};
  if (term.shape == SumShape::Other) {
    failed_ = true;
    return;
  }
  if (term.shape == SumShape::Constant) key = Key{0, 0, 0};
  if (values::is_pair_shape(term.shape)) {
    const std::uint64_t second = term.second;
    key = Key{2, std::min(term.index, second), std::max(term.index, second)};
    if (key.second > values::kMaxPairSecondId) {  // no record holds it
      failed_ = true;
      return;
    }
  }
  if (term.shape != SumShape::DecVar && term.shape != SumShape::VarTimesVar) {
    // A coefficient that converts to 0 makes the zero function, which adds nothing.
    if (values::detail::converts_to_zero(term.number)) return;
    c = term.number.to_f64();
  }
  if (!kept(c)) {
    failed_ = true;
    return;
  }
  const double added = negative_ != subtracted ? -c : c;
  auto [at, inserted] = terms_.try_emplace(key, Entry{added, scalings_});
  if (inserted) return;
  if (!bring(at->second)) return;
  const double sum = at->second.magnitude + added;
  // A sum of exactly 0 removes the key from the map (and a constant's is kept as 0): the
  // general road's.
  if (!kept(sum)) {
    failed_ = true;
    return;
  }
  at->second.magnitude = sum;
}

void ScaledRecordSum::scale(double factor) {
  if (failed_) return;
  if (!kept(factor)) {
    failed_ = true;
    return;
  }
  if (factor < 0.0) negative_ = !negative_;
  const double magnitude = std::fabs(factor);
  if (magnitude == 1.0) return;  // exact: nothing to multiply
  if (magnitude != factor_) {
    settle();
    factor_ = magnitude;
  }
  if (scalings_ == std::numeric_limits<std::uint32_t>::max()) {
    failed_ = true;
    return;
  }
  ++scalings_;
}

bool ScaledRecordSum::bring(Entry& entry) {
  for (; entry.scaled < scalings_; ++entry.scaled) {
    entry.magnitude *= factor_;
    if (!kept(entry.magnitude)) {
      failed_ = true;
      return false;
    }
  }
  return true;
}

void ScaledRecordSum::settle() {
  support::InterruptCountdown countdown;
  for (auto& [key, entry] : terms_) {
    countdown.tick();
    if (!bring(entry)) return;
  }
}

std::optional<values::FunctionRepr::Sum> ScaledRecordSum::take() && {
  if (failed_) return std::nullopt;
  // The keys grouped by the coefficient their owed scalings start from, each group's
  // coefficient scaled in turn as far as its most owing key needs, handed out on the way.
  struct Owed {
    double start;
    std::uint32_t owed;
    Key key;
  };
  std::vector<Owed> owed;
  owed.reserve(terms_.size());
  bool has_variable = false;
  for (const auto& [key, entry] : terms_) {
    owed.push_back({entry.magnitude, scalings_ - entry.scaled, key});
    has_variable = has_variable || key.kind != 0;
  }
  // A map without a variable is another kind of function than the sum of its records.
  if (!has_variable) return std::nullopt;
  terms_ = {};
  std::sort(owed.begin(), owed.end(), [](const Owed& a, const Owed& b) {
    return std::tuple(std::bit_cast<std::uint64_t>(a.start), a.owed) <
           std::tuple(std::bit_cast<std::uint64_t>(b.start), b.owed);
  });
  support::InterruptCountdown countdown;
  std::uint64_t group = 0;  // the bits of the coefficient the group starts from
  double at = 0.0;
  std::uint32_t made = 0;
  for (std::size_t k = 0; k < owed.size(); ++k) {
    countdown.tick();
    if (k == 0 || std::bit_cast<std::uint64_t>(owed[k].start) != group) {
      group = std::bit_cast<std::uint64_t>(owed[k].start);
      at = owed[k].start;
      made = 0;
    }
    for (; made < owed[k].owed; ++made) {
      countdown.tick();
      at *= factor_;
      if (!kept(at)) return std::nullopt;
    }
    owed[k].start = at;
  }
  // The records in the order of their keys: the constant, the variables ascending (which the
  // sum's conversion takes in order without merging), then the pairs.
  std::sort(owed.begin(), owed.end(), [](const Owed& a, const Owed& b) {
    return std::tuple(a.key.kind, a.key.first, a.key.second) <
           std::tuple(b.key.kind, b.key.first, b.key.second);
  });
  values::FunctionRepr::Sum sum;
  sum.terms.reserve(owed.size());
  for (const Owed& o : owed) {
    const double c = negative_ ? -o.start : o.start;
    const numbers::Number number = numbers::Number::floating(c);
    // The sum's conversion drops a coefficient that converts to 0; the map keeps it.
    if (values::detail::converts_to_zero(number)) return std::nullopt;
    switch (o.key.kind) {
      case 0:
        sum.terms.push_back(values::constant_sum_term(number));
        break;
      case 1:
        sum.terms.push_back(SumTerm{.shape = SumShape::ConstantTimesVar,
                                    .second = 0,
                                    .index = o.key.first,
                                    .number = number});
        break;
      default:
        sum.terms.push_back(SumTerm{.shape = SumShape::ConstantTimesVarTimesVar,
                                    .second = static_cast<std::uint32_t>(o.key.second),
                                    .index = o.key.first,
                                    .number = number});
        break;
    }
  }
  return sum;
}

}  // namespace bq::evaluation::detail
