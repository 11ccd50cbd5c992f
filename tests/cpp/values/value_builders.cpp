/*
 * Builds tensors, dictionaries, subscript keys and typing evidence for tests of evaluated values.
 * Tensors and dictionaries are delayed containers backed by shared storage, so they can be read
 * after the builder has returned.
 */
#include "value_builders.h"

namespace bq::values::test {

Value tensor(containers::Dims shape, std::vector<Value> elements) {
  // Shared ownership keeps the elements alive for as long as the producer exists, without copying
  // the vector whenever the producer is copied.
  auto items = std::make_shared<const std::vector<Value>>(std::move(elements));
  // Copied before the shape is moved into the array, because the producer needs the axis lengths
  // on each read.
  containers::Dims dims = shape;
  return tensor_value(containers::DelayedArray<Value>(
      std::move(shape), containers::array_producer<Value>([items, dims](containers::Index index) {
        // Row-major position: with dims {2, 3}, index {1, 2} gives 1 and then 1 * 3 + 2 = 5. An
        // empty index gives 0, the only element of a tensor without axes. The position is not
        // checked, so the element count has to match the shape.
        std::size_t flat = 0;
        for (std::size_t axis = 0; axis < index.size(); ++axis)
          flat = flat * dims[axis] + index[axis];
        return (*items)[flat];
      })));
}

Value ints(std::initializer_list<std::int64_t> xs) {
  std::vector<Value> elements;
  for (std::int64_t x : xs) elements.push_back(I(x));
  // Taken before the vector is moved away in the call below.
  const std::size_t n = elements.size();
  return tensor(containers::Dims{n}, std::move(elements));
}

typing::TensorLikeSpec tensor_dict_spec() {
  return std::get<ast::ToStreamDict::TensorLike>(tensor_dict().node).spec;
}

typing::LocatedTypeCell natural_located() {
  return ast::located_type<ast::TypedPhase>(
      typing::scalar(ast::Stage::Static, ast::ScalarKind::Natural));
}

ast::TensorSpec<ast::TypedPhase> tensor_only_spec() {
  return std::get<ast::TensorSpec<ast::TypedPhase>>(tensor_dict_spec().node);
}

containers::Subscript key(std::string s) {
  return containers::Subscript{{containers::SubscriptItem::string(std::move(s))}};
}

Value dict(std::vector<std::pair<containers::Subscript, Value>> entries) {
  auto map = std::make_shared<containers::KeyMap<containers::Subscript, Value>>();
  for (auto& [k, v] : entries) map->insert(std::move(k), std::move(v));
  return dict_value(containers::delayed_dict_from_map<Value>(
      std::shared_ptr<const containers::KeyMap<containers::Subscript, Value>>(map),
      [](const Value& v) { return v; }));
}

}  // namespace bq::values::test
