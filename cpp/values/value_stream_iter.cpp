// The iterators of the stream forms.
#include <memory>
#include <utility>
#include <vector>

#include "values/integer_runs.h"
#include "values/value_conversion.h"
#include "values/value_ranges.h"
#include "values/value_set.h"
#include "values/value_streams.h"
#include "support/interrupt.h"

namespace bq::values {

namespace {

using containers::SizeHint;

// Walks an array with a multi-axis index and a countdown of the elements left. The copy
// constructor serves as the clone, so a copy carries on from the same element without moving this
// one.
class TensorElements final : public ValueStream {
 public:
  explicit TensorElements(containers::DelayedArray<Value> array)
      : array_(std::move(array)), index_(array_.ndim(), 0), left_(array_.len()) {}
  std::optional<Value> next() override {
    // The countdown decides the end, not the index, so an array of length 0 is never read.
    if (left_ == 0) return std::nullopt;
    Value element = array_.at(index_.span());
    --left_;
    // The index steps on after the read: it names the element that the next call will return.
    containers::next_row_major(std::span<std::size_t>(index_.data(), index_.size()),
                               array_.shape());
    return element;
  }
  SizeHint size_hint() const override { return {left_, left_}; }
  ValueStreamBox clone() const override { return std::make_unique<TensorElements>(*this); }

 private:
  containers::DelayedArray<Value> array_;
  containers::IndexBuffer index_;
  std::uint64_t left_;
};

// The consecutive integers first, first + 1, ... (`count` of them).
class RangeIter final : public ValueStream, public IntegerRuns {
 public:
  // Kept as the integers' two's-complement bits: one past the last may lie beyond 64 bits.
  RangeIter(std::int64_t first, std::uint64_t count)
      : next_(static_cast<std::uint64_t>(first)), left_(count) {}
  std::optional<Value> next() override {
    if (left_ == 0) return std::nullopt;
    return integer_value(take(1));
  }
  // A number in the slot is overwritten where it is: sums over ranges run this per term.
  bool next_into(Value& slot) override {
    if (left_ == 0) return false;
    assign_integer_value(slot, take(1));
    return true;
  }
  // Hands out up to `max` integers as one run and tells the caller where it starts. With 5 left
  // and a `max` of 3 it returns 3 and leaves 2. At the end it returns 0, and `first` then names no
  // integer of the range.
  std::size_t next_integer_run(std::size_t max, std::int64_t& first) override {
    const std::uint64_t taken = left_ < max ? left_ : max;
    first = take(taken);
    return static_cast<std::size_t>(taken);
  }
  SizeHint size_hint() const override { return {left_, left_}; }
  // Returns the part of `n` that the range could not cover: with 3 integers left, a skip of 5
  // takes those 3 and returns 2.
  std::uint64_t skip(std::uint64_t n) override {
    const std::uint64_t taken = n < left_ ? n : left_;
    take(taken);
    return n - taken;
  }
  ValueStreamBox clone() const override { return std::make_unique<RangeIter>(*this); }

 private:
  // The first of the next `n` integers, which are then taken.
  std::int64_t take(std::uint64_t n) {
    const auto first = static_cast<std::int64_t>(next_);
    // The addition is unsigned, so it may step past the largest signed integer without overflow.
    // `left_` is not checked here: callers cap `n` at it, or the countdown would wrap round to a
    // huge number.
    next_ += n;
    left_ -= n;
    return first;
  }

  std::uint64_t next_;
  std::uint64_t left_;
};

// Calls the function on one inner item per request, so nothing is computed before it is asked for.
// `Error` items get no special treatment here and go to the function like any other.
class MapIter final : public ValueStream {
 public:
  MapIter(ValueStreamBox inner, Lam fun) : inner_(std::move(inner)), fun_(std::move(fun)) {}
  std::optional<Value> next() override {
    std::optional<Value> item = inner_->next();
    if (!item) return std::nullopt;
    return fun_(std::move(*item));
  }
  // Nothing is promised about the length: 0 is the least possible, and no upper bound is given.
  SizeHint size_hint() const override { return {0, std::nullopt}; }
  ValueStreamBox clone() const override { return std::make_unique<MapIter>(inner_->clone(), fun_); }

