#include "values/record_product.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

using Term = LinearRecordProduct::Term;
using ProductAdd = LinearRecordProduct::Add;

// A factor as the conversion makes it: its variables' coefficients ascending by id, and its
// constant (0 for none). Its terms lie in room for as many as the factor has records.
struct Factor {
  Term* terms = nullptr;
  std::size_t size = 0;
  double constant = 0.0;

  std::span<const Term> view() const { return {terms, size}; }
  bool is_zero() const { return size == 0 && constant == 0.0; }
};

// A factor of up to this many records is written in a fixed array on the stack, and so is the
// expansion of two of them (a square of a difference has four adds): no buffer is sized or grown
// per product, and none is cleared where a product's owner is made.
constexpr std::size_t kFixedTerms = 4;
constexpr std::size_t kFixedAdds = (kFixedTerms + 1) * (kFixedTerms + 1);

// Room for `count` items: the fixed array where they fit, else the vector grown to them.
template <class T, std::size_t N>
T* room_for(std::size_t count, std::array<T, N>& fixed, std::vector<T>& spill) {
  if (count <= N) return fixed.data();
  if (spill.size() < count) spill.resize(count);
  return spill.data();
}

// A float sum the term maps keep converts to 0 below 2^-52, as detail::converts_to_zero says of
// any float.
bool float_converts_to_zero(double value) { return std::fabs(value) < detail::kZeroConstantBound; }

// The float a coefficient converts to; false when it converts to 0 (`keep` false) or to no
// coefficient.
bool factor_coefficient(Number n, double& value, bool& keep) {
  keep = !detail::converts_to_zero(n);
  value = keep ? n.to_f64() : 0.0;
  return std::isfinite(value);
}

bool linear_factor(std::span<const SumTerm> records, Factor& out) {
  out.size = 0;
  out.constant = 0.0;
  for (const SumTerm& r : records) {
    double c = 1.0;
    bool keep = true;
    switch (r.shape) {
      case SumShape::Constant:
        if (!factor_coefficient(r.number, c, keep)) return false;
        if (keep) out.constant = c;
        continue;
      case SumShape::DecVar:
        break;
      case SumShape::ConstantTimesVar:
      case SumShape::VarTimesConstant:
        if (!factor_coefficient(r.number, c, keep)) return false;
        if (!keep) continue;
        break;
      case SumShape::VarTimesVar:
      case SumShape::ConstantTimesVarTimesVar:
      case SumShape::VarTimesConstantTimesVar:
      case SumShape::VarTimesVarTimesConstant:
      case SumShape::Other:
        return false;
    }
    out.terms[out.size++] = Term{.id = r.index, .c = c};
  }
  // Mostly two terms (a difference): ordered in place as the sort's insertion would.
  if (out.size == 2) {
    if (out.terms[1].id < out.terms[0].id) std::swap(out.terms[0], out.terms[1]);
  } else if (out.size > 2) {
    std::ranges::sort(std::span(out.terms, out.size), {}, &Term::id);
  }
  return true;
}

// A product of two coefficients as the conversion checks it: false when it overflows or
// underflows to 0.
bool checked_product(double p, double q, double& out) {
  out = p * q;
  return std::isfinite(out) && out != 0.0;
}

// The adds of f times g written at `adds` (room for (f.size + 1) * (g.size + 1)) in the order
// the conversion's expansion makes them: f's variables ascending and then its constant, each
// against g's in the same order. Their count, or nothing when a product is refused.
std::optional<std::size_t> expand(const Factor& f, const Factor& g, ProductAdd* adds) {
  std::size_t count = 0;
  const auto add = [&](std::uint8_t kind, std::uint64_t low, std::uint64_t high, double p,
                       double q) {
    double c = 0.0;
    if (!checked_product(p, q, c)) return false;
    adds[count++] = ProductAdd{.kind = kind, .low = low, .high = high, .c = c};
    return true;
  };
  for (const Term& a : f.view()) {
    for (const Term& b : g.view())
      if (!add(2, std::min(a.id, b.id), std::max(a.id, b.id), a.c, b.c)) return std::nullopt;
    if (g.constant != 0.0 && !add(1, a.id, 0, a.c, g.constant)) return std::nullopt;
  }
  if (f.constant != 0.0) {
    for (const Term& b : g.view())
      if (!add(1, b.id, 0, f.constant, b.c)) return std::nullopt;
    if (g.constant != 0.0 && !add(0, 0, 0, f.constant, g.constant)) return std::nullopt;
  }
  return count;
}

