// Arrays whose producers hand out sum records (as data arrays and variable families do), for
// the tests that compare sums over records with the general evaluation.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "containers/delayed_array.h"
#include "numbers/number.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value.h"

namespace bq::evaluation::testing {

inline std::size_t flat(const containers::Dims& shape, containers::Index index) {
  std::size_t k = 0;
  for (std::size_t axis = 0; axis < shape.size(); ++axis) k = k * shape[axis] + index[axis];
  return k;
}

// Numbers in row-major order, read as records too.
class NumberSource final : public containers::ArrayProducer<values::Value>,
                           public values::SimpleTermSource {
 public:
  NumberSource(containers::Dims shape, std::vector<numbers::Number> items)
      : shape_(std::move(shape)), items_(std::move(items)) {}
  values::Value call(containers::Index index) const override {
    return values::number_value(items_[flat(shape_, index)]);
  }
  bool simple_term_at(containers::Index index, values::SumTerm& out) const override {
    values::set_constant_sum_term(out, items_[flat(shape_, index)]);
    return true;
  }
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       values::SumTerm* out) const override {
    for (std::size_t k = 0; k < count; ++k)
      values::set_constant_sum_term(out[k], items_[first + k * stride]);
    return true;
  }

 private:
  containers::Dims shape_;
  std::vector<numbers::Number> items_;
};

// Variables first, first + 1, ... in row-major order; a refusing source gives no records (as a
// family with fixed values), so its elements are read as values.
class VariableSource final : public containers::ArrayProducer<values::Value>,
                             public values::SimpleTermSource {
 public:
  VariableSource(containers::Dims shape, std::uint64_t first, bool refuse)
      : shape_(std::move(shape)), first_(first), refuse_(refuse) {}
  values::Value call(containers::Index index) const override {
    return values::function_value(values::FunctionRepr::dec_var(first_ + flat(shape_, index)));
  }
  bool simple_term_at(containers::Index index, values::SumTerm& out) const override {
    if (refuse_) return false;
    values::set_var_sum_term(out, first_ + flat(shape_, index));
    return true;
  }
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       values::SumTerm* out) const override {
    if (refuse_) return false;
    for (std::size_t k = 0; k < count; ++k)
      values::set_var_sum_term(out[k], first_ + first + k * stride);
    return true;
  }

 private:
  containers::Dims shape_;
  std::uint64_t first_;
  bool refuse_;
};

template <class Source, class... Args>
values::Value tensor_of(containers::Dims shape, Args&&... args) {
  auto source = std::make_shared<const Source>(shape, std::forward<Args>(args)...);
  return values::tensor_value(containers::DelayedArray<Value>(shape, source));
}

}  // namespace bq::evaluation::testing
