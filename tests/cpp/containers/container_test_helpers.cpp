/*
 * Turns literal values into delayed arrays and nested trees for tests. Flat arrays compute each
 * element on request from shared values, while jagged ones wrap a tree built leaf by leaf.
 */
#include "container_test_helpers.h"

namespace bq::containers::testing {

DelayedArray<int> int_array(Dims shape, std::vector<int> values, std::shared_ptr<int> calls) {
  auto data = std::make_shared<const std::vector<int>>(std::move(values));
  // The producer needs its own copy, since shape is moved away in the same expression.
  Dims dims = shape;
  return DelayedArray<int>(std::move(shape), array_producer<int>([data, dims, calls](Index index) {
                             // Counted before the lookup, so a read that throws counts too.
                             if (calls) ++*calls;
                             std::size_t flat = 0;
                             // Row-major: shape {2, 3} at index {1, 2} gives 1 * 3 + 2 = 5.
                             for (std::size_t a = 0; a < index.size(); ++a)
                               flat = flat * dims[a] + index[a];
                             return data->at(flat);
                           }));
}

bool int_eq(int a, int b, std::uint64_t) { return a == b; }

NV leaf(int v) { return NV::element(v); }

NV nested_rows(std::vector<NV> children) { return NV::rows(std::move(children)); }

NV int_rows(std::vector<std::vector<int>> lists) {
  std::vector<NV> out;
  for (const auto& list : lists) {
    std::vector<NV> leaves;
    for (int v : list) leaves.push_back(leaf(v));
    out.push_back(nested_rows(std::move(leaves)));
  }
  return nested_rows(std::move(out));
}

DelayedJaggedArray<int> jagged(NV tree, std::uint64_t dim) {
  return jagged_from_nested_vec(
      std::make_shared<const JaggedArray<int>>(JaggedArray<int>{std::move(tree), dim}));
}

DelayedJaggedArray<int> jagged2(std::vector<std::vector<int>> lists) {
  // int_rows nests exactly two levels, matching this depth.
  return jagged(int_rows(std::move(lists)), 2);
}

}  // namespace bq::containers::testing
