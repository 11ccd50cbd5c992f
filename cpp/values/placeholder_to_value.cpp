/*
 * Wraps a placeholder's data as a value, with one visit choosing the conversion for its kind.
 * Scalars are converted at once; arrays and dictionaries get producers or closures that hold the
 * data and convert an element when asked for it. The lookup closures of a dictionary share one
 * hint, which each successful lookup moves. compact_numbers goes the other way: it recognises a
 * tensor by the producer class made here and gives back its numbers.
 */
#include "values/placeholder_to_value.h"

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "values/jagged_value_transforms.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_binary.h"
#include "support/internal_error.h"
#include "support/lookup_hint.h"

namespace bq::values {
namespace {

using model::DictKey;
using model::DictValueMap;
using model::ElementValue;

Value array_to_value(const model::ElementArray& array, containers::OpenAxes open) {
  // The lambda captures `array` by value because the producer can outlive the reference passed in.
  containers::DelayedArray<Value> delayed(
      array.shape(), containers::array_producer<Value>([array](containers::Index index) {
        return instance_scalar_to_value(array.at(index));
      }),
      open);
  return Tensor{std::move(delayed)};
}

// Reads a compact array's element as the number value it stands for.
class CompactNumbersProducer final : public containers::ArrayProducer<Value>,
                                     public SimpleTermSource {
 public:
  explicit CompactNumbersProducer(model::NumberArray numbers) : numbers_(std::move(numbers)) {}
  Value call(containers::Index index) const override { return number_value(numbers_.at(index)); }
  // Each element is a plain number, so a constant term can be written for any index and the answer
  // is true.
  bool simple_term_at(containers::Index index, FunctionRepr::SumTerm& out) const override {
    set_constant_sum_term(out, numbers_.at(index));
    return true;
  }
  // Works on flat offsets instead of indices: first 2, stride 3 and count 3 read the offsets 2, 5
  // and 8. The caller must keep these offsets within the array and provide `count` places in
  // `out`.
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       FunctionRepr::SumTerm* out) const override {
    for (std::size_t k = 0; k < count; ++k, first += stride)
      set_constant_sum_term(out[k], numbers_.at_offset(first));
    return true;
  }
  bool reads_at_once() const override { return true; }
  // The reference is to the producer's own member, so it is valid only while the producer lives.
  const model::NumberArray& numbers() const { return numbers_; }

 private:
  model::NumberArray numbers_;
};

// The producer must be of exactly this class for compact_numbers to recognise the tensor; wrapping
// it in another producer would hide the numbers.
Value numbers_to_value(const model::NumberArray& numbers) {
  return Tensor{containers::DelayedArray<Value>(
      numbers.shape(), std::make_shared<const CompactNumbersProducer>(numbers))};
}

Value jagged_to_value(const std::shared_ptr<model::JaggedValue>& record) {
  auto elements =
      containers::jagged_from_nested_vec(std::shared_ptr<const model::JaggedValue>(record));
  return JaggedArray{raw_to_values(std::move(elements))};
}

// Dictionaries index by the flat subscript; a one-item subscript names the plain key first and
// the one-element tuple key only when no plain key exists.
// The entry at the key; the hint makes lookups in the entries' order cheap (a family over the
// labels the dictionary is keyed by, whose entries come in the labels' order).
const ElementValue* find_entry(const DictValueMap& map, const containers::Subscript& key,
                               support::LookupHint& hint) {
  std::size_t i = support::HashIndex::npos;
  if (key.items.size() == 1) i = map.index_near(model::DictKeyRef{true, key.items}, hint.near());
  if (i == support::HashIndex::npos)
    i = map.index_near(model::DictKeyRef{false, key.items}, hint.near());
  if (i == support::HashIndex::npos) return nullptr;
  // Only a hit moves the hint; a miss leaves it at the last entry found.
  hint.found(i);
  // Points into the map, so the closures that call this hold the map by shared pointer.
  return &map.value_at(i);
}

Value dict_to_value(std::shared_ptr<const DictValueMap> map) {
  const std::size_t n = map->size();
  containers::DelayedArray<containers::Subscript> keys(
      containers::Dims{n},
      containers::array_producer<containers::Subscript>([map](containers::Index index) {
        support::check_invariant(!index.empty() && index[0] < map->size(),
                                 "key position out of range");
        return model::dict_key_subscript(map->key_at(index[0]));
      }));
  // One hint for all three closures: a `get` right after a `contains` of the same key starts its
  // search near the entry just found.
  auto hint = std::make_shared<support::LookupHint>();
  auto contains = [map, hint](const containers::Subscript& key) {
    return find_entry(*map, key, *hint) != nullptr;
  };
  // For keys known to be present: an absent one breaks an invariant here, while `find` below
  // answers with nothing.
  auto get = [map, hint](const containers::Subscript& key) {
    const ElementValue* found = find_entry(*map, key, *hint);
    support::check_invariant(found != nullptr, "dictionary key is not present");
    return instance_scalar_to_value(*found);
  };
  // Answers presence and value with a single lookup, where `contains` followed by `get` would take
  // two.
  auto find = [map, hint](const containers::Subscript& key) -> std::optional<Value> {
    const ElementValue* found = find_entry(*map, key, *hint);
    if (found == nullptr) return std::nullopt;
    return instance_scalar_to_value(*found);
  };
  return Dict{containers::DelayedDict<Value>{std::move(keys), std::move(contains), std::move(get),
                                             0, /*reads_at_once=*/true, std::move(find)}};
}

// Numbers keyed by a category label's values: a key is found in the label set (a plain key
// hashes and compares as its label), and its number is the one at the label's position.
Value label_numbers_to_value(const model::PlaceholderValue::LabelNumbers& dict) {
  // Shared pointers are copied out of `dict`, so the closures keep the labels and numbers alive
  // after `dict` itself is gone.
  std::shared_ptr<const model::CategoryLabelValues> labels = dict.labels;
  std::shared_ptr<const std::vector<numbers::Number>> numbers = dict.numbers;
  containers::DelayedArray<containers::Subscript> keys(
      containers::Dims{labels->size()},
      containers::array_producer<containers::Subscript>([labels](containers::Index index) {
        support::check_invariant(!index.empty() && index[0] < labels->size(),
                                 "key position out of range");
        // Each key is a subscript of one item, the form that `position` below accepts.
        return containers::Subscript{{(*labels)[index[0]]}};
      }));
  auto hint = std::make_shared<support::LookupHint>();
  // Only a one-item subscript can name a plain key; no key of such a dict is a tuple.
  auto position = [labels, hint](const containers::Subscript& key) {
    if (key.items.size() != 1) return support::HashIndex::npos;
    // The position in the label set is also the position in `numbers`: a key found as label 2
    // reads (*numbers)[2]. The two must therefore keep the same order and length.
    const std::size_t i = labels->index_near(key.items[0], hint->near());
    if (i != support::HashIndex::npos) hint->found(i);
    return i;
  };
  auto contains = [position](const containers::Subscript& key) {
    return position(key) != support::HashIndex::npos;
  };
  auto get = [position, numbers](const containers::Subscript& key) {
    const std::size_t i = position(key);
    // Must precede the read below, since npos is no valid position in `numbers`.
    support::check_invariant(i != support::HashIndex::npos, "dictionary key is not present");
    return number_value((*numbers)[i]);
  };
  auto find = [position, numbers](const containers::Subscript& key) -> std::optional<Value> {
    const std::size_t i = position(key);
    if (i == support::HashIndex::npos) return std::nullopt;
    return number_value((*numbers)[i]);
  };
  // Takes a label's position instead of a key, so no lookup is made. With three numbers, positions
  // 0 to 2 give a value and 3 gives nothing.
  auto at_label = [numbers](std::size_t n) -> std::optional<Value> {
    if (n >= numbers->size()) return std::nullopt;
    return number_value((*numbers)[n]);
  };
  // The address serves as an identity: dictionaries built over the same label set object carry the
  // same one. `position` holds the set, so the address stays valid as long as the closures do.
  const void* order = labels.get();
  return Dict{containers::DelayedDict<Value>{std::move(keys), std::move(contains), std::move(get),
                                             0, /*reads_at_once=*/true, std::move(find), order,
                                             std::move(at_label)}};
}

}  // namespace

