/*
 * Packs the terms of an Add chain into small records and rebuilds function trees from them. On the
 * way in, sum_append flattens a term that is itself a chain, stores one that simple_sum_term
 * recognises as a single record, and moves the rest into the chain's side list `others`, where an
 * Other record holds the position. On the way out, sum_term_function and simple_terms_function
 * turn records back into functions. Records stay in the written order of the terms, and the shape
 * of a product keeps the order of its factors.
 */
#include "values/sum_chain.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "support/forced_unwind.h"
#include "support/internal_error.h"

namespace bq::values {

namespace {

using F = FunctionRepr;

// The list is made on first need, so a chain of plain records has a null `others`, which readers
// must check for.
std::vector<FunctionRepr>& others_of(F::Sum& sum) {
  if (!sum.others) sum.others = std::make_unique<std::vector<FunctionRepr>>();
  return *sum.others;
}

void append_other(F::Sum& sum, FunctionRepr term) {
  std::vector<FunctionRepr>& others = others_of(sum);
  others.push_back(std::move(term));
  try {
    // The index is taken after the push: the third other term gets index 2.
    sum.terms.push_back({.shape = SumShape::Other,
                         .second = 0,
                         .index = others.size() - 1,
                         .number = Number::integer(0)});
  } catch (...) {
    support::rethrow_forced_unwind();
    others.pop_back();  // every other term keeps exactly one record
    throw;
  }
}

// Another chain's terms, its records copied and its other terms moved.
void splice(F::Sum& sum, F::Sum&& more) {
  // Both chains must be free of other terms, because the shortcut below exchanges only `terms`: an
  // Other record would end up beside a list its index does not belong to.
  const bool records_only =
      (!sum.others || sum.others->empty()) && (!more.others || more.others->empty());
  // A short chain added before a long one (a few terms plus a large sum): the short one's
  // records go in front, in the long one's spare room, instead of both moving to new room.
  if (records_only && more.terms.size() > sum.terms.size() &&
      more.terms.capacity() - more.terms.size() >= sum.terms.size()) {
    // With 3 records going before 1000 in a buffer of 1010, the spare 10 suffice: the insert
    // shifts the long run by 3 without reallocating, and the order stays short chain first.
    more.terms.insert(more.terms.begin(), sum.terms.begin(), sum.terms.end());
    sum.terms.swap(more.terms);
    return;
  }
  // Reserving only the exact size would reallocate on every small splice. A full chain of 100 that
  // takes 1 more grows to 200, not 101.
  if (sum.terms.capacity() < sum.terms.size() + more.terms.size())
    sum.terms.reserve(std::max(sum.terms.size() + more.terms.size(), 2 * sum.terms.capacity()));
  if (!more.others || more.others->empty()) {  // records only: one block copy
    sum.terms.insert(sum.terms.end(), more.terms.begin(), more.terms.end());
    return;
  }
  // Other terms are renumbered as they move: if `sum` already has 2, the one at index 0 in `more`
  // gets index 2. Copying its record unchanged would make it name the wrong term.
  for (const SumTerm& t : more.terms) {
    if (t.shape == SumShape::Other)
      append_other(sum, std::move((*more.others)[t.index]));
    else
      sum.terms.push_back(t);
  }
}

template <class... Factors>
FunctionRepr function_product(Factors... factors) {
  std::vector<FunctionRepr> list;
  list.reserve(sizeof...(Factors));
  (list.push_back(std::move(factors)), ...);
  return F::assoc(AssocBinaryOp::Mul, std::move(list));
}

bool is_var(const FunctionRepr& f) { return f.kind() == F::Kind::DecVar; }

// A product of two variables with at most one constant, as its record.
std::optional<SumTerm> pair_term_of(const std::vector<FunctionRepr>& factors) {
  // The caller passes two or three factors; past this branch factors[2] is read unchecked.
  if (factors.size() == 2) {
    if (!is_var(factors[0]) || !is_var(factors[1])) return std::nullopt;
    // The 0 is a filler, as this shape has no constant. A second id above 4294967295 gives
    // nothing, and sum_append then stores the product whole.
    return pair_sum_term(SumShape::VarTimesVar, factors[0].dec_var_id(), factors[1].dec_var_id(),
                         Number::integer(0));
  }
  const FunctionRepr& a = factors[0];
  const FunctionRepr& b = factors[1];
  const FunctionRepr& c = factors[2];
  if (a.is_constant() && is_var(b) && is_var(c))
    return pair_sum_term(SumShape::ConstantTimesVarTimesVar, b.dec_var_id(), c.dec_var_id(),
                         a.number());
  if (is_var(a) && b.is_constant() && is_var(c))
    return pair_sum_term(SumShape::VarTimesConstantTimesVar, a.dec_var_id(), c.dec_var_id(),
                         b.number());
  if (is_var(a) && is_var(b) && c.is_constant())
    return pair_sum_term(SumShape::VarTimesVarTimesConstant, a.dec_var_id(), b.dec_var_id(),
                         c.number());
  // Three variables, or two constants with a variable, end here.
  return std::nullopt;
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
      if (a.op != AssocBinaryOp::Mul || a.terms.size() < 2 || a.terms.size() > 3)
        return std::nullopt;
      const FunctionRepr& first = a.terms[0];
      const FunctionRepr& second = a.terms[1];
      if (a.terms.size() == 2 && first.is_constant() && is_var(second))
        return SumTerm{.shape = SumShape::ConstantTimesVar,
                       .second = 0,
                       .index = second.dec_var_id(),
                       .number = first.number()};
      if (a.terms.size() == 2 && is_var(first) && second.is_constant())
        return SumTerm{.shape = SumShape::VarTimesConstant,
                       .second = 0,
                       .index = first.dec_var_id(),
                       .number = second.number()};
      return pair_term_of(a.terms);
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
    // Appending `y + z` to a chain holding `x` leaves three records, not a nested sum.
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
    case SumShape::VarTimesVar:
      return function_product(F::dec_var(term.index), F::dec_var(term.second));
    case SumShape::ConstantTimesVarTimesVar:
      return function_product(F::constant(term.number), F::dec_var(term.index),
                              F::dec_var(term.second));
    case SumShape::VarTimesConstantTimesVar:
      return function_product(F::dec_var(term.index), F::constant(term.number),
                              F::dec_var(term.second));
    case SumShape::VarTimesVarTimesConstant:
      return function_product(F::dec_var(term.index), F::dec_var(term.second),
                              F::constant(term.number));
    case SumShape::Other:
      // The index of an Other record is a place in its chain's list, which this function is not
      // given; sum_term_function handles that shape first.
      break;
  }
  support::throw_internal_error("an Other sum term has no record form");
}

FunctionRepr simple_terms_function(std::span<const SumTerm> terms) {
  // A lone record gives the bare term, not a sum of one.
  if (terms.size() == 1) return simple_term_function(terms.front());
  F::Sum sum;
  sum.terms.assign(terms.begin(), terms.end());
  return F::sum(std::move(sum));
}

FunctionRepr sum_term_function(const F::Sum& sum, const SumTerm& term) {
  // Cloned because the chain is const and keeps its own term.
  if (term.shape == SumShape::Other) return other_sum_term(sum, term).clone();
  return simple_term_function(term);
}

}  // namespace bq::values
