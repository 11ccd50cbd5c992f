// The lazily computed dictionary: its keys in insertion order (a one-axis delayed array),
// a membership test and the value at a present key. Nothing is stored but the captured data
// (a shared map or key set), which copies share.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "containers/delayed_array.h"
#include "containers/subscript.h"
#include "support/internal_error.h"
#include "support/ordered_map.h"
#include "support/ordered_set.h"

namespace bq::containers {

template <class K, class V>
using KeyMap = support::OrderedMap<K, V, SubscriptHash>;
using KeySet = support::OrderedSet<Subscript, SubscriptHash>;

template <class V>
struct DelayedDict {
  DelayedArray<Subscript> keys;
  std::function<bool(const Subscript&)> contains;
  // Defined for present keys only.
  std::function<V(const Subscript&)> get;
};

// A dictionary over a shared map whose stored values become the dictionary's values through
// `convert` when they are read.
template <class V, class S, class Convert>
DelayedDict<V> delayed_dict_from_map(std::shared_ptr<const KeyMap<Subscript, S>> map,
                                     Convert convert) {
  auto contains = [map](const Subscript& key) { return map->contains(key); };
  auto get = [map, convert = std::move(convert)](const Subscript& key) -> V {
    const S* found = map->find(key);
    support::check_invariant(found != nullptr, "dictionary key is not present");
    return convert(*found);
  };
  return DelayedDict<V>{ordered_keys_array(map), std::move(contains), std::move(get)};
}

// A dictionary over a shared key set whose value at a key is `value_of(key)`.
template <class V, class F>
DelayedDict<V> delayed_dict_from_keys(std::shared_ptr<const KeySet> keys, F value_of) {
  const std::size_t n = keys->size();
  DelayedArray<Subscript> key_array(Dims{n}, array_producer<Subscript>([keys](Index index) {
                                      support::check_invariant(
                                          !index.empty() && index[0] < keys->size(),
                                          "key position out of range");
                                      return (*keys)[index[0]];
                                    }));
  return DelayedDict<V>{std::move(key_array),
                        [keys](const Subscript& key) { return keys->contains(key); },
                        std::move(value_of)};
}

// The entries in key order: each key with the value `get` gives; a repeated key keeps its
// first position and takes the later value.
template <class V>
KeyMap<Subscript, V> materialize_delayed_dict(const DelayedDict<V>& dict) {
  KeyMap<Subscript, V> out;
  out.reserve(dict.keys.len());
  dict.keys.for_each_indexed([&](Index, Subscript key) {
    V value = dict.get(key);
    out.insert(std::move(key), std::move(value));
    return true;
  });
  return out;
}

}  // namespace bq::containers
