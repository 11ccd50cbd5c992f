/*
 * Builds function trees from two operands, folding constants first where the operation allows it.
 * The named helpers mostly go through combine_functions, which tries number arithmetic and
 * otherwise hands both operands to function_binary_op. There Add goes to a Sum chain, Mul, Min and
 * Max to a flattened AssocOp, and the rest to a two-child node. Operands are moved along the whole
 * path, so a caller's function is spent after the call.
 */
#include "values/function_arith.h"

#include <algorithm>
#include <vector>

#include "numbers/number_arithmetic.h"
#include "ommx/messages.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

using ast::BinaryNumericOp;
using numbers::Number;

// False for an Add chain, which is stored as a Sum and not as an AssocOp; add_chain handles those.
// It must hold before chain_terms is called, because std::get throws on any other node.
bool same_chain(const FunctionRepr& f, AssocBinaryOp op) {
  const auto* a = std::get_if<FunctionRepr::AssocOp>(&f.node());
  return a != nullptr && a->op == op;
}

std::vector<FunctionRepr>& chain_terms(FunctionRepr& f) {
  return std::get<FunctionRepr::AssocOp>(f.node()).terms;
}

// Splices only chains of the same operator: Mul(a, b) with Mul(c, d) gives Mul(a, b, c, d), while
// a Min on either side of a Mul stays a single term.
FunctionRepr flatten(AssocBinaryOp op, FunctionRepr lhs, FunctionRepr rhs) {
  const bool rhs_chain = same_chain(rhs, op);
  const std::size_t rhs_count = rhs_chain ? chain_terms(rhs).size() : 1;
  std::vector<FunctionRepr> terms;
  if (same_chain(lhs, op)) {
    terms = std::move(chain_terms(lhs));
    // Geometric growth: reserving the exact size at every step would copy a chain built term
    // by term once per term.
    if (terms.capacity() < terms.size() + rhs_count)
      terms.reserve(std::max(terms.size() + rhs_count, 2 * terms.capacity()));
  } else {
    terms.reserve(rhs_count + 1);
    terms.push_back(std::move(lhs));
  }
  if (rhs_chain) {
    for (auto& t : chain_terms(rhs)) terms.push_back(std::move(t));
  } else {
    terms.push_back(std::move(rhs));
  }
  return FunctionRepr::assoc(op, std::move(terms));
}

// An Add chain of both sides, the left one's chain extended in place.
FunctionRepr add_chain(FunctionRepr lhs, FunctionRepr rhs) {
  // Reusing the left chain keeps term-by-term accumulation from rebuilding the terms gathered so
  // far.
  if (lhs.kind() == FunctionRepr::Kind::Sum) {
    sum_append(std::get<FunctionRepr::Sum>(lhs.node()), std::move(rhs));
    return lhs;
  }
  // The chain starts empty, which FunctionRepr::sum rejects, so both sides are appended first,
  // left before right to keep the written order.
  FunctionRepr::Sum chain;
  sum_append(chain, std::move(lhs));
  sum_append(chain, std::move(rhs));
  return FunctionRepr::sum(std::move(chain));
}

}  // namespace

