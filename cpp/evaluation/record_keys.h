// The entry of a term map a record adds to (the constant, a variable, a pair of variables), the
// coefficient it adds, and an index from entries to places: what the maps made from records at
// once (scaled_record_sum.h, scaled_tree.h) keep per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "values/function_repr.h"

namespace bq::evaluation::detail {

struct TermMapKey {
  std::uint8_t kind;  // 0 the constant, 1 a variable, 2 a pair of variables
  std::uint64_t first;
  std::uint64_t second;
  friend bool operator==(const TermMapKey&, const TermMapKey&) = default;
};

// What a record adds to its term map: its key and coefficient (Kept), nothing (a coefficient
// that converts to 0 makes the zero function), or what the map cannot follow as plain
// arithmetic (Failed: a term of another shape, a pair no record holds, a coefficient that is not
// finite).
enum class RecordAdds : std::uint8_t { Kept, Nothing, Failed };
RecordAdds record_key_of(const values::FunctionRepr::SumTerm& term, TermMapKey& key, double& c);
// The record that adds `c` to `key`'s entry, its conversion that entry; false when the map keeps
// a coefficient that the record's conversion would not (0, not finite, or one converting to 0).
bool record_of_key(const TermMapKey& key, double c, values::FunctionRepr::SumTerm& out);

// Places (indices the caller chooses) by key: variables by id when their ids are few, the other
// keys by hash.
class TermMapKeyPlaces {
 public:
  static constexpr std::uint32_t kNowhere = UINT32_MAX;
  // Room by id for about `keys` variables.
  void reserve(std::size_t keys);
  // The place kept for `key`, kNowhere when it has none yet (the caller then writes one there).
  // `placed` is how many keys have places so far: ids within a few times that go by id.
  std::uint32_t& place(const TermMapKey& key, std::size_t placed);
  void clear();

 private:
  struct Hash {
    std::size_t operator()(const TermMapKey& k) const;
  };
  // Variables from the first one placed by id, `variable_place_[id - first_id_]`: a tree's or
  // chain's ids start where the variables of other sums end.
  std::vector<std::uint32_t> variable_place_;
  std::uint64_t first_id_ = 0;
  bool variables_hashed_ = false;  // whether `index_` holds a variable
  std::unordered_map<TermMapKey, std::uint32_t, Hash> index_;
};

}  // namespace bq::evaluation::detail
