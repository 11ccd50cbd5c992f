#include "values/function_to_ommx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "ast/deep_recursion.h"
#include "numbers/number_arithmetic.h"
#include "support/internal_error.h"
#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

using detail::checked;
using detail::convert_function;
using ommx::Coefficient;

constexpr double kZeroConstantBound = 2.220446049250313e-16;  // 2^-52

ast::ConversionError non_constant_error() {
  return ast::ConversionError::CouldNotConvertValue{"an expression containing decision variables",
                                                    "a constant coefficient"};
}

OmmxConversion constant_from(double value) {
  auto c = Coefficient::make(value);
  if (!c) return std::unexpected(coefficient_conversion_error(c.error()));
  return ommx::Function(*c);
}

// The operand of a unary node, converted.
OmmxConversion convert_unary(const FunctionRepr::Unary& node) {
  auto f = convert_function(*node.operand);
  if (!f) return f;
  if (node.op == ast::UnaryNumericOp::Neg) return ommx::negate(std::move(*f));
  auto c = require_constant_coefficient(*f);
  if (!c) return std::unexpected(c.error());
  if (node.op == ast::UnaryNumericOp::Abs) return constant_from(std::fabs(c->value()));
  // The float functions as numbers compute them (ceil and floor of a coefficient included).
  auto r = numbers::number_unary_op(node.op, Number::floating(c->value()));
  return constant_from(r ? r->to_f64() : std::numeric_limits<double>::quiet_NaN());
}

// Both sides reduced to coefficients, left first, and combined into one constant.
template <class Combine>
OmmxConversion constant_of_both(const ommx::Function& f, const ommx::Function& g, Combine combine) {
  auto a = require_constant_coefficient(f);
  if (!a) return std::unexpected(a.error());
  auto b = require_constant_coefficient(g);
  if (!b) return std::unexpected(b.error());
  return constant_from(combine(a->value(), b->value()));
}

// An exponent that is (within 1e-10) a whole number from 0 to 1000; the zero function is the
// exponent 0.
std::optional<std::uint32_t> small_integer_exponent(const ommx::Function& g) {
  if (g.is_zero()) return 0u;
  if (g.kind() != ommx::Function::Kind::Constant) return std::nullopt;
  const double c = g.as_constant().value();
  const double rounded = std::round(c);
  if (!(c >= 0.0) || std::fabs(c - rounded) > 1e-10 || rounded > 1000.0) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

OmmxConversion convert_non_assoc(const FunctionRepr::NonAssocBinary& node) {
  auto f = convert_function(*node.lhs);
  if (!f) return f;
  auto g = convert_function(*node.rhs);
  if (!g) return g;
  switch (node.op) {
    case NonAssocBinaryOp::Sub:
      return checked(ommx::subtract(std::move(*f), *g));
    case NonAssocBinaryOp::Div: {
      if (g->is_zero())
        return std::unexpected(ast::ConversionError::DivideByZero{ommx::to_string(*f)});
      auto c = require_constant_coefficient(*g);
      if (!c) return std::unexpected(c.error());
      auto inverse = constant_from(1.0 / c->value());
      if (!inverse) return inverse;
      return checked(ommx::multiply(*f, *inverse));
    }
    case NonAssocBinaryOp::Rem:
      return constant_of_both(*f, *g, [](double a, double b) { return std::fmod(a, b); });
    case NonAssocBinaryOp::Pow:
      if (auto n = small_integer_exponent(*g)) return ommx_function_power(std::move(*f), *n);
      return constant_of_both(*f, *g, [](double a, double b) { return std::pow(a, b); });
  }
  support::throw_internal_error("a binary operator of an unknown kind");
}

OmmxConversion convert_min_max(const FunctionRepr::AssocOp& node) {
  double extreme = 0.0;
  for (std::size_t i = 0; i < node.terms.size(); ++i) {
    auto f = convert_function(node.terms[i]);
    if (!f) return f;
    auto c = require_constant_coefficient(*f);
    if (!c) return std::unexpected(c.error());
    if (i == 0)
      extreme = c->value();
    else if (node.op == AssocBinaryOp::Min)
      extreme = std::min(extreme, c->value());
    else
      extreme = std::max(extreme, c->value());
  }
  return constant_from(extreme);
}

OmmxConversion convert_product(const FunctionRepr::AssocOp& node) {
  const auto& terms = node.terms;
  if (terms.size() == 2 && function_repr_eq(terms[0], terms[1])) {
    // A square converts its factor once.
    auto f = convert_function(terms[0]);
    if (!f) return f;
    return checked(ommx::multiply(*f, *f));
  }
  auto product = convert_function(terms.front());
  for (std::size_t i = 1; product && i < terms.size(); ++i) {
    auto g = convert_function(terms[i]);
    if (!g) return g;
    product = checked(ommx::multiply(*product, *g));
  }
  return product;
}

OmmxConversion convert_sum_term(const FunctionRepr::Sum& node, const SumTerm& term) {
  if (term.shape == SumTerm::Shape::Other) return convert_function(other_sum_term(node, term));
  return convert_function(simple_term_function(term));
}

OmmxConversion convert_sum(const FunctionRepr::Sum& node) {
  auto direct = detail::convert_simple_sum(node);
  if (!direct) return std::unexpected(std::move(direct.error()));
  if (*direct) return std::move(**direct);
  auto sum = convert_sum_term(node, node.terms.front());
  for (std::size_t i = 1; sum && i < node.terms.size(); ++i) {
    auto g = convert_sum_term(node, node.terms[i]);
    if (!g) return g;
    sum = checked(ommx::add(std::move(*sum), *g));
  }
  return sum;
}

}  // namespace

