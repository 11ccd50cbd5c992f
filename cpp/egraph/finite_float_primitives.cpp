// The 42 primitives of the finite-float sort. Arithmetic and the elementary functions need
// finite inputs and give no result instead of an infinity or a NaN, so a rule that folds
// constants can never fold its way to an infinity; "min", "max" and the comparisons accept
// the infinities.

#include <bit>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "ast/operators.h"
#include "egraph/finite_float.h"
#include "eqsat/extension.h"
#include "numbers/number_arithmetic.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

using Handle = std::optional<std::uint64_t>;
using eqsat::EGraph;
using eqsat::SortId;

// The sorts the signatures are made of, looked up once per registration before the first primitive
// is added.
struct Sorts {
  SortId fin, f64, boolean, unit;
};

bool finite(double x) { return std::isfinite(x); }
// False for NaN too, since a comparison with NaN does not hold.
bool positive(double x) { return x > 0 && finite(x); }

// A handle is not the float's bits: the sort's payload has to be fetched first, and that payload
// is the bit pattern.
double read(EGraph& g, SortId fin, std::uint64_t handle) {
  return std::bit_cast<double>(g.base_payload(fin, handle));
}

// The inverse of `read`. It tests nothing, so a primitive must have ruled out NaN, and any
// infinity it does not allow, before it stores.
Handle store(EGraph& g, SortId fin, double value) {
  return g.base_handle(fin, std::bit_cast<std::uint64_t>(value));
}

// The signature given at registration fixes the count, so a mismatch is a broken invariant.
// Answering "no result" instead would look like an argument outside the domain.
void check_arity(std::size_t n, std::size_t arity) {
  if (n != arity) support::throw_internal_error("wrong number of arguments");
}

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

// What the primitive of a unary operator admits of its argument, and whether it also tests its
// result; the value itself is the operator's mathematics (numbers::float_unary_op).
struct UnaryDomain {
  // Asked before the operator is computed; false ends the primitive with no result.
  bool (*admit)(double);
  bool check_result;
};

UnaryDomain unary_domain(ast::UnaryNumericOp op) {
  using Op = ast::UnaryNumericOp;
  switch (op) {
    case Op::Neg:
    case Op::Abs:
    case Op::Sin:
    case Op::Cos:
    case Op::Ceil:
    case Op::Floor:
      // No result test is needed, since these map each finite argument to a finite value.
      return {any_finite, false};
    case Op::Tan:
    case Op::Atan:
    case Op::Sinh:
    case Op::Cosh:
    case Op::Tanh:
    case Op::Asinh:
    case Op::Exp:  // only an overflow: its underflow to zero is finite anyway
      // The result test catches overflow: exp(1000) is infinite and gives no result, while
      // exp(-1000) underflows to 0, which is stored.
      return {any_finite, true};
    case Op::Asin:
    case Op::Acos:
      // The end points belong to the domain: asin(1) is about 1.5708.
      return {in_unit_interval, true};
    case Op::Acosh:
      return {at_least_one, true};
    case Op::Atanh:
      // The end points are left out, because atanh is infinite at -1 and 1.
      return {strictly_inside_unit, true};
    case Op::Sqrt:  // zero is not admitted: the square root of 0 gives no result
    case Op::Ln:
    case Op::Log2:
    case Op::Log10:
      // Over positive finite doubles the results stay finite without a test: ln runs only from
      // about -745 to 710.
      return {positive, false};
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point
  // here. The static_assert below covers the two lists, not this switch, so a new operator needs a
  // case as well.
  support::throw_internal_error("a unary numeric operator without its finite-float domain");
}

// The unary primitives in registration order: the sign changes after the arithmetic, the
// functions after "finite".
using UnaryOp = ast::UnaryNumericOp;
constexpr UnaryOp kSignOps[] = {UnaryOp::Neg, UnaryOp::Abs};
constexpr UnaryOp kFunctionOps[] = {UnaryOp::Sin,  UnaryOp::Cos,   UnaryOp::Tan,   UnaryOp::Asin,
                                    UnaryOp::Acos, UnaryOp::Atan,  UnaryOp::Sinh,  UnaryOp::Cosh,
                                    UnaryOp::Tanh, UnaryOp::Asinh, UnaryOp::Acosh, UnaryOp::Atanh,
                                    UnaryOp::Exp,  UnaryOp::Ln,    UnaryOp::Log2,  UnaryOp::Log10,
                                    UnaryOp::Sqrt, UnaryOp::Ceil,  UnaryOp::Floor};
static_assert(ast::holds_each_op_once<ast::kUnaryNumericOpCount>(kSignOps, kFunctionOps),
              "every ast::UnaryNumericOp needs its finite-float primitive: add it to kFunctionOps");

std::expected<void, eqsat::Error> register_primitive(EGraph& g, std::string name,
                                                     std::vector<SortId> inputs, SortId output,
                                                     decltype(eqsat::PrimitiveSpec::body) body) {
  return g.add_primitive({std::move(name), std::move(inputs), output, std::move(body)});
}

std::expected<SortId, eqsat::Error> sort_of(const EGraph& g, const char* value_type) {
  if (auto sort = g.sort_by_value_type(value_type)) return *sort;
  return std::unexpected(eqsat::make_error(
      eqsat::Error::Kind::Type, std::string("no single sort holds values of type ") + value_type,
      value_type));
}

}  // namespace

