// The lazily computed dictionary: its keys in insertion order (a one-axis delayed array),
// a membership test and the value at a present key. Nothing is stored but the captured data
// (a shared map or key set), which copies share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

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
  // Defined for the keys of `keys`.
  std::function<V(const Subscript&)> get;
  // How many dictionaries a read passes through below this one (0: it reads none). A
  // dictionary derived from another reads it, so chains are bounded as producer chains are
  // (kMaxProducerChain; see derived_dict).
  std::uint32_t chain_depth = 0;
  // Whether `contains` and `get` may be called from several threads at once: they read data
  // that no call changes (a placeholder's converted entries, a keyed variable's keys).
  bool reads_at_once = false;
  // When given, `get` of a contained key and nothing for any other, in one lookup (a sum or a
  // family reading many entries asks `contains` and then `get` of each otherwise).
  std::function<std::optional<V>(const Subscript&)> find = nullptr;
  // When given, the dictionary's keys are the labels of one label set in their order, the set
  // named by `label_order` (only compared, never read): `at_label(n)` is the value at the n-th
  // label, or nothing where there is none, found by its position without a key made or looked
  // up (a family over the set's labels reads an entry per label).
  const void* label_order = nullptr;
  std::function<std::optional<V>(std::size_t)> at_label = nullptr;
  // When given, the dictionary's keys are the tuples of a product of label sets in order, the
  // set of each key position named by `position_orders` (null for a position of other keys):
  // `at_positions(p)` is the value at the tuple of the labels at positions p of those sets, or
  // nothing where there is none (a family over the product reads an entry per tuple).
  std::vector<const void*> position_orders = {};
  std::function<std::optional<V>(std::span<const std::size_t>)> at_positions = nullptr;
  // When given, the values at_label and at_positions give are each a decision variable
  // alone: these give its id (nothing where those give nothing), with no value made.
  std::function<std::optional<std::uint64_t>(std::size_t)> variable_at_label = nullptr;
  std::function<std::optional<std::uint64_t>(std::span<const std::size_t>)> variable_at_positions =
      nullptr;
};

// The chain depth of a dictionary that reads the given ones: one more than the deepest.
template <class... Dicts>
std::uint32_t dict_depth_over(const Dicts&... sources) {
  return 1 + std::max({std::uint32_t{0}, sources.chain_depth...});
}

// The same entries, computed now and kept: each key of `keys` with its value and whether it
// is contained (a value that reports a failure is kept as it is).
template <class V>
DelayedDict<V> stored_dict(const DelayedDict<V>& dict) {
  struct Entry {
    V value;
    bool contained;
  };
  auto entries = std::make_shared<KeyMap<Subscript, Entry>>();
  entries->reserve(dict.keys.len());
  dict.keys.for_each_indexed([&](Index, Subscript key) {
    const bool contained = dict.contains(key);
    V value = dict.get(key);
    entries->insert(std::move(key), Entry{std::move(value), contained});
    return true;
  });
  std::shared_ptr<const KeyMap<Subscript, Entry>> shared = std::move(entries);
  return DelayedDict<V>{dict.keys,
                        [shared](const Subscript& key) {
                          const Entry* found = shared->find(key);
                          return found != nullptr && found->contained;
                        },
                        [shared](const Subscript& key) -> V {
                          const Entry* found = shared->find(key);
                          support::check_invariant(found != nullptr,
                                                   "dictionary key is not present");
                          return found->value;
                        },
                        0};
}

// A dictionary derived from others, whose `contains` and `get` read theirs; `chain_depth` is
// dict_depth_over them. A Python loop such as `d = d + 1` derives thousands of times, and
// every read and the final drop would go through every link: at kMaxProducerChain links the
// entries are computed once and kept instead (the cost of reading the chain once).
template <class V>
DelayedDict<V> derived_dict(DelayedArray<Subscript> keys,
                            std::function<bool(const Subscript&)> contains,
                            std::function<V(const Subscript&)> get, std::uint32_t chain_depth) {
  DelayedDict<V> dict{std::move(keys), std::move(contains), std::move(get), chain_depth};
  if constexpr (std::is_copy_constructible_v<V>) {
    if (chain_depth >= kMaxProducerChain) [[unlikely]]
      return stored_dict(dict);
  }
  return dict;
}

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