namespace detail {

bool converts_to_zero(Number n) {
  return n.is_integer() ? n.as_integer() == 0 : std::fabs(n.as_float()) < kZeroConstantBound;
}

OmmxConversion convert_constant(Number n) {
  if (converts_to_zero(n)) return ommx::Function();
  return constant_from(n.to_f64());
}

OmmxConversion convert_function(const FunctionRepr& f) {
  ast::RecursionStep step;
  switch (f.kind()) {
    case FunctionRepr::Kind::DecVar:
      return ommx::Function::variable(f.dec_var_id());
    case FunctionRepr::Kind::Constant:
      return convert_constant(f.number());
    case FunctionRepr::Kind::Unary:
      return convert_unary(f.unary_node());
    case FunctionRepr::Kind::NonAssocBinary:
      return convert_non_assoc(f.non_assoc_node());
    case FunctionRepr::Kind::AssocOp: {
      const auto& node = f.assoc_op();
      support::check_invariant(!node.terms.empty(), "AssocOp term list must be non-empty");
      if (node.op == AssocBinaryOp::Mul) return convert_product(node);
      return convert_min_max(node);
    }
    case FunctionRepr::Kind::Sum:
      return convert_sum(f.sum_node());
  }
  support::throw_internal_error("a function of an unknown kind");
}

}  // namespace detail

OmmxConversion function_to_ommx(const FunctionRepr& f) {
  // The tree is only read, so a conversion abandoned for the large stack can run again.
  return ast::run_guarded([&] { return convert_function(f); });
}

OmmxConversion function_to_ommx(FunctionRepr&& f) {
  const FunctionRepr owned(std::move(f));  // released when the conversion is done
  return function_to_ommx(owned);
}

std::expected<Coefficient, ast::ConversionError> require_constant_coefficient(
    const ommx::Function& f) {
  switch (f.kind()) {
    case ommx::Function::Kind::Zero:
      return std::unexpected(ast::ConversionError::CouldNotConvertValue{"the constant zero",
                                                                        "a non-zero coefficient"});
    case ommx::Function::Kind::Constant:
      return f.as_constant();
    case ommx::Function::Kind::Linear:
    case ommx::Function::Kind::Quadratic:
    case ommx::Function::Kind::Polynomial:
      break;
  }
  return std::unexpected(non_constant_error());
}

OmmxConversion ommx_function_power(ommx::Function f, std::uint32_t n) {
  if (n == 0) return ommx::Function(Coefficient::one());
  if (n == 1) return f;
  if (n % 2 == 1) {
    auto rest = ommx_function_power(f, n - 1);
    if (!rest) return rest;
    return checked(ommx::multiply(f, *rest));
  }
  auto half = ommx_function_power(std::move(f), n / 2);
  if (!half) return half;
  return checked(ommx::multiply(*half, *half));
}

ast::ConversionError coefficient_conversion_error(ommx::CoefficientError error) {
  switch (error) {
    case ommx::CoefficientError::Nan:
      return ast::conversion_error_from_coefficient_error(ast::CoefficientError::NaN);
    case ommx::CoefficientError::Infinite:
      return ast::conversion_error_from_coefficient_error(ast::CoefficientError::Infinite);
    case ommx::CoefficientError::Zero:
      break;
  }
  return ast::conversion_error_from_coefficient_error(ast::CoefficientError::Zero);
}

}  // namespace bq::values