 private:
  ValueStreamBox inner_;
  Lam fun_;
};

// Pulls inner items until the predicate accepts one, so a single request may consume many of them.
class FilterIter final : public ValueStream {
 public:
  FilterIter(ValueStreamBox inner, Lam pred) : inner_(std::move(inner)), pred_(std::move(pred)) {}
  std::optional<Value> next() override {
    for (;;) {
      support::poll_interrupt();  // a filter may pass over many items between two it keeps
      std::optional<Value> item = inner_->next();
      if (!item) return std::nullopt;
      // The item is not moved into the predicate, because it is itself the result when it is kept.
      EvalResult<bool> keep = value_into_bool(pred_(*item));
      // A predicate result that does not read as a boolean gives an `Error` item in place of the
      // tested one. The filter is not ended by it: the next request goes on with the next inner
      // item.
      if (!keep) return error_value(std::move(keep.error()));
      if ((*keep)) return item;
    }
  }
  SizeHint size_hint() const override { return {0, std::nullopt}; }
  ValueStreamBox clone() const override {
    return std::make_unique<FilterIter>(inner_->clone(), pred_);
  }

 private:
  ValueStreamBox inner_;
  Lam pred_;
};

// Pairs items with a running number: a stream of x and y gives (0, x) and (1, y) when the counter
// starts at 0.
class EnumerateIter final : public ValueStream {
 public:
  EnumerateIter(ValueStreamBox inner, std::uint64_t counter)
      : inner_(std::move(inner)), counter_(counter) {}
  std::optional<Value> next() override {
    std::optional<Value> item = inner_->next();
    if (!item) return std::nullopt;
    std::vector<Value> pair;
    pair.reserve(2);
    pair.push_back(integer_value(static_cast<std::int64_t>(counter_++)));
    pair.push_back(std::move(*item));
    return tuple_value(std::move(pair));
  }
  SizeHint size_hint() const override { return {0, std::nullopt}; }
  ValueStreamBox clone() const override {
    // The copy takes over the current counter, so after two items both streams number their next
    // one 2.
    return std::make_unique<EnumerateIter>(inner_->clone(), counter_);
  }

 private:
  ValueStreamBox inner_;
  std::uint64_t counter_;
};

// Intersection (keep members) and difference (drop members); `Error` items pass.
class MemberFilter final : public ValueStream {
 public:
  // The set is shared between copies and never changed through this pointer, so cloning costs no
  // second set.
  MemberFilter(ValueStreamBox inner, std::shared_ptr<const ValueSet> set, bool keep_members)
      : inner_(std::move(inner)), set_(std::move(set)), keep_members_(keep_members) {}
  std::optional<Value> next() override {
    for (;;) {
      support::poll_interrupt();
      std::optional<Value> item = inner_->next();
      if (!item) return std::nullopt;
      if (item->is<Error>()) return item;
      // An empty set needs no hashing. An intersection with it keeps no ordinary item, yet the
      // inner stream is still read to its end so that its `Error` items come through.
      if (set_->empty()) {
        if (keep_members_) continue;
        return item;
      }
      // One comparison serves both operations. For 1, 2 minus {2}, `keep_members_` is false: 1 is
      // not in the set and is returned, 2 is in it and is passed over. Repeated items are not
      // merged, so 1, 1 intersected with {1} gives 1, 1.
      if (set_->contains(*item) == keep_members_) return item;
    }
  }
  SizeHint size_hint() const override { return {0, std::nullopt}; }
  ValueStreamBox clone() const override {
    return std::make_unique<MemberFilter>(inner_->clone(), set_, keep_members_);
  }

