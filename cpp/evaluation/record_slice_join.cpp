#include "evaluation/record_slice_join.h"

#include <algorithm>

#include "ast/operators.h"
#include "values/simple_term_arithmetic.h"

namespace bq::evaluation::detail {

namespace {

using values::SumShape;
using values::SumTerm;

// Records of a slice whose repeats are looked for pair by pair.
constexpr std::size_t kMaxDistinctRecords = 32;

// What a record adds to: the constant, a variable, or a pair of variables (in either order).
struct RecordKey {
  std::uint8_t kind = 0;
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  bool operator==(const RecordKey&) const = default;
};

RecordKey key_of(const SumTerm& term) {
  if (term.shape == SumShape::Constant) return {};
  if (values::is_linear_shape(term.shape)) return {1, term.index, 0};
  const std::uint64_t other = term.second;
  return {2, std::min(term.index, other), std::max(term.index, other)};
}

}  // namespace

bool records_distinct(std::span<const SumTerm> records) {
  if (records.size() > kMaxDistinctRecords) return false;
  for (std::size_t a = 0; a < records.size(); ++a) {
    const RecordKey key = key_of(records[a]);
    for (std::size_t b = a + 1; b < records.size(); ++b)
      if (key_of(records[b]) == key) return false;
  }
  return true;
}

bool RecordSliceJoin::distinct(const RecordSlice& slice) const {
  if (slice.distinct) return true;
  // Mostly one record, or a difference of two (`x[i] - x[j]`): told apart without the loop.
  switch (slice.end - slice.begin) {
    case 1:
      return true;
    case 2:
      return key_of(records_[slice.begin]) != key_of(records_[slice.begin + 1]);
    default:
      return records_distinct(of(slice));
  }
}

bool RecordSliceJoin::negate(RecordSlice& slice) {
  // A number folds (function_unary); anything else is a negation node, its records negated.
  if (slice.form == SliceForm::Record && records_[slice.begin].shape == SumShape::Constant)
    return values::negate_term_number(records_[slice.begin].number);
  slice.form = SliceForm::Tree;
  slice.exact = false;
  return negate_records(slice);
}

bool RecordSliceJoin::negate_records(const RecordSlice& slice) {
  // Walked by pointer: a subtrahend is mostly one record, where setting up an index loop costs
  // more than the walk.
  SumTerm* const end = records_.data() + slice.end;
  for (SumTerm* term = records_.data() + slice.begin; term != end; ++term)
    if (!values::negate_simple_term(*term)) return false;
  return true;
}

bool RecordSliceJoin::combine(ast::BinaryNumericOp op, const RecordSlice& lhs,
                              const RecordSlice& rhs) {
  SumTerm& result = records_[lhs.begin];
  if (!values::combine_simple_terms_into(op, result, records_[rhs.begin], result)) return false;
  records_.pop_back();
  return true;
}

bool RecordSliceJoin::multiply(RecordSlice& lhs, const RecordSlice& rhs) {
  // Each factor converts term by term where its variables (and constant) have one record each.
  if (!distinct(lhs) || !distinct(rhs)) return false;
  // The product's records are written after the factors' (which it reads first), then moved
  // into their place.
  const std::size_t end = records_.size();
  if (!product_.multiply(of(lhs), of(rhs), records_)) return false;
  const auto product = records_.begin() + static_cast<std::ptrdiff_t>(end);
  const auto place = records_.begin() + lhs.begin;
  records_.erase(std::copy(product, records_.end(), place), records_.end());
  lhs.end = static_cast<std::uint32_t>(records_.size());
  lhs.form = SliceForm::Tree;
  lhs.exact = false;
  // A product has one record a key (record_product.h).
  lhs.distinct = lhs.end - lhs.begin <= kMaxDistinctRecords;
  return true;
}

bool RecordSliceJoin::join(RecordJoin op, std::vector<RecordSlice>& slices) {
  if (op == RecordJoin::Neg) return negate(slices.back());
  // The two operands are the last two slices, side by side.
  const RecordSlice rhs = slices.back();
  slices.pop_back();
  RecordSlice& lhs = slices.back();
  const bool records = lhs.form == SliceForm::Record && rhs.form == SliceForm::Record;
  const auto number = [&](const RecordSlice& slice) {
    return records_[slice.begin].shape == SumShape::Constant;
  };
  // Two numbers fold, and give up where the arithmetic has no number.
  const bool numbers = records && number(lhs) && number(rhs);
  switch (op) {
    case RecordJoin::Add:
      if (numbers) return combine(ast::BinaryNumericOp::Add, lhs, rhs);
      // An addition's chain is the left one's records, then the right one's (add_chain). A tree
      // on the right is one term of it, merged before it is added; a chain on the right is
      // spliced in, its first term a tree likewise. A tree on the left stays the chain's first.
      if (!spliced(rhs)) return false;
      if (lhs.form == SliceForm::Tree) lhs.spliced = distinct(lhs);
      lhs.exact = lhs.exact && rhs.exact;
      lhs.form = SliceForm::Chain;
      lhs.end = rhs.end;
      lhs.distinct = false;
      return true;
    case RecordJoin::Sub:
      if (numbers) return combine(ast::BinaryNumericOp::Sub, lhs, rhs);
      // A difference is a tree: the subtrahend is merged, negated and added, so its records
      // stand for it when each of its variables (pairs, the constant) has one of them.
      if (rhs.end - rhs.begin > 1 && !distinct(rhs)) return false;
      lhs.distinct = false;
      lhs.form = SliceForm::Tree;
      lhs.exact = false;
      lhs.end = rhs.end;
      return negate_records(rhs);
    case RecordJoin::Mul:
      // A product of two records is one record, as the function arithmetic multiplies them.
      if (records) return combine(ast::BinaryNumericOp::Mul, lhs, rhs);
      return multiply(lhs, rhs);
    case RecordJoin::Square: {
      // A power of 2 converts as the product of the base with itself; any other is left out.
      const SumTerm& exponent = records_[rhs.begin];
      if (rhs.form != SliceForm::Record || exponent.shape != SumShape::Constant ||
          exponent.number.to_f64() != 2.0)
        return false;
      records_.pop_back();
      return multiply(lhs, lhs);
    }
    case RecordJoin::Neg:
      break;
  }
  return false;
}

}  // namespace bq::evaluation::detail
