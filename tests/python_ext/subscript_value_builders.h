// Building subscript values in probes: tensors from row-major elements, jagged arrays from
// trees.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "containers/delayed_jagged.h"
#include "containers/subscript_value.h"

namespace bq::testing {

using SV = containers::SubscriptValue;

// Builds a dense tensor whose elements are looked up on demand. The items sit behind a shared
// pointer that the producer captures, so they live as long as any copy of it. items must hold one
// value per index of shape, last axis fastest.
inline SV tensor(containers::Dims shape, std::vector<SV> items) {
  auto data = std::make_shared<const std::vector<SV>>(std::move(items));
  // The producer needs the dimensions after shape has been moved away, so they are copied first.
  containers::Dims dims = shape;
  return {SV::Tensor{containers::DelayedArray<SV>(
      std::move(shape), containers::array_producer<SV>([data, dims](containers::Index i) {
        // Shape {2, 3} and index {1, 2} give 0*2+1 = 1, then 1*3+2 = 5. A rank-zero index skips
        // the loop and reads item 0.
        std::size_t flat = 0;
        for (std::size_t a = 0; a < i.size(); ++a) flat = flat * dims[a] + i[a];
        return (*data)[flat];
      }))}};
}

inline SV jagged(containers::NestedVec<SV> tree, std::uint64_t dim) {
  return {SV::JaggedArray{
      containers::jagged_from_nested_vec(std::make_shared<const containers::JaggedArray<SV>>(
          containers::JaggedArray<SV>{std::move(tree), dim}))}};
}

inline containers::NestedVec<SV> leaf(SV value) {
  return containers::NestedVec<SV>::element(std::move(value));
}
inline containers::NestedVec<SV> leaf(std::int64_t v) { return leaf(SV::integer(v)); }
inline containers::NestedVec<SV> rows(std::vector<containers::NestedVec<SV>> children) {
  return containers::NestedVec<SV>::rows(std::move(children));
}

}  // namespace bq::testing
