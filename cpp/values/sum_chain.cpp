#include "values/sum_chain.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "support/internal_error.h"

namespace bq::values {

namespace {

using F = FunctionRepr;

std::vector<FunctionRepr>& others_of(F::Sum& sum) {
  if (!sum.others) sum.others = std::make_unique<std::vector<FunctionRepr>>();
  return *sum.others;
}

void append_other(F::Sum& sum, FunctionRepr term) {
  std::vector<FunctionRepr>& others = others_of(sum);
  others.push_back(std::move(term));
  try {
    sum.terms.push_back({SumShape::Other, others.size() - 1, Number::integer(0)});
  } catch (...) {
    others.pop_back();  // every other term keeps exactly one record
    throw;
  }
}

// Another chain's terms, its records copied and its other terms moved.
void splice(F::Sum& sum, F::Sum&& more) {
  const bool records_only =
      (!sum.others || sum.others->empty()) && (!more.others || more.others->empty());
  // A short chain added before a long one (a few terms plus a large sum): the short one's
  // records go in front, in the long one's spare room, instead of both moving to new room.
  if (records_only && more.terms.size() > sum.terms.size() &&
      more.terms.capacity() - more.terms.size() >= sum.terms.size()) {
    more.terms.insert(more.terms.begin(), sum.terms.begin(), sum.terms.end());
    sum.terms.swap(more.terms);
    return;
  }
  if (sum.terms.capacity() < sum.terms.size() + more.terms.size())
    sum.terms.reserve(std::max(sum.terms.size() + more.terms.size(), 2 * sum.terms.capacity()));
  if (!more.others || more.others->empty()) {  // records only: one block copy
    sum.terms.insert(sum.terms.end(), more.terms.begin(), more.terms.end());
    return;
  }
  for (const SumTerm& t : more.terms) {
    if (t.shape == SumShape::Other)
      append_other(sum, std::move((*more.others)[t.index]));
    else
      sum.terms.push_back(t);
  }
}

FunctionRepr function_product(FunctionRepr first, FunctionRepr second) {
  std::vector<FunctionRepr> factors;
  factors.reserve(2);
  factors.push_back(std::move(first));
  factors.push_back(std::move(second));
  return F::assoc(AssocBinaryOp::Mul, std::move(factors));
}

}  // namespace

std::optional<SumTerm> simple_sum_term(const FunctionRepr& f) {
  switch (f.kind()) {
    case F::Kind::DecVar:
      return var_sum_term(f.dec_var_id());
    case F::Kind::Constant:
      return constant_sum_term(f.number());
    case F::Kind::AssocOp: {
      const F::AssocOp& a = f.assoc_op();
      if (a.op != AssocBinaryOp::Mul || a.terms.size() != 2) return std::nullopt;
      const FunctionRepr& first = a.terms[0];
      const FunctionRepr& second = a.terms[1];
      if (first.is_constant() && second.kind() == F::Kind::DecVar)
        return SumTerm{SumShape::ConstantTimesVar, second.dec_var_id(), first.number()};
      if (first.kind() == F::Kind::DecVar && second.is_constant())
        return SumTerm{SumShape::VarTimesConstant, first.dec_var_id(), second.number()};
      return std::nullopt;
    }
    case F::Kind::Unary:
    case F::Kind::NonAssocBinary:
    case F::Kind::Sum:
      break;
  }
  return std::nullopt;
}

void sum_append(F::Sum& sum, FunctionRepr term) {
  if (term.kind() == F::Kind::Sum) {
    splice(sum, std::move(std::get<F::Sum>(term.node())));
    return;
  }
  if (auto simple = simple_sum_term(term)) {
    sum.terms.push_back(*simple);
    return;
  }
  append_other(sum, std::move(term));
}

FunctionRepr simple_term_function(const SumTerm& term) {
  switch (term.shape) {
    case SumShape::Constant:
      return F::constant(term.number);
    case SumShape::DecVar:
      return F::dec_var(term.index);
    case SumShape::ConstantTimesVar:
      return function_product(F::constant(term.number), F::dec_var(term.index));
    case SumShape::VarTimesConstant:
      return function_product(F::dec_var(term.index), F::constant(term.number));
    case SumShape::Other:
      break;
  }
  support::throw_internal_error("an Other sum term has no record form");
}

FunctionRepr sum_term_function(const F::Sum& sum, const SumTerm& term) {
  if (term.shape == SumShape::Other) return other_sum_term(sum, term).clone();
  return simple_term_function(term);
}

}  // namespace bq::values
