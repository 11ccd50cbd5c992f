#include "evaluation/scaled_lanes.h"

#include <algorithm>
#include <cmath>

#include "support/interrupt.h"

namespace bq::evaluation::detail {

namespace {

// The loop itself, built once for each vector unit below: every coefficient takes its factors in
// turn, a multiplication and a rounding each, which any width of vector rounds alike (the loop
// only multiplies: there is no addition to fuse a product into).
[[gnu::always_inline]] inline void multiply_in_turn_here(double* values, std::size_t count,
                                                         const double* factors,
                                                         std::uint32_t steps) {
  if (steps == kScalingsAtOnce) {
    const double f0 = factors[0], f1 = factors[1], f2 = factors[2], f3 = factors[3];
    const double f4 = factors[4], f5 = factors[5], f6 = factors[6], f7 = factors[7];
    for (std::size_t r = 0; r < count; ++r) {
      double v = values[r];
      v *= f0;
      v *= f1;
      v *= f2;
      v *= f3;
      v *= f4;
      v *= f5;
      v *= f6;
      v *= f7;
      values[r] = v;
    }
    return;
  }
  for (std::uint32_t s = 0; s < steps; ++s) {
    const double f = factors[s];
    for (std::size_t r = 0; r < count; ++r) values[r] *= f;
  }
}

void multiply_in_turn_baseline(double* values, std::size_t count, const double* factors,
                               std::uint32_t steps) {
  multiply_in_turn_here(values, count, factors, steps);
}

// Also built for the wider vector units where the processor has them: eight coefficients a
// multiplication with 512-bit registers halves the time of a chain scaled at every level, whose
// square of multiplications is nearly all its compile. The build is chosen at the first call.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BQ_WIDER_LANES 1
[[gnu::target("avx512f")]] void multiply_in_turn_avx512(double* values, std::size_t count,
                                                        const double* factors,
                                                        std::uint32_t steps) {
  multiply_in_turn_here(values, count, factors, steps);
}
[[gnu::target("avx2")]] void multiply_in_turn_avx2(double* values, std::size_t count,
                                                   const double* factors, std::uint32_t steps) {
  multiply_in_turn_here(values, count, factors, steps);
}
#endif

std::vector<MultiplyInTurnBuild> builds_here() {
  std::vector<MultiplyInTurnBuild> builds{{"baseline", &multiply_in_turn_baseline}};
#ifdef BQ_WIDER_LANES
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) builds.push_back({"avx2", &multiply_in_turn_avx2});
  if (__builtin_cpu_supports("avx512f")) builds.push_back({"avx512f", &multiply_in_turn_avx512});
#endif
  return builds;
}
#undef BQ_WIDER_LANES

}  // namespace

const std::vector<MultiplyInTurnBuild>& multiply_in_turn_builds() {
  static const std::vector<MultiplyInTurnBuild> builds = builds_here();
  return builds;
}

void multiply_in_turn(double* values, std::size_t count, const double* factors,
                      std::uint32_t steps) {
  static const MultiplyInTurn widest = multiply_in_turn_builds().back().multiply;
  widest(values, count, factors, steps);
}

bool multiply_from_each_place(double* values, const std::uint32_t* from, std::size_t count,
                              std::span<const double> factors) {
  if (count == 0) return true;
  const auto end = static_cast<std::uint32_t>(factors.size());
  const std::uint32_t last = from[count - 1];
  // Up to the last place, kScalingsAtOnce factors at a time taken by the coefficients already at
  // the first of them (a prefix, the places ascending), each coefficient whose place is among
  // them taking the rest on its own; from the last place on, every coefficient every factor.
  std::size_t at = 0;  // the coefficients whose place is at `t` or before
  std::uint32_t runs = 0;
  for (std::uint32_t t = from[0]; t < last;) {
    const std::uint32_t now = std::min(last - t, kScalingsAtOnce);
    while (at < count && from[at] <= t) ++at;
    multiply_in_turn(values, at, factors.data() + t, now);
    for (std::size_t j = at; j < count && from[j] < t + now; ++j)
      for (std::uint32_t s = from[j]; s < t + now; ++s) values[j] *= factors[s];
    t += now;
    if (++runs % 64 == 0) support::poll_interrupt();
  }
  for (std::uint32_t t = last; t < end;) {
    const std::uint32_t now = std::min(end - t, kScalingsAtOnce);
    multiply_in_turn(values, count, factors.data() + t, now);
    t += now;
    // A long run of factors over many coefficients is long work.
    if (++runs % 64 == 0) support::poll_interrupt();
  }
  for (std::size_t j = 0; j < count; ++j)
    if (!std::isfinite(values[j]) || values[j] == 0.0) return false;
  return true;
}

}  // namespace bq::evaluation::detail
