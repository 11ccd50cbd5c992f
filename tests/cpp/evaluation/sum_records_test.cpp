// The records of a sum along axes, read without making its function, against the function the
// sum's element is: the same chain, record for record, leading constants folded as the sum from
// 0 folds them; no records where the element is no chain (a constant) or a record is not given.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "record_sources.h"
#include "values/function_repr.h"
#include "values/sum_records_source.h"
#include "values/term_array_sums.h"
#include "values/value_conversion.h"

namespace bq::evaluation {
namespace {

using numbers::Number;
using values::FunctionRepr;
using values::SumTerm;
using values::Value;

// Given records in row-major order, each also as its value; `refused` ones are given as values
// only (as an element of another kind would be).
class RecordList final : public containers::ArrayProducer<Value>, public values::SimpleTermSource {
 public:
  RecordList(containers::Dims shape, std::vector<SumTerm> records, std::vector<bool> refused)
      : shape_(std::move(shape)), records_(std::move(records)), refused_(std::move(refused)) {}
  Value call(containers::Index index) const override {
    const SumTerm& r = records_[testing::flat(shape_, index)];
    if (r.shape == SumTerm::Shape::Constant) return values::number_value(r.number);
    return values::function_value(values::simple_term_function(r));
  }
  bool simple_term_at(containers::Index index, SumTerm& out) const override {
    const std::size_t k = testing::flat(shape_, index);
    if (refused_[k]) return false;
    out = records_[k];
    return true;
  }
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       SumTerm* out) const override {
    for (std::size_t k = 0; k < count; ++k, first += stride) {
      if (refused_[first]) return false;
      out[k] = records_[first];
    }
    return true;
  }

 private:
  containers::Dims shape_;
  std::vector<SumTerm> records_;
  std::vector<bool> refused_;
};

SumTerm constant_record(Number n) { return values::constant_sum_term(n); }
SumTerm var_record(std::uint64_t id) { return values::var_sum_term(id); }

TEST(SumRecords, AreTheRecordsOfTheSumsAlongAxes) {
  const double tiny = 1e-16;  // below 2^-52 alone, not when three are folded
  const std::vector<std::vector<SumTerm>> rows = {
      {var_record(0), var_record(1), var_record(2)},  // a plain row
      {constant_record(Number::integer(2)), var_record(3),
       constant_record(Number::floating(0.5))},  // a constant first
      {constant_record(Number::floating(tiny)), constant_record(Number::floating(tiny)),
       constant_record(Number::floating(tiny)), var_record(4)},
      {constant_record(Number::integer(1)), constant_record(Number::integer(2)),
       constant_record(Number::integer(3))},  // a constant
      {constant_record(Number::floating(-0.0)), var_record(5),
       var_record(5)},  // -0.0 first, a repeat
  };
  for (std::size_t refused_at = 0; refused_at < 5; ++refused_at) {
    for (const auto& row : rows) {
      const std::size_t n = row.size();
      // Two rows alike: the sum along axis 1 has two elements.
      std::vector<SumTerm> records(row);
      records.insert(records.end(), row.begin(), row.end());
      std::vector<bool> refused(2 * n, false);
      if (refused_at < n) refused[n + refused_at] = true;  // the second row gives one value
      auto source = std::make_shared<const RecordList>(containers::Dims{2, n}, records, refused);
      const containers::DelayedArray<Value> sums =
          values::sum_term_array_axes(containers::DelayedArray<Value>({2, n}, source), {1});
      const auto* records_source = values::sum_records_source(sums);
      ASSERT_NE(records_source, nullptr);
      for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t index[] = {k};
        auto function = values::value_into_arithmetic_function(sums.at(index));
        ASSERT_TRUE(function.has_value());
        std::vector<SumTerm> got{var_record(99)};
        if (!records_source->sum_records_at(k, got)) {
          // No records: a constant, or a row with a record not given.
          EXPECT_TRUE(function->kind() != FunctionRepr::Kind::Sum || (k == 1 && refused_at < n));
          continue;
        }
        FunctionRepr::Sum chain;
        chain.terms = got;
        EXPECT_TRUE(values::function_repr_eq(FunctionRepr::sum(std::move(chain)), *function))
            << "row of " << n << ", element " << k;
      }
    }
  }
}

TEST(SumRecords, OfSeveralAxesAndOfTheFirst) {
  // A (2, 3, 2) array of variables summed along axes {0, 2} and along {0}.
  auto source =
      std::make_shared<const testing::VariableSource>(containers::Dims{2, 3, 2}, 10, false);
  const containers::DelayedArray<Value> array({2, 3, 2}, source);
  for (const std::vector<std::size_t>& axes :
       {std::vector<std::size_t>{0, 2}, std::vector<std::size_t>{0}}) {
    const containers::DelayedArray<Value> sums = values::sum_term_array_axes(array, axes);
    const std::size_t count = containers::element_count(sums.shape());
    for (std::size_t k = 0; k < count; ++k) {
      containers::IndexBuffer index(sums.ndim(), 0);
      for (std::size_t axis = sums.ndim(), rest = k; axis-- > 0;) {
        index[axis] = rest % sums.shape()[axis];
        rest /= sums.shape()[axis];
      }
      auto function = values::value_into_arithmetic_function(sums.at(index.span()));
      ASSERT_TRUE(function.has_value());
      std::vector<SumTerm> got;
      ASSERT_TRUE(values::sum_records_source(sums)->sum_records_at(k, got));
      FunctionRepr::Sum chain;
      chain.terms = got;
      EXPECT_TRUE(values::function_repr_eq(FunctionRepr::sum(std::move(chain)), *function));
    }
  }
}

}  // namespace
}  // namespace bq::evaluation