// A constant times a linear factor, as the conversion scales it: each coefficient times the
// constant, checked. Each key has one add, in the order the term maps merge them (the factor's
// variables ascending, then its constant), so the records are the products themselves; one below
// 2^-52 is refused as the term map's sum of it would be. False, with `out` as it was, for a
// product refused or a variable the factor holds twice (which the caller rules out).
bool scale(const Factor& f, double k, std::vector<SumTerm>& out) {
  const std::size_t base = out.size();
  const auto product = [&](double c, double& p) {
    return checked_product(c, k, p) && !float_converts_to_zero(p);
  };
  for (std::size_t t = 0; t < f.size; ++t) {
    const Term& term = f.terms[t];
    double p = 0.0;
    if (!product(term.c, p) || (t > 0 && f.terms[t - 1].id == term.id)) {
      out.resize(base, var_sum_term(0));
      return false;
    }
    out.push_back(SumTerm{.shape = SumShape::ConstantTimesVar,
                          .second = 0,
                          .index = term.id,
                          .number = Number::floating(p)});
  }
  if (f.constant == 0.0) return true;
  double p = 0.0;
  if (!product(f.constant, p)) {
    out.resize(base, var_sum_term(0));
    return false;
  }
  out.push_back(constant_sum_term(Number::floating(p)));
  return true;
}

// Whether `a` is merged before `b`: pairs first, then variables, then the constant, each
// ascending.
bool merged_before(const ProductAdd& a, const ProductAdd& b) {
  if (a.kind != b.kind) return a.kind > b.kind;
  return a.low != b.low ? a.low < b.low : a.high < b.high;
}

bool same_key(const ProductAdd& a, const ProductAdd& b) {
  return a.kind == b.kind && a.low == b.low && a.high == b.high;
}

// Adds of up to this many are ordered by insertion, in place.
constexpr std::size_t kInsertionOrderedAdds = 32;

// The adds in the order they are merged, the adds to one key in the order they were made: a
// product of small sums (a square of a difference has four) by insertion, which moves an add
// only past greater ones and so keeps that order as the stable sort does, without the buffer
// the sort takes for each product.
void order_adds(std::span<ProductAdd> adds) {
  if (adds.size() > kInsertionOrderedAdds) {
    std::ranges::stable_sort(adds, merged_before);
    return;
  }
  for (std::size_t k = 1; k < adds.size(); ++k) {
    const ProductAdd add = adds[k];
    std::size_t at = k;
    for (; at > 0 && merged_before(add, adds[at - 1]); --at) adds[at] = adds[at - 1];
    adds[at] = add;
  }
}

// Whether f and g are two variables each, the same two (a difference times itself, or times a
// multiple of it): their expansion is then known without ordering its adds.
bool same_two_variables(const Factor& f, const Factor& g) {
  return f.size == 2 && g.size == 2 && f.constant == 0.0 && g.constant == 0.0 &&
         f.terms[0].id == g.terms[0].id && f.terms[1].id == g.terms[1].id &&
         f.terms[0].id < f.terms[1].id;
}

// The records of f times g for two factors of the same two variables a < b, as the expansion
// and its merge give them: the adds a*a, a*b, b*a, b*b, merged as (a, a), (a, b) twice in that
// order and (b, b). False, with `out` as it was, where the merge would refuse them, or where a
// pair cancels to 0 (which the merge leaves out, for the general road to write).
bool multiply_same_two(const Factor& f, const Factor& g, std::span<SumTerm, 3> out) {
  const std::uint64_t a = f.terms[0].id;
  const std::uint64_t b = f.terms[1].id;
  double aa = 0.0;
  double ab = 0.0;
  double ba = 0.0;
  double bb = 0.0;
  if (!checked_product(f.terms[0].c, g.terms[0].c, aa) ||
      !checked_product(f.terms[0].c, g.terms[1].c, ab) ||
      !checked_product(f.terms[1].c, g.terms[0].c, ba) ||
      !checked_product(f.terms[1].c, g.terms[1].c, bb) || b > kMaxPairSecondId)
    return false;
  const double cross = ab + ba;
  if (!std::isfinite(cross) || cross == 0.0 || float_converts_to_zero(cross) ||
      float_converts_to_zero(aa) || float_converts_to_zero(bb))
    return false;
  const auto pair = [](std::uint64_t low, std::uint64_t high, double c) {
    return SumTerm{.shape = SumShape::ConstantTimesVarTimesVar,
                   .second = static_cast<std::uint32_t>(high),
                   .index = low,
                   .number = Number::floating(c)};
  };
  out[0] = pair(a, a, aa);
  out[1] = pair(a, b, cross);
  out[2] = pair(b, b, bb);
  return true;
}

}  // namespace

