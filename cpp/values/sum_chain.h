// Building and reading the compact Add chains (FunctionRepr::Sum).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "values/function_repr.h"

namespace bq::values {

using SumTerm = FunctionRepr::SumTerm;
using SumShape = FunctionRepr::SumTerm::Shape;

inline SumTerm constant_sum_term(Number n) {
  return {.shape = SumShape::Constant, .second = 0, .index = 0, .number = n};
}
inline SumTerm var_sum_term(std::uint64_t id) {
  return {.shape = SumShape::DecVar, .second = 0, .index = id, .number = Number::integer(0)};
}

// Whether the record is a constant, a variable or a constant times a variable; or a product of
// two variables (with or without a constant). The shapes are listed in that order.
inline bool is_linear_shape(SumShape shape) { return shape <= SumShape::VarTimesConstant; }
inline bool is_pair_shape(SumShape shape) {
  return shape >= SumShape::VarTimesVar && shape <= SumShape::VarTimesVarTimesConstant;
}
// The largest second id of a product of two variables that a record holds (the width of
// SumTerm::second).
inline constexpr std::uint64_t kMaxPairSecondId = UINT32_MAX;
// The record of a product of two variables of `shape` (a pair shape), the variables in written
// order; nothing when the second id does not fit a record (the product is then an Other term).
inline std::optional<SumTerm> pair_sum_term(SumShape shape, std::uint64_t first,
                                            std::uint64_t second, Number n) {
  if (second > kMaxPairSecondId) return std::nullopt;
  return SumTerm{
      .shape = shape, .second = static_cast<std::uint32_t>(second), .index = first, .number = n};
}

// The same records written over `out` field by field: in the loops that fill millions of them,
// a record built whole and then copied stalls on its own partly written bytes.
inline void set_constant_sum_term(SumTerm& out, Number n) {
  out.shape = SumShape::Constant;
  out.index = 0;
  out.number = n;
}
inline void set_var_sum_term(SumTerm& out, std::uint64_t id) {
  out.shape = SumShape::DecVar;
  out.index = id;
  out.number = Number::integer(0);
}

// The record of a constant, a variable, a product of a constant and a variable (in either
// order) or a product of two variables with at most one constant (before, between or after
// them); nothing for a function of another shape.
std::optional<SumTerm> simple_sum_term(const FunctionRepr& f);

// Appends a term: one of a simple shape as its record, an Add chain term by term, any other
// whole.
void sum_append(FunctionRepr::Sum& sum, FunctionRepr term);
// Precondition: the record is of a simple shape.
inline void sum_append_simple(FunctionRepr::Sum& sum, SumTerm term) { sum.terms.push_back(term); }

// A term written out as the tree it stands for (a new function; an Other term is cloned).
FunctionRepr sum_term_function(const FunctionRepr::Sum& sum, const SumTerm& term);
// The same for a simple record.
FunctionRepr simple_term_function(const SumTerm& term);
// The function of simple records read as a side: one record's own, or the sum of several.
FunctionRepr simple_terms_function(std::span<const SumTerm> terms);

// Precondition: the term is Other.
inline const FunctionRepr& other_sum_term(const FunctionRepr::Sum& sum, const SumTerm& term) {
  return (*sum.others)[term.index];
}

}  // namespace bq::values
