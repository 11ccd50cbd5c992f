// Arrays derived from a jagged array without computing anything: element-wise transforms keep
// the structure and wrap the value producer; subscript views rewrite paths for both producers.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/delayed_jagged.h"
#include "containers/view_plan.h"

namespace bq::containers {

// The same structure with f applied to each element when it is read.
template <class T, class F>
auto map_elements(DelayedJaggedArray<T> array, F f)
    -> DelayedJaggedArray<std::decay_t<std::invoke_result_t<const F&, T>>> {
  using U = std::decay_t<std::invoke_result_t<const F&, T>>;
  return DelayedJaggedArray<U>(
      value_producer<U>([source = array.value_producer(),
                         f = std::move(f)](PathView path) { return f(source->call(path)); },
                        depth_over(array.value_producer())),
      array.length_producer(), array.depth());
}

// Elements paired with (a copy of) their path.
template <class T>
DelayedJaggedArray<std::pair<IndexPath, T>> with_paths(DelayedJaggedArray<T> array) {
  using P = std::pair<IndexPath, T>;
  return DelayedJaggedArray<P>(
      value_producer<P>([source = array.value_producer()](
                            PathView path) { return P(IndexPath(path), source->call(path)); },
                        depth_over(array.value_producer())),
      array.length_producer(), array.depth());
}

// The structure of an array with each element replaced by its own path.
inline DelayedJaggedArray<IndexPath> paths_as_elements(LengthRef length, std::uint64_t depth) {
  return DelayedJaggedArray<IndexPath>(
      value_producer<IndexPath>([](PathView path) { return IndexPath(path); }), std::move(length),
      depth);
}

template <class T>
class ViewValue final : public ValueProducer<T> {
 public:
  ViewValue(ValueRef<T> root, LengthRef root_length, std::shared_ptr<const ViewPlan> plan)
      : root_(std::move(root)),
        root_length_(std::move(root_length)),
        view_{std::move(plan), root_} {
    this->set_chain_depth(depth_over(root_));
  }
  T call(PathView path) const override {
    PathBuffer mapped;
    support::check_invariant(view_.plan->map(path, *root_length_, mapped),
                             "no element at a jagged view path");
    return root_->call(mapped.span());
  }
  const PlanView* view() const override { return &view_; }

 private:
  ValueRef<T> root_;
  LengthRef root_length_;
  PlanView view_;
};

// The view a subscript list denotes (see view_plan.h); a view of a view reads the same root
// through one plan. No subscripts: the array itself.
template <class T>
std::expected<DelayedJaggedArray<T>, JaggedViewError> subscript_view(
    DelayedJaggedArray<T> array, const std::vector<JaggedSubscript>& subscripts) {
  if (subscripts.size() > array.depth()) return std::unexpected(JaggedViewError::TooManySubscripts);
  if (subscripts.empty()) return array;
  const ViewPlan* base = nullptr;
  ValueRef<T> root_value = array.value_producer();
  LengthRef root_length = array.length_producer();
  std::uint64_t root_depth = array.depth();
  const PlanView* length_view = root_length->view();
  const PlanView* value_view = root_value->view();
  if (length_view && value_view && length_view->plan == value_view->plan) {
    base = length_view->plan.get();
    root_depth = base->root_depth();
    root_value = std::static_pointer_cast<const ValueProducer<T>>(value_view->root);
    root_length = std::static_pointer_cast<const LengthProducer>(length_view->root);
  }
  auto plan = ViewPlan::make(base, subscripts, root_depth, *root_length);
  if (!plan) return std::unexpected(plan.error());
  const std::uint64_t depth = (*plan)->depth();
  auto value = std::make_shared<const ViewValue<T>>(std::move(root_value), root_length, *plan);
  return DelayedJaggedArray<T>(
      std::move(value), view_length_producer(std::move(root_length), std::move(*plan)), depth);
}

}  // namespace bq::containers