bool scaled_difference_square(Number k, std::uint64_t a, std::uint64_t b,
                              std::span<SumTerm, 3> out) {
  double scale_by = 0.0;
  bool keep = true;
  if (a == b || !factor_coefficient(k, scale_by, keep) || !keep) return false;
  // The difference as linear_factor makes it, ascending by id.
  std::array<Term, 2> difference{Term{.id = a, .c = 1.0}, Term{.id = b, .c = -1.0}};
  if (b < a) std::swap(difference[0], difference[1]);
  // Scaled as scale scales it, each product checked and kept only above 2^-52.
  std::array<Term, 2> scaled{};
  for (std::size_t t = 0; t < 2; ++t) {
    double p = 0.0;
    if (!checked_product(difference[t].c, scale_by, p) || float_converts_to_zero(p)) return false;
    scaled[t] = Term{.id = difference[t].id, .c = p};
  }
  const Factor f{.terms = scaled.data(), .size = 2};
  const Factor g{.terms = difference.data(), .size = 2};
  return multiply_same_two(f, g, out);
}

bool LinearRecordProduct::multiply(std::span<const SumTerm> lhs, std::span<const SumTerm> rhs,
                                   std::vector<SumTerm>& out) {
  std::array<Term, kFixedTerms> lhs_fixed;
  std::array<Term, kFixedTerms> rhs_fixed;
  std::array<ProductAdd, kFixedAdds> adds_fixed;
  Factor f{.terms = room_for(lhs.size(), lhs_fixed, lhs_terms_)};
  Factor g{.terms = room_for(rhs.size(), rhs_fixed, rhs_terms_)};
  if (!linear_factor(lhs, f) || !linear_factor(rhs, g)) return false;
  if (f.is_zero() || g.is_zero()) {
    out.push_back(constant_sum_term(Number::integer(0)));  // the zero function
    return true;
  }
  if (f.size == 0 || g.size == 0) {
    if (f.size != 0) return scale(f, g.constant, out);
    if (g.size != 0) return scale(g, f.constant, out);
    return false;  // two constants: the general path folds them
  }
  if (same_two_variables(f, g)) {
    std::array<SumTerm, 3> square{var_sum_term(0), var_sum_term(0), var_sum_term(0)};
    if (multiply_same_two(f, g, square)) {
      out.insert(out.end(), square.begin(), square.end());
      return true;
    }
  }
  ProductAdd* const room = room_for((f.size + 1) * (g.size + 1), adds_fixed, adds_);
  const std::optional<std::size_t> made = expand(f, g, room);
  if (!made) return false;
  const std::span<ProductAdd> adds(room, *made);
  // Each key's adds summed in their order (the sort is stable), a sum of exactly 0 left out, as
  // the term maps merge them; pairs first, then variables, then the constant, each ascending.
  order_adds(adds);
  const std::size_t base = out.size();
  bool pairs = false;
  for (std::size_t k = 0; k < adds.size();) {
    const ProductAdd& first = adds[k];
    double sum = 0.0;
    for (; k < adds.size() && same_key(adds[k], first); ++k) {
      sum += adds[k].c;
      if (!std::isfinite(sum)) break;  // refused by the term map
    }
    const bool refused = !std::isfinite(sum) || (sum != 0.0 && float_converts_to_zero(sum)) ||
                         (first.kind == 2 && first.high > kMaxPairSecondId);
    if (refused) {
      out.resize(base, var_sum_term(0));
      return false;
    }
    if (sum == 0.0) continue;
    const Number n = Number::floating(sum);
    switch (first.kind) {
      case 2:
        out.push_back(SumTerm{.shape = SumShape::ConstantTimesVarTimesVar,
                              .second = static_cast<std::uint32_t>(first.high),
                              .index = first.low,
                              .number = n});
        pairs = true;
        break;
      case 1:
        out.push_back(SumTerm{
            .shape = SumShape::ConstantTimesVar, .second = 0, .index = first.low, .number = n});
        break;
      default:
        out.push_back(constant_sum_term(n));
        break;
    }
  }
  // A product of two linear functions is quadratic even where its pairs cancel; a record of its
  // pairs must carry that.
  if (!pairs) {
    out.resize(base, var_sum_term(0));
    return false;
  }
  return true;
}

}  // namespace bq::values
