// Operands held as slices of one run of records, side by side in the order they were
// evaluated, and the joins of the operands atop a stack of them: sums, differences, negations,
// products and squares. Records join as the function arithmetic joins them where the result is
// again a record (two numbers fold, a product of two records is one); a sum is an Add chain of
// its operands' records; a difference, a negation or a product of a sum is a tree whose records
// stand for it only where it is converted (their sum converts to the function the tree converts
// to, field for field). That holds because negating a coefficient is exact and because each
// variable (each pair of variables, the constant) the tree merges before adding it elsewhere has
// one record there: a join gives up where one would have two, and where a number is no
// coefficient (NaN) or a fold has no number (inf - inf). The record plans of sum bodies
// (record_sum_plan.h) and of written sides (written_side_plan.h) keep their own stacks of slices
// and join them here.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ast/operators.h"
#include "values/function_repr.h"
#include "values/record_product.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

// What a slice's records are in the general evaluation: one record (a number, a variable, a
// product of them), an Add chain of them, or a tree that they stand for where it is converted.
enum class SliceForm : std::uint8_t { Record, Chain, Tree };

// An operand: its records [begin, end) of the run.
struct RecordSlice {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  SliceForm form = SliceForm::Record;
  bool exact = true;  // no tree among its records: they are its function
  // For a chain, whether its records may follow other terms of a chain: false when its first
  // term is a tree in which a variable (pair, the constant) has two records.
  bool spliced = true;
  // Known to hold each variable (pair, the constant) once, and few enough records to be
  // compared pair by pair: a product's records, negated or not. False where not known.
  bool distinct = false;
};

// The joins of the operands atop a stack; a square's exponent is its second operand.
enum class RecordJoin : std::uint8_t { Add, Sub, Neg, Mul, Square };

// The join of a binary operation: a sum, a difference, a product, or a power (a square where
// its exponent is 2); none for another.
inline std::optional<RecordJoin> record_join_of(ast::BinaryNumericOp op) {
  switch (op) {
    case ast::BinaryNumericOp::Add:
      return RecordJoin::Add;
    case ast::BinaryNumericOp::Sub:
      return RecordJoin::Sub;
    case ast::BinaryNumericOp::Mul:
      return RecordJoin::Mul;
    case ast::BinaryNumericOp::Pow:
      return RecordJoin::Square;
    case ast::BinaryNumericOp::Div:
    case ast::BinaryNumericOp::Rem:
    case ast::BinaryNumericOp::Min:
    case ast::BinaryNumericOp::Max:
      break;
  }
  return std::nullopt;
}

// Whether no variable, pair of variables or constant has two of the records (a tree of them
// then converts alike wherever it stands in a chain); false as well for more records than are
// compared pair by pair.
bool records_distinct(std::span<const values::FunctionRepr::SumTerm> records);

// Whether every coefficient is an integer or a finite float: a sum of records that stand for a
// tree is only taken of such, the tree's own conversion reporting any other.
inline bool finite_coefficients(std::span<const values::FunctionRepr::SumTerm> records) {
  for (const values::FunctionRepr::SumTerm& term : records)
    if (!term.number.is_integer() && !std::isfinite(term.number.as_float())) return false;
  return true;
}

class RecordSliceJoin {
 public:
  void clear() { records_.clear(); }

  // A new record after the others (a variable until written) and its slice atop `slices`.
  values::FunctionRepr::SumTerm& append(std::vector<RecordSlice>& slices) {
    const auto at = static_cast<std::uint32_t>(records_.size());
    slices.push_back({.begin = at, .end = at + 1});
    return records_.emplace_back(values::var_sum_term(0));
  }

  // Records read before, as the slice `like` held them, after the others and atop `slices`.
  void append_copy(std::span<const values::FunctionRepr::SumTerm> records, RecordSlice like,
                   std::vector<RecordSlice>& slices) {
    like.begin = static_cast<std::uint32_t>(records_.size());
    like.end = like.begin + static_cast<std::uint32_t>(records.size());
    records_.insert(records_.end(), records.begin(), records.end());
    slices.push_back(like);
  }

  // The operation on the operand atop `slices` (a negation) or the two atop it, their result
  // in their place; false when it gives up (the slices and records are then to be cleared).
  bool join(RecordJoin op, std::vector<RecordSlice>& slices);

  // Whether the slice's records may follow other terms of a chain: each variable (pair, the
  // constant) that a tree of them merges before it is added has one record.
  bool spliced(const RecordSlice& slice) const {
    switch (slice.form) {
      case SliceForm::Record:
        return true;
      case SliceForm::Chain:
        return slice.spliced;
      case SliceForm::Tree:
        return distinct(slice);
    }
    return false;
  }

  std::span<const values::FunctionRepr::SumTerm> of(const RecordSlice& slice) const {
    return std::span(records_).subspan(slice.begin, slice.end - slice.begin);
  }
  const std::vector<values::FunctionRepr::SumTerm>& all() const { return records_; }

 private:
  bool distinct(const RecordSlice& slice) const;
  bool negate(RecordSlice& slice);
  bool negate_records(const RecordSlice& slice);
  // `lhs op rhs` of two records written over the first, the second dropped; false when the
  // result is no record.
  bool combine(ast::BinaryNumericOp op, const RecordSlice& lhs, const RecordSlice& rhs);
  // The product of `lhs` and `rhs` (of `lhs` with itself for a square) where either is a sum or
  // a tree: the records of the OMMX function the conversion makes of it (values/record_product.h).
  bool multiply(RecordSlice& lhs, const RecordSlice& rhs);

  std::vector<values::FunctionRepr::SumTerm> records_;  // kept from one run to the next
  values::LinearRecordProduct product_;                 // its buffers kept likewise
};

}  // namespace bq::evaluation::detail