 private:
  ValueStreamBox inner_;
  std::shared_ptr<const ValueSet> set_;
  bool keep_members_;
};

// Runs through the first stream and then the second. A null `first_` means that the first one is
// used up, and the other methods test for that.
class ChainIter final : public ValueStream {
 public:
  ChainIter(ValueStreamBox first, ValueStreamBox second)
      : first_(std::move(first)), second_(std::move(second)) {}
  std::optional<Value> next() override {
    if (first_) {
      if (std::optional<Value> item = first_->next()) return item;
      // Dropping the finished stream frees what it holds and keeps later requests from asking it
      // again.
      first_.reset();
    }
    return second_->next();
  }
  SizeHint size_hint() const override {
    SizeHint a = first_ ? first_->size_hint() : SizeHint{0, 0};
    const SizeHint b = second_->size_hint();
    SizeHint sum{a.lower + b.lower, std::nullopt};
    // The sum of the upper bounds is unsigned and may wrap. A sum smaller than one of its terms
    // shows that it did, and then no upper bound is given rather than a false one.
    if (a.upper && b.upper && *a.upper + *b.upper >= *a.upper) sum.upper = *a.upper + *b.upper;
    return sum;
  }
  ValueStreamBox clone() const override {
    // A finished first stream stays null in the copy, which then starts in the second stream as
    // this one does.
    return std::make_unique<ChainIter>(first_ ? first_->clone() : nullptr, second_->clone());
  }

 private:
  ValueStreamBox first_;
  ValueStreamBox second_;
};

// Items collected while the iteration was built.
class ListIter final : public ValueStream {
 public:
  ListIter(std::shared_ptr<const std::vector<Value>> items, std::size_t next)
      : items_(std::move(items)), next_(next) {}
  std::optional<Value> next() override {
    if (next_ >= items_->size()) return std::nullopt;
    // The item is copied, not moved, because clones share the same list and may still have to read
    // it.
    return (*items_)[next_++];
  }
  SizeHint size_hint() const override {
    const std::uint64_t n = items_->size() - next_;
    return {n, n};
  }
  ValueStreamBox clone() const override { return std::make_unique<ListIter>(items_, next_); }

 private:
  std::shared_ptr<const std::vector<Value>> items_;
  std::size_t next_;
};

// Turns outer items into streams and passes on their items, one stream after another. `current_`
// is the stream being read, or null when the next outer item has to be fetched.
class FlatMapIter final : public ValueStream {
 public:
  FlatMapIter(ValueStreamBox inner, Lam fun, std::shared_ptr<const ast::ToStreamDict> dict)
      : inner_(std::move(inner)), fun_(std::move(fun)), dict_(std::move(dict)) {}
  std::optional<Value> next() override {
    for (;;) {
      // Outer items whose streams are empty produce nothing, so this loop may run long before it
      // returns.
      support::poll_interrupt();
      if (current_) {
        if (std::optional<Value> item = current_->next()) return item;
        current_.reset();
      }
      std::optional<Value> outer = inner_->next();
      if (!outer) return std::nullopt;
      // A result that cannot be read as a stream is one `Error` item.
      EvalResult<StreamForm> form = coerce_value_to_type(*dict_, fun_(std::move(*outer)));
      // The error stands in for all the items of this outer item. `current_` is still null, so the
      // next request moves on to the next outer item; a failure to build the stream below works
      // the same way.
      if (!form) return error_value(std::move(form.error()));
      EvalResult<ValueStreamBox> items = stream_iter((*form));
      if (!items) return error_value(std::move(items.error()));
      // The new stream may be empty, so the loop goes round to ask it instead of returning at
      // once.
      current_ = std::move((*items));
    }
  }
  SizeHint size_hint() const override { return {0, std::nullopt}; }
  ValueStreamBox clone() const override {
    auto copy = std::make_unique<FlatMapIter>(inner_->clone(), fun_, dict_);
    // The stream being read is cloned as well, or the copy would lose the rest of the current
    // outer item's results.
    if (current_) copy->current_ = current_->clone();
    return copy;
  }