Value instance_scalar_to_value(const ElementValue& scalar) {
  struct Visit {
    Value operator()(const numbers::Number& n) const { return number_value(n); }
    // The label is wrapped as a one-item subscript to go through the same conversion as dictionary
    // keys.
    Value operator()(const containers::SubscriptItem& label) const {
      return key_to_value(containers::Subscript{{label}});
    }
    Value operator()(const ElementValue::Tuple& tuple) const {
      std::vector<Value> items;
      items.reserve(tuple.items.size());
      // Recurses, so nested tuples are converted in full at once; a tuple without items becomes an
      // empty tuple value.
      for (const ElementValue& item : tuple.items) items.push_back(instance_scalar_to_value(item));
      return tuple_value(std::move(items));
    }
  };
  return std::visit(Visit{}, scalar.node);
}

Value placeholder_value_to_value(const model::PlaceholderValue& value) {
  // There is no catch-all overload, so a kind of placeholder added to the variant without one here
  // fails to compile.
  struct Visit {
    Value operator()(const model::PlaceholderValue::Scalar& s) const {
      return instance_scalar_to_value(s.element);
    }
    Value operator()(const model::PlaceholderValue::Array& a) const {
      return array_to_value(a.array, a.open_axes);
    }
    Value operator()(const model::PlaceholderValue::JaggedArray& j) const {
      return jagged_to_value(j.jagged);
    }
    Value operator()(const model::PlaceholderValue::Dict& d) const {
      return dict_to_value(d.entries);
    }
    // Of the array kinds, this is the one whose tensor compact_numbers can read back; the element
    // arrays above get a different producer.
    Value operator()(const model::PlaceholderValue::Numbers& n) const {
      return numbers_to_value(n.array);
    }
    Value operator()(const model::PlaceholderValue::LabelNumbers& d) const {
      return label_numbers_to_value(d);
    }
  };
  return std::visit(Visit{}, value.node);
}

const model::NumberArray* compact_numbers(const containers::DelayedArray<Value>& array) {
  const containers::ArrayProducer<Value>& producer = *array.producer();
  // The producer class is final: comparing the exact type is enough, and cheaper than a cast.
  if (typeid(producer) != typeid(CompactNumbersProducer)) return nullptr;
  // The type check above makes this cast valid. The result points into the producer, so the caller
  // must keep the array, or its producer, alive while using it.
  return &static_cast<const CompactNumbersProducer&>(producer).numbers();
}

}  // namespace bq::values