FunctionRepr function_binary_op(BinaryNumericOp op, FunctionRepr lhs, FunctionRepr rhs) {
  switch (op) {
    case BinaryNumericOp::Add:
      return add_chain(std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Mul:
      return flatten(AssocBinaryOp::Mul, std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Min:
      return flatten(AssocBinaryOp::Min, std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Max:
      return flatten(AssocBinaryOp::Max, std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Sub:
      return FunctionRepr::non_assoc(NonAssocBinaryOp::Sub, std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Div:
      return FunctionRepr::non_assoc(NonAssocBinaryOp::Div, std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Rem:
      return FunctionRepr::non_assoc(NonAssocBinaryOp::Rem, std::move(lhs), std::move(rhs));
    case BinaryNumericOp::Pow:
      return FunctionRepr::non_assoc(NonAssocBinaryOp::Pow, std::move(lhs), std::move(rhs));
  }
  // Reached only for an operator outside the cases above; nothing has been moved yet, so lhs comes
  // back intact.
  return lhs;
}

FunctionRepr combine_functions(BinaryNumericOp op, FunctionRepr lhs, FunctionRepr rhs) {
  if (lhs.is_constant() && rhs.is_constant()) {
    // An empty result means the constants have no usable fold, and control falls through to the
    // symbolic node with both operands still unmoved.
    if (auto folded = numbers::number_binary_op(op, lhs.number(), rhs.number()))
      return FunctionRepr::constant(*folded);
  }
  return function_binary_op(op, std::move(lhs), std::move(rhs));
}

// Number arithmetic folds add, sub and mul exactly as these accumulation steps must: exact
// integers, floats on overflow, no result for NaN.
FunctionRepr function_add(FunctionRepr lhs, FunctionRepr rhs) {
  return combine_functions(BinaryNumericOp::Add, std::move(lhs), std::move(rhs));
}

// Folding happens only until the sum becomes a chain: adding 3 to the constant 2 gives 5, but
// adding x and then 3 to the constant 2 leaves the chain 2, x, 3.
void function_add_to(FunctionRepr& sum, FunctionRepr term) {
  if (sum.kind() != FunctionRepr::Kind::Sum) {
    sum = function_add(std::move(sum), std::move(term));
    return;
  }
  sum_append(std::get<FunctionRepr::Sum>(sum.node()), std::move(term));
}

void function_add_simple_to(FunctionRepr& sum, SumTerm term) {
  if (sum.kind() != FunctionRepr::Kind::Sum) {
    // A sum that is still a constant or another single function needs the term as a tree, so that
    // two constants can fold or a new chain can start.
    function_add_to(sum, simple_term_function(term));
    return;
  }
  sum_append_simple(std::get<FunctionRepr::Sum>(sum.node()), term);
}

FunctionRepr function_sub(FunctionRepr lhs, FunctionRepr rhs) {
  return combine_functions(BinaryNumericOp::Sub, std::move(lhs), std::move(rhs));
}

FunctionRepr function_mul(FunctionRepr lhs, FunctionRepr rhs) {
  return combine_functions(BinaryNumericOp::Mul, std::move(lhs), std::move(rhs));
}

FunctionRepr function_min(FunctionRepr lhs, FunctionRepr rhs) {
  // number_min gives a plain number and not an optional, so two constants always fold here,
  // without the symbolic fallback of combine_functions.
  if (lhs.is_constant() && rhs.is_constant())
    return FunctionRepr::constant(numbers::number_min(lhs.number(), rhs.number()));
  return function_binary_op(BinaryNumericOp::Min, std::move(lhs), std::move(rhs));
}

FunctionRepr function_max(FunctionRepr lhs, FunctionRepr rhs) {
  if (lhs.is_constant() && rhs.is_constant())
    return FunctionRepr::constant(numbers::number_max(lhs.number(), rhs.number()));
  return function_binary_op(BinaryNumericOp::Max, std::move(lhs), std::move(rhs));
}

FunctionRepr function_unary(ast::UnaryNumericOp op, FunctionRepr f) {
  if (f.is_constant()) {
    if (auto folded = numbers::number_unary_op(op, f.number()))
      return FunctionRepr::constant(*folded);
  }
  return FunctionRepr::unary(op, std::move(f));
}

// Swapping the operands lets >= share the <= form: x >= 3 becomes 3 - x <= 0. Two constant sides
// fold as in any subtraction, so 5 <= 3 yields the constant 2 with <= 0, and whether that holds is
// not decided here.
std::pair<ommx::v1::Equality, FunctionRepr> oriented_difference(ConstraintSense sense,
                                                                FunctionRepr lhs,
                                                                FunctionRepr rhs) {
  using ommx::v1::Equality;
  switch (sense) {
    case ConstraintSense::Equal:
      return {Equality::EqualToZero, function_sub(std::move(lhs), std::move(rhs))};
    case ConstraintSense::LessThanEqual:
      break;
    case ConstraintSense::GreaterThanEqual:
      return {Equality::LessThanOrEqualToZero, function_sub(std::move(rhs), std::move(lhs))};
  }
  return {Equality::LessThanOrEqualToZero, function_sub(std::move(lhs), std::move(rhs))};
}

}  // namespace bq::values