 private:
  ValueStreamBox inner_;
  Lam fun_;
  std::shared_ptr<const ast::ToStreamDict> dict_;
  ValueStreamBox current_;
};

// Tuples of one item per component, lexicographic with the last component fastest.
class ProductIter final : public ValueStream {
 public:
  explicit ProductIter(std::vector<ValueStreamBox> components)
      : components_(std::move(components)) {
    // A component cannot be rewound, so a copy of its starting state is kept. It has to be taken
    // here, before any component has been advanced.
    saved_.reserve(components_.size());
    for (const auto& c : components_) saved_.push_back(c->clone());
  }
  std::optional<Value> next() override {
    if (done_) return std::nullopt;
    if (!started_) {
      started_ = true;
      for (auto& c : components_) {
        std::optional<Value> item = c->next();
        // One empty component leaves no tuple to form, so the whole product ends at once.
        if (!item) return finish();
        current_.push_back(std::move(*item));
      }
      return tuple_value(current_);
    }
    // Works like an odometer: the last component that can still advance does so, and those after
    // it restart. With components 0, 1 and x, y, the tuple (0, y) is followed by a restart of the
    // second component at x and a step of the first to 1, which gives (1, x).
    for (std::size_t k = components_.size(); k-- > 0;) {
      if (std::optional<Value> item = components_[k]->next()) {
        current_[k] = std::move(*item);
        return tuple_value(current_);
      }
      // The first component has nothing before it to advance, so once it runs out the product is
      // complete.
      if (k == 0) return finish();
      // Clones the saved state instead of moving it, because the component may have to restart
      // again.
      components_[k] = saved_[k]->clone();
      std::optional<Value> first = components_[k]->next();
      if (!first) return finish();
      current_[k] = std::move(*first);
    }
    return finish();
  }
  SizeHint size_hint() const override {
    if (done_) return {0, 0};
    return {0, std::nullopt};
  }
  ValueStreamBox clone() const override {
    std::vector<ValueStreamBox> components;
    for (const auto& c : components_) components.push_back(c->clone());
    auto copy = std::make_unique<ProductIter>(std::move(components));
    // The constructor saved the components as they stand now, part way through. Those copies are
    // replaced with the true starting states, or a restart in the clone would skip items.
    for (std::size_t k = 0; k < saved_.size(); ++k) copy->saved_[k] = saved_[k]->clone();
    copy->current_ = current_;
    copy->started_ = started_;
    copy->done_ = done_;
    return copy;
  }

