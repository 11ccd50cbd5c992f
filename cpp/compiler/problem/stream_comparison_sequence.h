// The instances of a comparison between a stream and a scalar, one per stream element, made
// lazily: the element's function on its side, a copy of the repeated scalar side on the other,
// and the element's position as the only subscript.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compiler/namespace/constraint/constraint_subscript.h"
#include "values/function_repr.h"

namespace bq::compiler {

struct ConstraintInstance {
  ConstraintSubscript subscript;
  values::FunctionRepr left;
  values::FunctionRepr right;
};

enum class StreamSide : std::uint8_t { Left, Right };

class StreamComparisonSequence {
 public:
  // `stream_side` says on which side of the comparison the elements stand.
  StreamComparisonSequence(StreamSide stream_side, values::FunctionRepr repeated,
                           std::vector<values::FunctionRepr> elements,
                           std::uint64_t first_position = 0)
      : stream_side_(stream_side),
        repeated_(std::move(repeated)),
        elements_(std::move(elements)),
        position_(first_position) {}

  std::optional<ConstraintInstance> next();
  // Exact: the number of elements left.
  std::size_t size_hint() const { return elements_.size() - taken_; }

 private:
  StreamSide stream_side_;
  values::FunctionRepr repeated_;
  std::vector<values::FunctionRepr> elements_;
  std::size_t taken_ = 0;
  std::uint64_t position_;
};

}  // namespace bq::compiler