std::string unary_primitive_name(ast::UnaryNumericOp op) {
  std::string name(ast::unary_numeric_op_name(op));
  // The cast to unsigned char is required: `std::tolower` is undefined for negative char values
  // other than EOF.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::expected<void, eqsat::Error> register_f64_with_fin_ops_primitives(EGraph& g) {
  Sorts s{};
  // Pairs each slot with the value type that finds its sort. The first type that cannot be
  // resolved ends the registration before any primitive has been added.
  for (auto [slot, type] : {std::pair{&s.fin, kFiniteFloatSortName}, std::pair{&s.f64, "f64"},
                            std::pair{&s.boolean, "bool"}, std::pair{&s.unit, "Unit"}}) {
    auto sort = sort_of(g, type);
    if (!sort) return std::unexpected(sort.error());
    *slot = *sort;
  }
  const SortId F = s.fin;
  // A default-constructed `expected<void>` means success, so `ok` holds no error until `run`
  // stores one.
  std::expected<void, eqsat::Error> ok;
  // Keeps the first error only. The argument is evaluated before the call, so primitives after a
  // failed one are still attempted.
  auto run = [&](std::expected<void, eqsat::Error> r) {
    if (ok && !r) ok = std::move(r);
  };

  run(register_primitive(g, "f64_with_fin_f64_ops", {s.f64}, F,
                         [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
                           check_arity(n, 1);
                           double x = e.f64_value(a[0]);
                           // Keeps the sort free of NaN when a rule converts a plain float; an
                           // infinity passes and is stored.
                           if (std::isnan(x)) return std::nullopt;
                           return store(e, F, x);
                         }));
  run(register_primitive(g, "f64_of_fin_ops", {F}, s.f64,
                         [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
                           check_arity(n, 1);
                           // An infinity goes out unchanged, as this conversion does not test for
                           // finiteness.
                           return e.f64_handle(read(e, F, a[0]));
                         }));

  // `%` keeps the sign of the dividend, so -7 % 3 is -1. `^` relies on the result test: pow(0, -1)
  // is infinite and pow(-8, 0.5) is NaN, and neither gives a result.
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
                             // Minus zero compares equal to 0, so it is refused as a divisor too.
                             if (op.divides && y == 0) return std::nullopt;
                             double r = op.op(x, y);
                             // The operands need their own test because an infinite one can give a
                             // finite result: 1 / inf is 0 and pow(inf, 0) is 1. Testing `r`
                             // catches overflow, as in 1e308 * 10.
                             if (!finite(x) || !finite(y) || !finite(r)) return std::nullopt;
                             return store(e, F, r);
                           }));

  const auto register_unary = [&](UnaryOp op) {
    // Looked up once, at registration, and copied into the body, so an operator without a domain
    // throws here rather than when a rule first runs it.
    const UnaryDomain domain = unary_domain(op);
    run(register_primitive(
        g, unary_primitive_name(op), {F}, F,
        [F, op, domain](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
          check_arity(n, 1);
          const double x = read(e, F, a[0]);
          // Testing before computing keeps infinities from reaching the operator: atan(inf) would
          // be finite and would pass the result test.
          if (!domain.admit(x)) return std::nullopt;
          const double r = numbers::float_unary_op(op, x);
          if (domain.check_result && !finite(r)) return std::nullopt;
          return store(e, F, r);
        }));
  };
  for (UnaryOp op : kSignOps) register_unary(op);

  run(register_primitive(g, "min", {F, F}, F,
                         [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
                           check_arity(n, 2);
                           // Returns the handle of an argument instead of storing a new value. On
                           // a tie the first wins, so min(-0.0, 0.0) is -0.0; infinities take
                           // part, and min(2, inf) is 2.
                           return read(e, F, a[0]) <= read(e, F, a[1]) ? a[0] : a[1];
                         }));
  run(register_primitive(g, "max", {F, F}, F,
                         [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
                           check_arity(n, 2);
                           // The operands are swapped compared with "min" so that a tie again
                           // returns the first argument.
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
                             // A NaN would make both `<` and `>=` false and so mislead rules. The
                             // sort never holds one, so meeting it is a broken invariant, not a
                             // missing result.
                             support::check_invariant(!std::isunordered(x, y),
                                                      "unordered finite floats");
                             bool r = c.holds(x, y);
                             // Handle 0 is the unit value. For 2 and 1, "<" gives no result while
                             // "bool-<" gives 0, a real false value that a rule can go on with.
                             // `Handle(0)` is spelled out because an int and `nullopt` have no
                             // common type.
                             if (c.unit) return r ? Handle(0) : std::nullopt;
                             return r ? 1 : 0;
                           }));

  run(register_primitive(g, "finite", {F}, s.unit,
                         [F](EGraph& e, const std::uint64_t* a, std::size_t n) -> Handle {
                           check_arity(n, 1);
                           // Yields the unit value 0 or nothing, so a rule can use it as a guard
                           // against the infinities that the sort itself allows.
                           if (!finite(read(e, F, a[0]))) return std::nullopt;
                           return 0;
                         }));

  for (UnaryOp op : kFunctionOps) register_unary(op);
  return ok;
}

}  // namespace bq::egraph
