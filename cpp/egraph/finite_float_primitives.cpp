// The 42 primitives of the finite-float sort. Arithmetic and the elementary functions need
// finite inputs and give no result instead of an infinity or a NaN, so a rule that folds
// constants can never fold its way to an infinity; "min", "max" and the comparisons accept
// the infinities.

#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "egraph/finite_float.h"
#include "eqsat/extension.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

using Handle = std::optional<std::uint64_t>;
using eqsat::EGraph;
using eqsat::SortId;

struct Sorts {
  SortId fin, f64, boolean, unit;
};

bool finite(double x) { return std::isfinite(x); }
bool positive(double x) { return x > 0 && finite(x); }

double read(EGraph& g, SortId fin, std::uint64_t handle) {
  return std::bit_cast<double>(g.base_payload(fin, handle));
}

Handle store(EGraph& g, SortId fin, double value) {
  return g.base_handle(fin, std::bit_cast<std::uint64_t>(value));
}

void check_arity(std::size_t n, std::size_t arity) {
  if (n != arity) support::throw_internal_error("wrong number of arguments");
}

// A one-argument primitive F → F: `admit` tests the argument, `check_result` whether the
// result itself must be finite.
struct Unary {
  const char* name;
  double (*op)(double);
  bool (*admit)(double);
  bool check_result;
};

// A two-argument arithmetic primitive F, F → F: operands and result must be finite.
struct Binary {
  const char* name;
  double (*op)(double, double);
  bool divides;  // no result for a zero divisor
};

bool any_finite(double x) { return finite(x); }
bool in_unit_interval(double x) { return finite(x) && x >= -1 && x <= 1; }
bool at_least_one(double x) { return finite(x) && x >= 1; }
bool strictly_inside_unit(double x) { return finite(x) && x > -1 && x < 1; }

double atanh_by_log1p(double x) { return 0.5 * std::log1p(2 * x / (1 - x)); }

std::expected<void, eqsat::Error> register_primitive(EGraph& g, std::string name, std::vector<SortId> inputs,
                                      SortId output, decltype(eqsat::PrimitiveSpec::body) body) {
  return g.add_primitive({std::move(name), std::move(inputs), output, std::move(body)});
}

std::expected<SortId, eqsat::Error> sort_of(const EGraph& g, const char* value_type) {
  if (auto sort = g.sort_by_value_type(value_type)) return *sort;
  return std::unexpected(eqsat::make_error(
      eqsat::Error::Kind::Type, std::string("no single sort holds values of type ") + value_type,
      value_type));
}

}  // namespace

