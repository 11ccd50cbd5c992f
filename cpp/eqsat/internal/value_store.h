#pragma once
// Interned base and container values: equal values share one handle. Strings, floats,
// container element lists and the payloads of registered base sorts live here, and every new
// value is charged to a byte count that the memory limit watches.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "eqsat/hash_index.h"

#include "eqsat/extension.h"
#include "eqsat/internal/values.h"

namespace eqsat {

class ValueStore {
 public:
  ValueStore() = default;
  ValueStore(const ValueStore&) = default;
  ValueStore(ValueStore&&) = default;
  ValueStore& operator=(const ValueStore&) = delete;
  ValueStore& operator=(ValueStore&&) = default;

  Val intern_string(std::string_view s);
  const std::string& string(Val v) const { return strings_[v]; }
  bool has_string(Val v) const { return v < strings_.size(); }

  // Equal floats share one handle: -0.0 joins 0.0 and every NaN joins one NaN; the first
  // stored representative is the one read back.
  Val intern_float(double d);
  double float_of(Val v) const { return floats_[v]; }
  bool has_float(Val v) const { return v < floats_.size(); }

  // A container value of a sort from its (already normalised) elements; `second` tells
  // whether the value is new.
  std::pair<Val, bool> intern_container(SortId sort, std::vector<Val> elements);
  const std::vector<Val>& container(SortId sort, Val v) const {
    return containers_.at(sort).values[v];
  }

  // Registered base sorts: a store per sort, its payloads interned by the sort's key.
  uint32_t add_custom(BaseSortSpec spec);
  const BaseSortSpec& custom_spec(uint32_t custom) const { return customs_[custom].spec; }
  Val intern_custom(uint32_t custom, uint64_t payload);
  uint64_t payload(uint32_t custom, Val v) const { return customs_[custom].payloads.at(v); }

  uint64_t bytes() const { return bytes_; }

 private:
  struct ContainerStore {
    std::vector<std::vector<Val>> values;
    HashIndex index;
  };
  struct CustomStore {
    BaseSortSpec spec;
    std::vector<uint64_t> payloads;
    std::unordered_map<uint64_t, uint32_t> by_key;
  };
  std::deque<std::string> strings_;
  HashIndex string_index_;
  std::vector<double> floats_;
  std::unordered_map<uint64_t, uint32_t> float_ids_;
  std::unordered_map<SortId, ContainerStore> containers_;
  std::vector<CustomStore> customs_;
  uint64_t bytes_ = 0;
};

}  // namespace eqsat
