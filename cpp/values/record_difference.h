// The OMMX function of a constraint's difference `minuend - subtrahend` built straight from
// the sides' term records, for the sides nearly every constraint has: a lone record (a
// constant, a variable, a constant times a variable) or a sum of records (a variable repeated
// within one is merged as the conversion merges it). The result is the one function_to_ommx
// gives for function_sub of the two functions the records stand for, field for field, without
// the trees and term maps on the way; a compiled family writes it into its flat term array.
// Anything else (a variable on both sides, a constant that is no coefficient, an overflow) is
// left to the general conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ommx/messages.h"
#include "support/grown_unwritten.h"
#include "values/function_repr.h"

namespace bq::values {

// One side: the records of a `Sum`, or one record standing for its own function (`lone`: the
// constant, the variable or the product that `simple_term_function` makes of it).
struct RecordSide {
  std::span<const FunctionRepr::SumTerm> records;
  bool lone = false;
};

// The side of a function that is a lone record, a variable, a constant or a sum of records
// only; nothing for any other function. `scratch` holds the record a variable or a constant
// becomes, for as long as the side is read.
std::optional<RecordSide> record_side(const FunctionRepr& f, FunctionRepr::SumTerm& scratch);

// A family's linear terms, one instance's after another: a list grown without writing its new
// room first, since the differences write every term they grow it by.
using TermList = std::vector<ommx::v1::LinearTerm, support::GrownUnwritten<ommx::v1::LinearTerm>>;

enum class DifferenceKind : std::uint8_t { Zero, Constant, Linear };

struct RecordDifference {
  DifferenceKind kind = DifferenceKind::Zero;
  double constant = 0.0;  // the constant's value, or the linear function's constant
};

// The difference's kind and constant; a linear function's terms are appended to `terms`,
// ascending by id. Nothing, with `terms` as it was, when the general conversion must decide.
std::optional<RecordDifference> record_difference(RecordSide minuend, RecordSide subtrahend,
                                                  TermList& terms);

// The differences of the lone records minuends[t] - subtrahends[t], from the first on, for as
// long as each is a variable (or a constant times one) against another variable: their two
// terms each, as record_difference gives them, written to `out` (room for two a pair). Returns
// how many pairs it took; the pair it stopped at is record_difference's to decide.
std::size_t variable_differences(std::span<const FunctionRepr::SumTerm> minuends,
                                 std::span<const FunctionRepr::SumTerm> subtrahends,
                                 ommx::v1::LinearTerm* out);

// The same for as long as each pair is a variable (or a constant times one) against a constant,
// either way round: each instance's one term written to terms[t], its constant to constants[t],
// as record_difference gives them. Returns how many pairs it took.
std::size_t variable_constant_differences(std::span<const FunctionRepr::SumTerm> minuends,
                                          std::span<const FunctionRepr::SumTerm> subtrahends,
                                          ommx::v1::LinearTerm* terms, double* constants);

// The terms of instances whose one side is a sum of plain variables (each record a variable
// alone, their ids strictly ascending) and whose other side is one lone constant for all of
// them: instance t's sum is the `per` records sums[t * per, (t + 1) * per). Its terms, as
// record_difference writes them, are the ids in their order, each with `coefficient` (1 when
// the sum is the minuend, -1 when it is the subtrahend); its constant is that of any of them.
// Writes them to `out` (room for `per` each) from the first instance on, for as long as each
// instance's sum is plain; returns how many it took.
std::size_t variable_sum_terms(std::span<const FunctionRepr::SumTerm> sums, std::size_t per,
                               double coefficient, ommx::v1::LinearTerm* out);

// Whether a side is a sum of plain variables, as variable_sum_terms takes them.
bool plain_variable_sum(RecordSide side);

}  // namespace bq::values
