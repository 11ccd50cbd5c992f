// How a subscript view of a jagged array reads its parent. Subscript k applies to every list
// at level k of the parent: a single index picks that child and drops the level, a slice is
// resolved against each list's own length, an element along a stream keeps the level with
// that child alone, a whole level is kept. A view path maps to a parent path level by level,
// inserting each fixed index at its level (also past the end of the view path); a slice level
// costs one length query of the parent. No tables are built.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "containers/jagged_structure.h"
#include "containers/subscripts.h"

namespace bq::containers {

// Why a view cannot be made: more subscripts than levels, or a fixed position outside a list
// it applies to (both reported as an out-of-bounds subscript), or a zero slice step.
enum class JaggedViewError : std::uint8_t { TooManySubscripts, PositionOutOfRange, ZeroStep };

// The compiler error for a refused view, given the subscripts' texts.
diagnostics::CompilerErrorMessage jagged_view_error(JaggedViewError error,
                                                    std::vector<std::string> subscript_texts);

class ViewPlan {
 public:
  // Checks the subscripts against the parent (depth `depth`, structure `parent`): every
  // single index and stream element is compared with each list it applies to.
  static std::expected<std::shared_ptr<const ViewPlan>, JaggedViewError> make(
      std::vector<JaggedSubscript> subscripts, std::uint64_t depth, const LengthProducer& parent);

  std::uint64_t depth() const { return depth_; }

  // The parent path of a view path, and the parent level its next component would select
  // at; nothing when the path names no node of the view.
  struct Mapped {
    PathBuffer path;
    std::size_t level = 0;
  };
  std::optional<Mapped> map(PathView path, const LengthProducer& parent) const;
  LengthAnswer length(PathView path, const LengthProducer& parent) const;

 private:
  ViewPlan(std::vector<JaggedSubscript> subscripts, std::uint64_t depth)
      : subscripts_(std::move(subscripts)), depth_(depth) {}
  std::vector<JaggedSubscript> subscripts_;
  std::uint64_t depth_;
};

// The length producer of a view.
LengthRef view_length_producer(LengthRef parent, std::shared_ptr<const ViewPlan> plan);

}  // namespace bq::containers
