// The structural hash of evaluated values, agreeing with values_equal: numbers by their float
// value (+0.0 added, so 3 and 3.0, -0.0 and 0.0 meet), lambdas through their result on the
// neutral probe of the level, containers by every element, errors by their kind alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/byte_hasher.h"
#include "values/value.h"

namespace bq::values {

void hash_value_tree(const Value& v, containers::ByteHasher& hasher, std::uint64_t level = 0);
void hash_stream_form(const StreamForm& form, containers::ByteHasher& hasher,
                      std::uint64_t level = 0);
void hash_neutral_term(const NeutralTerm& term, containers::ByteHasher& hasher,
                       std::uint64_t level = 0);

// A keyed whole-value hash, for hash sets of values (one key per set).
std::uint64_t hash_value(const Value& v, std::uint64_t key = 0x243F6A8885A308D3u);

struct ValueHash {
  std::uint64_t key = 0x243F6A8885A308D3u;
  std::size_t operator()(const Value& v) const { return hash_value(v, key); }
};

}  // namespace bq::values