std::expected<void, eqsat::Error> register_f64_with_fin_ops_primitives(EGraph& g) {
  Sorts s{};
  for (auto [slot, type] : {std::pair{&s.fin, kFiniteFloatSortName}, std::pair{&s.f64, "f64"},
                            std::pair{&s.boolean, "bool"}, std::pair{&s.unit, "Unit"}}) {
    auto sort = sort_of(g, type);
    if (!sort) return std::unexpected(sort.error());
    *slot = *sort;
  }
  const SortId F = s.fin;
  std::expected<void, eqsat::Error> ok;
  auto run = [&](std::expected<void, eqsat::Error> r) {
    if (ok && !r) ok = std::move(r);
  };

  run(register_primitive(g, "f64_with_fin_f64_ops", {s.f64}, F,
          [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
            check_arity(n, 1);
            double x = e.f64_value(a[0]);
            if (std::isnan(x)) return std::nullopt;
            return store(e, F, x);
          }));
  run(register_primitive(g, "f64_of_fin_ops", {F}, s.f64,
          [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
            check_arity(n, 1);
            return e.f64_handle(read(e, F, a[0]));
          }));

  static constexpr Binary kArithmetic[] = {
      {"+", [](double a, double b) { return a + b; }, false},
      {"-", [](double a, double b) { return a - b; }, false},
      {"*", [](double a, double b) { return a * b; }, false},
      {"/", [](double a, double b) { return a / b; }, true},
      {"%", [](double a, double b) { return std::fmod(a, b); }, true},
      {"^", [](double a, double b) { return std::pow(a, b); }, false},
  };
  for (const Binary& op : kArithmetic)
    run(register_primitive(g, op.name, {F, F}, F,
            [F, op](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
              check_arity(n, 2);
              double x = read(e, F, a[0]), y = read(e, F, a[1]);
              if (op.divides && y == 0) return std::nullopt;
              double r = op.op(x, y);
              if (!finite(x) || !finite(y) || !finite(r)) return std::nullopt;
              return store(e, F, r);
            }));

  static constexpr Unary kSign[] = {
      {"neg", [](double x) { return -x; }, any_finite, false},
      {"abs", [](double x) { return std::fabs(x); }, any_finite, false},
  };
  for (const Unary& op : kSign)
    run(register_primitive(g, op.name, {F}, F,
            [F, op](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
              check_arity(n, 1);
              double x = read(e, F, a[0]);
              if (!op.admit(x)) return std::nullopt;
              return store(e, F, op.op(x));
            }));

  run(register_primitive(g, "min", {F, F}, F, [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
    check_arity(n, 2);
    return read(e, F, a[0]) <= read(e, F, a[1]) ? a[0] : a[1];
  }));
  run(register_primitive(g, "max", {F, F}, F, [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
    check_arity(n, 2);
    return read(e, F, a[1]) <= read(e, F, a[0]) ? a[0] : a[1];
  }));

  struct Comparison {
    const char* name;
    bool (*holds)(double, double);
    bool unit;  // unit-valued comparisons hold a value only when true
  };
  static constexpr Comparison kComparisons[] = {
      {"<", [](double a, double b) { return a < b; }, true},
      {"<=", [](double a, double b) { return a <= b; }, true},
      {">", [](double a, double b) { return a > b; }, true},
      {">=", [](double a, double b) { return a >= b; }, true},
      {"neq", [](double a, double b) { return a != b; }, true},
      {"bool-=", [](double a, double b) { return a == b; }, false},
      {"bool-<", [](double a, double b) { return a < b; }, false},
      {"bool-<=", [](double a, double b) { return a <= b; }, false},
      {"bool->", [](double a, double b) { return a > b; }, false},
      {"bool->=", [](double a, double b) { return a >= b; }, false},
  };
  for (const Comparison& c : kComparisons)
    run(register_primitive(g, c.name, {F, F}, c.unit ? s.unit : s.boolean,
            [F, c](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
              check_arity(n, 2);
              double x = read(e, F, a[0]), y = read(e, F, a[1]);
              support::check_invariant(!std::isunordered(x, y), "unordered finite floats");
              bool r = c.holds(x, y);
              if (c.unit) return r ? Handle(0) : std::nullopt;
              return r ? 1 : 0;
            }));

  run(register_primitive(g, "finite", {F}, s.unit,
          [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
            check_arity(n, 1);
            if (!finite(read(e, F, a[0]))) return std::nullopt;
            return 0;
          }));

  static constexpr Unary kFunctions[] = {
      {"sin", [](double x) { return std::sin(x); }, any_finite, false},
      {"cos", [](double x) { return std::cos(x); }, any_finite, false},
      {"tan", [](double x) { return std::tan(x); }, any_finite, true},
      {"asin", [](double x) { return std::asin(x); }, in_unit_interval, true},
      {"acos", [](double x) { return std::acos(x); }, in_unit_interval, true},
      {"atan", [](double x) { return std::atan(x); }, any_finite, true},
      {"sinh", [](double x) { return std::sinh(x); }, any_finite, true},
      {"cosh", [](double x) { return std::cosh(x); }, any_finite, true},
      {"tanh", [](double x) { return std::tanh(x); }, any_finite, true},
      {"asinh", [](double x) { return std::asinh(x); }, any_finite, true},
      {"acosh", [](double x) { return std::acosh(x); }, at_least_one, true},
      {"atanh", atanh_by_log1p, strictly_inside_unit, true},
      {"exp", [](double x) { return std::exp(x); }, any_finite, true},
      {"ln", [](double x) { return std::log(x); }, positive, false},
      {"log2", [](double x) { return std::log2(x); }, positive, false},
      {"log10", [](double x) { return std::log10(x); }, positive, false},
      {"sqrt", [](double x) { return std::sqrt(x); }, positive, false},
      {"ceil", [](double x) { return std::ceil(x); }, any_finite, false},
      {"floor", [](double x) { return std::floor(x); }, any_finite, false},
  };
  for (const Unary& op : kFunctions)
    run(register_primitive(g, op.name, {F}, F,
            [F, op](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
              check_arity(n, 1);
              double x = read(e, F, a[0]);
              if (!op.admit(x)) return std::nullopt;
              double r = op.op(x);
              // "exp" rejects only an overflow: its underflow to zero is finite anyway.
              if (op.check_result && !finite(r)) return std::nullopt;
              return store(e, F, r);
            }));
  return ok;
}

}  // namespace bq::egraph
