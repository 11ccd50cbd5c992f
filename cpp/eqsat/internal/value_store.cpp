/*
 * Gives strings, floats, container element lists and custom payloads small integer handles, each
 * the position of the value in its vector. Every intern method first looks for an equal value and
 * returns its handle; on a miss it appends the value, indexes it under the handle and adds to
 * bytes_.
 */
#include "eqsat/internal/value_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace eqsat {
namespace {

// Approximate bytes of an interned value beyond its payload: the index entry and bookkeeping.
constexpr uint64_t kValueOverhead = 48;

}  // namespace

Val ValueStore::intern_string(std::string_view s) {
  const uint64_t hash = std::hash<std::string_view>{}(s);
  if (auto id = string_index_.find(hash, [&](uint32_t i) { return strings_[i] == s; })) return *id;
  const auto id = static_cast<uint32_t>(strings_.size());
  strings_.emplace_back(s);
  string_index_.insert(hash, id);
  bytes_ += s.size() + kValueOverhead;
  return id;
}

Val ValueStore::intern_float(double d) {
  // Adding 0.0 turns -0.0 into 0.0, and NaNs, whose bit patterns vary, are given one constant key.
  const uint64_t key = std::isnan(d) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(d + 0.0);
  auto it = float_ids_.find(key);
  if (it != float_ids_.end()) return it->second;
  const auto id = static_cast<uint32_t>(floats_.size());
  floats_.push_back(d);
  float_ids_.emplace(key, id);
  bytes_ += kValueOverhead;
  return id;
}

std::pair<Val, bool> ValueStore::intern_container(SortId sort, std::vector<Val> elements) {
  // Each sort has its own store, so equal lists in two sorts get separate handles, both counted
  // from 0.
  ContainerStore& store = containers_[sort];
  const uint64_t hash = hash_values(elements.data(), elements.size());
  if (auto id = store.index.find(hash, [&](uint32_t i) { return store.values[i] == elements; }))
    return {*id, false};
  const auto id = static_cast<uint32_t>(store.values.size());
  // The size is read before the move below, which would leave the list empty.
  bytes_ += elements.size() * sizeof(Val) + kValueOverhead;
  store.values.push_back(std::move(elements));
  store.index.insert(hash, id);
  return {id, true};
}

uint32_t ValueStore::add_custom(BaseSortSpec spec) {
  customs_.push_back(CustomStore{std::move(spec), {}, {}});
  return static_cast<uint32_t>(customs_.size() - 1);
}

Val ValueStore::intern_custom(uint32_t custom, uint64_t payload) {
  CustomStore& store = customs_[custom];
  // Without a key function the payload is its own key; with one, payloads of equal key share the
  // handle of the first.
  const uint64_t key = store.spec.key ? store.spec.key(payload) : payload;
  auto it = store.by_key.find(key);
  if (it != store.by_key.end()) return it->second;
  const auto id = static_cast<uint32_t>(store.payloads.size());
  store.payloads.push_back(payload);
  store.by_key.emplace(key, id);
  bytes_ += kValueOverhead;
  return id;
}

}  // namespace eqsat
