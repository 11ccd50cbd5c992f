// The array specifications that evidence records keep: the tensor-or-jagged spec of the tree
// layer, and the tensor-only form used where a jagged array cannot occur.
#pragma once

#include <cstddef>
#include <tuple>

#include "ast/stream_dict.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::typing {

using ast::TensorLikeSpec;
// How a value is iterated as a set (the record ToStream and GenDict nodes hold directly).
using SetDict = ast::ToStreamDict;

// A tensor spec printed as the one-variant record `Tensor(TensorSpec { .. })`.
struct TensorOnlySpec {
  ast::TensorSpec<ast::TypedPhase> spec;

  bool operator==(const TensorOnlySpec&) const = default;
  auto fields() const { return std::tie(spec); }
};

std::size_t hash_value(const TensorOnlySpec& spec);
void debug_fmt(support::DebugWriter& w, const TensorOnlySpec& spec);

}  // namespace bq::typing
