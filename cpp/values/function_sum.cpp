// The direct build of the common sums: each term is classified as a constant, a variable
// with its coefficient or a pair of variables with their coefficient, and everything is
// accumulated into one linear or quadratic term map, without intermediate functions.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "support/internal_error.h"
#include "values/function_to_ommx_steps.h"

namespace bq::values::detail {

namespace {

using ommx::Coefficient;
using ommx::Function;

struct ClassifiedTerm {
  enum class Kind : std::uint8_t { Zero, Constant, Linear, Pair };
  Kind kind = Kind::Zero;
  std::uint64_t low = 0;  // the variable of a linear term
  std::uint64_t high = 0;
  double coefficient = 0.0;
};

// Classification: a term, nothing when it has no simple form, or the failure of a
// coefficient product.
using Classification = std::expected<std::optional<ClassifiedTerm>, ast::ConversionError>;

Classification constant_term(Number n) {
  auto f = convert_constant(n);
  if (!f) return std::optional<ClassifiedTerm>();  // the general path reports it
  if (f->is_zero()) return ClassifiedTerm{};
  return ClassifiedTerm{ClassifiedTerm::Kind::Constant, 0, 0, f->as_constant().value()};
}

Classification product_term(const std::vector<FunctionRepr>& factors) {
  std::uint64_t ids[2] = {0, 0};
  std::size_t id_count = 0;
  std::optional<Coefficient> coefficient;
  bool zero = false;
  for (const auto& factor : factors) {
    if (factor.kind() == FunctionRepr::Kind::DecVar) {
      if (id_count == 2) return std::optional<ClassifiedTerm>();
      ids[id_count++] = factor.dec_var_id();
      continue;
    }
    if (!factor.is_constant()) return std::optional<ClassifiedTerm>();
    auto f = convert_constant(factor.number());
    if (!f) return std::optional<ClassifiedTerm>();
    if (f->is_zero()) {
      zero = true;
      continue;
    }
    if (!coefficient) {
      coefficient = f->as_constant();
      continue;
    }
    auto product = ommx::coefficient_product(*coefficient, f->as_constant());
    if (!product) return std::unexpected(coefficient_conversion_error(product.error()));
    coefficient = *product;
  }
  if (zero) return ClassifiedTerm{};
  const double c = coefficient ? coefficient->value() : 1.0;
  switch (id_count) {
    case 0:
      return ClassifiedTerm{ClassifiedTerm::Kind::Constant, 0, 0, c};
    case 1:
      return ClassifiedTerm{ClassifiedTerm::Kind::Linear, ids[0], 0, c};
    default:
      return ClassifiedTerm{ClassifiedTerm::Kind::Pair, std::min(ids[0], ids[1]),
                            std::max(ids[0], ids[1]), c};
  }
}

Classification classify(const FunctionRepr& term) {
  switch (term.kind()) {
    case FunctionRepr::Kind::DecVar:
      return ClassifiedTerm{ClassifiedTerm::Kind::Linear, term.dec_var_id(), 0, 1.0};
    case FunctionRepr::Kind::Constant:
      return constant_term(term.number());
    case FunctionRepr::Kind::AssocOp:
      if (term.assoc_op().op == AssocBinaryOp::Mul) return product_term(term.assoc_op().terms);
      break;
    default:
      break;
  }
  return std::optional<ClassifiedTerm>();
}

// Accumulates every term into `map` (a Linear or a Quadratic); the first failing sum wins.
template <class Map>
std::expected<void, ast::ConversionError> accumulate_terms(
    Map& map, const std::vector<ClassifiedTerm>& terms) {
  for (const auto& t : terms) {
    ommx::CoefficientResult r;
    switch (t.kind) {
      case ClassifiedTerm::Kind::Zero:
        continue;
      case ClassifiedTerm::Kind::Constant:
        r = map.add_constant(t.coefficient);
        break;
      case ClassifiedTerm::Kind::Linear:
        r = map.add_term(t.low, t.coefficient);
        break;
      case ClassifiedTerm::Kind::Pair:
        if constexpr (std::is_same_v<Map, ommx::Quadratic>) {
          r = map.add_pair(t.low, t.high, t.coefficient);
          break;
        } else {
          support::throw_internal_error("internal error: entered unreachable code: degree == 1");
        }
    }
    if (!r) return std::unexpected(coefficient_conversion_error(r.error()));
  }
  return {};
}

}  // namespace

std::expected<std::optional<Function>, ast::ConversionError> convert_simple_sum(
    const std::vector<FunctionRepr>& terms) {
  std::vector<ClassifiedTerm> classified;
  classified.reserve(terms.size());
  int degree = 0;
  for (const auto& term : terms) {
    auto c = classify(term);
    if (!c) return std::unexpected(std::move(c.error()));
    if (!*c) return std::optional<Function>();
    if ((*c)->kind == ClassifiedTerm::Kind::Linear) degree = std::max(degree, 1);
    if ((*c)->kind == ClassifiedTerm::Kind::Pair) degree = 2;
    classified.push_back(**c);
  }
  if (degree == 0) {
    Function sum;
    for (const auto& t : classified) {
      if (t.kind == ClassifiedTerm::Kind::Zero) continue;
      auto next = checked(ommx::add_coefficient(std::move(sum), *Coefficient::make(t.coefficient)));
      if (!next) return std::unexpected(std::move(next.error()));
      sum = std::move(*next);
    }
    return std::optional<Function>(std::move(sum));
  }
  if (degree == 1) {
    ommx::Linear linear(classified.size() + 1);
    if (auto r = accumulate_terms(linear, classified); !r) return std::unexpected(r.error());
    return std::optional<Function>(Function(std::move(linear)));
  }
  ommx::Quadratic quadratic(classified.size() + 1);
  if (auto r = accumulate_terms(quadratic, classified); !r) return std::unexpected(r.error());
  return std::optional<Function>(Function(std::move(quadratic)));
}

}  // namespace bq::values::detail
