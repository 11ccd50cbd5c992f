#include "values/record_product.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

using Factor = LinearRecordProduct::Factor;
using ProductAdd = LinearRecordProduct::Add;

// The float a coefficient converts to; false when it converts to 0 (`keep` false) or to no
// coefficient.
bool factor_coefficient(Number n, double& value, bool& keep) {
  keep = !detail::converts_to_zero(n);
  value = keep ? n.to_f64() : 0.0;
  return std::isfinite(value);
}

bool linear_factor(std::span<const SumTerm> records, Factor& out) {
  out.terms.clear();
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
    out.terms.emplace_back(r.index, c);
  }
  // Mostly two terms (a difference): ordered in place as the sort's insertion would.
  if (out.terms.size() == 2) {
    if (out.terms[1].first < out.terms[0].first) std::swap(out.terms[0], out.terms[1]);
  } else if (out.terms.size() > 2) {
    std::ranges::sort(out.terms, {}, &std::pair<std::uint64_t, double>::first);
  }
  return true;
}

// A product of two coefficients as the conversion checks it: false when it overflows or
// underflows to 0.
bool checked_product(double p, double q, double& out) {
  out = p * q;
  return std::isfinite(out) && out != 0.0;
}

// The adds of f times g in the order the conversion's expansion makes them: f's variables
// ascending and then its constant, each against g's in the same order.
bool expand(const Factor& f, const Factor& g, std::vector<ProductAdd>& adds) {
  auto each = [](const Factor& factor, auto&& visit) {
    for (const auto& [id, c] : factor.terms)
      if (!visit(true, id, c)) return false;
    return factor.constant == 0.0 || visit(false, std::uint64_t{0}, factor.constant);
  };
  return each(f, [&](bool fv, std::uint64_t a, double p) {
    return each(g, [&](bool gv, std::uint64_t b, double q) {
      ProductAdd add;
      if (!checked_product(p, q, add.c)) return false;
      if (fv && gv) {
        add = {2, std::min(a, b), std::max(a, b), add.c};
      } else if (fv || gv) {
        add = {1, fv ? a : b, 0, add.c};
      }
      adds.push_back(add);
      return true;
    });
  });
}

// A constant times a linear factor, as the conversion scales it: each coefficient times the
// constant, checked. Each key has one add, in the order the term maps merge them (the factor's
// variables ascending, then its constant), so the records are the products themselves; one below
// 2^-52 is refused as the term map's sum of it would be. False, with `out` as it was, for a
// product refused or a variable the factor holds twice (which the caller rules out).
bool scale(const Factor& f, double k, std::vector<SumTerm>& out) {
  const std::size_t base = out.size();
  const auto product = [&](double c, double& p) {
    return checked_product(c, k, p) && !detail::converts_to_zero(Number::floating(p));
  };
  for (std::size_t t = 0; t < f.terms.size(); ++t) {
    const auto& [id, c] = f.terms[t];
    double p = 0.0;
    if (!product(c, p) || (t > 0 && f.terms[t - 1].first == id)) {
      out.resize(base, var_sum_term(0));
      return false;
    }
    out.push_back(SumTerm{.shape = SumShape::ConstantTimesVar,
                          .second = 0,
                          .index = id,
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

// Adds of up to this many are ordered by insertion, in place.
constexpr std::size_t kInsertionOrderedAdds = 32;

// The adds in the order they are merged, the adds to one key in the order they were made: a
// product of small sums (a square of a difference has four) by insertion, which moves an add
// only past greater ones and so keeps that order as the stable sort does, without the buffer
// the sort takes for each product.
void order_adds(std::vector<ProductAdd>& adds) {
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

}  // namespace

bool LinearRecordProduct::multiply(std::span<const SumTerm> lhs, std::span<const SumTerm> rhs,
                                   std::vector<SumTerm>& out) {
  Factor& f = lhs_;
  Factor& g = rhs_;
  if (!linear_factor(lhs, f) || !linear_factor(rhs, g)) return false;
  if ((f.terms.empty() && f.constant == 0.0) || (g.terms.empty() && g.constant == 0.0)) {
    out.push_back(constant_sum_term(Number::integer(0)));  // the zero function
    return true;
  }
  if (f.terms.empty() || g.terms.empty()) {
    if (!f.terms.empty()) return scale(f, g.constant, out);
    if (!g.terms.empty()) return scale(g, f.constant, out);
    return false;  // two constants: the general path folds them
  }
  std::vector<ProductAdd>& adds = adds_;
  adds.clear();
  if (!expand(f, g, adds)) return false;
  // Each key's adds summed in their order (the sort is stable), a sum of exactly 0 left out, as
  // the term maps merge them; pairs first, then variables, then the constant, each ascending.
  order_adds(adds);
  const std::size_t base = out.size();
  bool pairs = false;
  for (std::size_t k = 0; k < adds.size();) {
    const ProductAdd& first = adds[k];
    double sum = 0.0;
    for (; k < adds.size() && adds[k].kind == first.kind && adds[k].low == first.low &&
           adds[k].high == first.high;
         ++k) {
      sum += adds[k].c;
      if (!std::isfinite(sum)) break;  // refused by the term map
    }
    const bool refused = !std::isfinite(sum) ||
                         (sum != 0.0 && detail::converts_to_zero(Number::floating(sum))) ||
                         (first.kind == 2 && first.high > kMaxPairSecondId);
    if (refused) {
      out.resize(base, var_sum_term(0));
      return false;
    }
    if (sum == 0.0) continue;
    const Number n = Number::floating(sum);
    switch (first.kind) {
      case 2:
        out.push_back(*pair_sum_term(SumShape::ConstantTimesVarTimesVar, first.low, first.high, n));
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
