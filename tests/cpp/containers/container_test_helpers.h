// Small builders shared by the container tests: arrays over literal elements, and a producer
// that counts its calls.
// (The bodies are compiled once, in container_test_helpers.cpp.)
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/delayed_array.h"
#include "containers/delayed_jagged.h"
#include "containers/nested_vec.h"

namespace bq::containers::testing {

// A row-major array of the given shape over `values`; `calls` (if given) counts reads.
DelayedArray<int> int_array(Dims shape, std::vector<int> values,
                            std::shared_ptr<int> calls = nullptr);

bool int_eq(int a, int b, std::uint64_t);

// Nested vectors from literal rows.
using NV = NestedVec<int>;
NV leaf(int v);
NV nested_rows(std::vector<NV> children);
NV int_rows(std::vector<std::vector<int>> lists);

DelayedJaggedArray<int> jagged(NV tree, std::uint64_t dim);
// A two-level array over literal rows.
DelayedJaggedArray<int> jagged2(std::vector<std::vector<int>> lists);

}  // namespace bq::containers::testing