 private:
  std::optional<Value> finish() {
    // Marks the end for good, so later requests return without touching the components.
    done_ = true;
    return std::nullopt;
  }
  std::vector<ValueStreamBox> components_;
  std::vector<ValueStreamBox> saved_;
  std::vector<Value> current_;
  bool started_ = false;
  bool done_ = false;
};

// All items of a stream; the first `Error` item is the result.
EvalResult<std::vector<Value>> collect(const StreamForm& form) {
  EvalResult<ValueStreamBox> built = stream_iter(form);
  if (!built) return std::unexpected(std::move(built.error()));
  return drain_values(**built);
}

EvalResult<std::shared_ptr<const ValueSet>> collect_set(const StreamForm& form) {
  EvalResult<std::vector<Value>> items = collect(form);
  if (!items) return std::unexpected(std::move(items.error()));
  // Filled while still mutable, then handed out as const so that it can be shared. Equal values
  // collapse into one on insertion.
  auto set = std::make_shared<ValueSet>();
  for (const Value& v : (*items)) set->insert(v);
  return std::shared_ptr<const ValueSet>(std::move(set));
}

ValueStreamBox list_stream(std::vector<Value> items) {
  return std::make_unique<ListIter>(std::make_shared<const std::vector<Value>>(std::move(items)),
                                    0);
}

// The shared step of the forms with one lazy operand: builds the operand's iteration, passes on a
// failure to build it, and otherwise lets `make` wrap it.
template <class F>
EvalResult<ValueStreamBox> over_inner(const StreamForm& inner, F make) {
  EvalResult<ValueStreamBox> built = stream_iter(inner);
  if (!built) return std::unexpected(std::move(built.error()));
  return make(std::move((*built)));
}

EvalResult<ValueStreamBox> member_filter(const StreamForm& lhs, const StreamForm& rhs,
                                         bool keep_members) {
  // The right operand is read in full before the left one is built, so its error is the one
  // reported when both fail.
  auto set = collect_set(rhs);
  if (!set) return std::unexpected(std::move(set.error()));
  return over_inner(lhs, [&](ValueStreamBox inner) -> ValueStreamBox {
    return std::make_unique<MemberFilter>(std::move(inner), (*set), keep_members);
  });
}

// Collects both operands and gives the left items missing on the right, then the right items
// missing on the left. Repeats within one operand stay: 1, 1, 2 against 2, 3 gives 1, 1, 3.
EvalResult<ValueStreamBox> symmetric_difference(const StreamForm& lhs, const StreamForm& rhs) {
  auto left = collect(lhs);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = collect(rhs);
  if (!right) return std::unexpected(std::move(right.error()));
  auto& a = (*left);
  auto& b = (*right);
  ValueSet in_a, in_b;
  // Both sets are filled with copies before the loops below start to move values out of the lists.
  for (const Value& v : a) in_a.insert(v);
  for (const Value& v : b) in_b.insert(v);
  std::vector<Value> out;
  for (Value& v : a)
    if (!in_b.contains(v)) out.push_back(std::move(v));
  for (Value& v : b)
    if (!in_a.contains(v)) out.push_back(std::move(v));
  return list_stream(std::move(out));
}

// Keeps the first of several equal values, in order of appearance: 2, 1, 2 gives 2, 1. The set
// stores its own copy, so the value can be moved to the output after the insertion.
EvalResult<ValueStreamBox> unique(const StreamForm& inner) {
  auto items = collect(inner);
  if (!items) return std::unexpected(std::move(items.error()));
  ValueSet seen;
  std::vector<Value> out;
  for (Value& v : (*items))
    if (seen.insert(v)) out.push_back(std::move(v));
  return list_stream(std::move(out));
}

EvalResult<ValueStreamBox> product_stream(const StreamForm::Product& p) {
  // The product of no components has exactly one element, the empty tuple, and is not an empty
  // stream.
  if (p.components.empty()) {
    std::vector<Value> one;
    one.push_back(tuple_value({}));
    return list_stream(std::move(one));
  }
  std::vector<ValueStreamBox> components;
  components.reserve(p.components.size());
  for (const StreamForm& c : p.components) {
    EvalResult<ValueStreamBox> built = stream_iter(c);
    if (!built) return std::unexpected(std::move(built.error()));
    components.push_back(std::move((*built)));
  }
  return ValueStreamBox(std::make_unique<ProductIter>(std::move(components)));
}

}  // namespace

EvalResult<std::vector<Value>> drain_values(ValueStream& items) {
  std::vector<Value> out;
  while (std::optional<Value> item = items.next()) {
    support::poll_interrupt();
    // The error is copied out of the item, and the values gathered so far are dropped.
    if (item->is<Error>()) return std::unexpected(clone_eval_error(*item->as<Error>().error));
    out.push_back(std::move(*item));
  }
  return out;
}

ValueStreamBox tensor_elements(containers::DelayedArray<Value> array) {
  return std::make_unique<TensorElements>(std::move(array));
}

// Builds the iterator tree from the outside in: forms over other streams call this function again
// for their operands, and the first failure to build one is returned as it is.
EvalResult<ValueStreamBox> stream_iter(const StreamForm& form) {
  using F = StreamForm;
  switch (form.kind()) {
    case F::Kind::FromTensor: {
      const auto& array = std::get<F::FromTensor>(form.node).array;
      // A range's integers: counted rather than read from the array.
      const auto* range = dynamic_cast<const IntegerProgressionProducer*>(array.producer().get());
      // `RangeIter` counts up by one from the start, so a step other than 1 or a second axis takes
      // the general path. The array may be shorter than its progression: a start of 5 with an
      // array length of 3 gives 5, 6, 7.
      if (range != nullptr && range->progression().step == 1 && array.ndim() == 1 &&
          array.shape()[0] <= range->progression().count)
        return ValueStreamBox(
            std::make_unique<RangeIter>(range->progression().start, array.shape()[0]));
      return tensor_elements(array);
    }
    case F::Kind::FromJaggedArray:
      return containers::leaf_stream(std::get<F::FromJaggedArray>(form.node).array);
    case F::Kind::Range: {
      const auto& r = std::get<F::Range>(form.node);
      // Start and end are compared first, since a plain difference could wrap: 5 to 8 counts 3
      // integers, while 5 to 3 counts none.
      return ValueStreamBox(std::make_unique<RangeIter>(static_cast<std::int64_t>(r.start),
                                                        r.end > r.start ? r.end - r.start : 0));
    }
    case F::Kind::Map: {
      const auto& m = std::get<F::Map>(form.node);
      return over_inner(*m.inner, [&](ValueStreamBox inner) -> ValueStreamBox {
        // The function is passed from a const form, which keeps its own and can be iterated again.
        return std::make_unique<MapIter>(std::move(inner), m.fun);
      });
    }
    case F::Kind::Filter: {
      const auto& f = std::get<F::Filter>(form.node);
      return over_inner(*f.inner, [&](ValueStreamBox inner) -> ValueStreamBox {
        return std::make_unique<FilterIter>(std::move(inner), f.pred);
      });
    }
    case F::Kind::FlatMap: {
      const auto& f = std::get<F::FlatMap>(form.node);
      return over_inner(*f.inner, [&](ValueStreamBox inner) -> ValueStreamBox {
        return std::make_unique<FlatMapIter>(std::move(inner), f.fun, f.codomain_to_stream);
      });
    }
    case F::Kind::Product:
      return product_stream(std::get<F::Product>(form.node));
    case F::Kind::Enumerate:
      return over_inner(*std::get<F::Enumerate>(form.node).inner,
                        [](ValueStreamBox inner) -> ValueStreamBox {
                          return std::make_unique<EnumerateIter>(std::move(inner), 0);
                        });
    case F::Kind::Intersect: {
      const auto& s = std::get<F::Intersect>(form.node);
      return member_filter(*s.lhs, *s.rhs, true);
    }
    case F::Kind::Union: {
      const auto& s = std::get<F::Union>(form.node);
      // Both operands are built before any item is handed out, so a failure to build the right one
      // shows at once. Items are not compared: 1, 2 with 2, 3 gives 1, 2, 2, 3.
      auto first = stream_iter(*s.lhs);
      if (!first) return std::unexpected(std::move(first.error()));
      auto second = stream_iter(*s.rhs);
      if (!second) return std::unexpected(std::move(second.error()));
      return ValueStreamBox(std::make_unique<ChainIter>(std::move((*first)), std::move((*second))));
    }
    case F::Kind::Diff: {
      const auto& s = std::get<F::Diff>(form.node);
      return member_filter(*s.lhs, *s.rhs, false);
    }
    case F::Kind::SymmetricDiff: {
      const auto& s = std::get<F::SymmetricDiff>(form.node);
      return symmetric_difference(*s.lhs, *s.rhs);
    }
    case F::Kind::Unique:
      return unique(*std::get<F::Unique>(form.node).inner);
  }
  support::throw_internal_error("unknown stream form");
}

}  // namespace bq::values

namespace bq::values {

// For callers that want a stream in every case: a failure to build becomes a stream whose single
// item is the `Error`.
ValueStreamBox iterate_stream(const StreamForm& form) {
  EvalResult<ValueStreamBox> built = stream_iter(form);
  if (!built)
    return std::make_unique<containers::SingleStream<Value>>(error_value(std::move(built.error())));
  return std::move((*built));
}

}  // namespace bq::values
