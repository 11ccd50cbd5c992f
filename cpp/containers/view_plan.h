// How a subscript view of a jagged array reads its root array. Subscript k applies to every
// list at level k: a single index picks that child and drops the level, a slice is resolved
// against each list's own length, an element along a stream keeps the level with that child
// alone, a whole level is kept. A view of a view appends its subscripts to the levels of the
// same root, so each root level holds a chain of selections; resolved against a list's length
// a chain is an affine map (count, first, step) of positions. A view path maps to a root path
// level by level, inserting the positions of dropped levels (also past the end of the view
// path); a level with selections costs one length query of the root. No tables are built.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "containers/jagged_structure.h"
#include "containers/subscripts.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/held_record.h"

namespace bq::containers {

// Why a view cannot be made: more subscripts than levels, or a fixed position outside a list
// it applies to (both reported as an out-of-bounds subscript), or a zero slice step.
enum class JaggedViewError : std::uint8_t { TooManySubscripts, PositionOutOfRange, ZeroStep };

// The compiler error for a refused view, given the subscripts as the error holds them.
diagnostics::CompilerErrorMessage jagged_view_error(JaggedViewError error,
                                                    std::vector<diagnostics::HeldRef> subscripts);
// The compiler error for a slice step of zero (ZeroSliceStep).
diagnostics::CompilerErrorMessage zero_slice_step_error();

// One selection of a root level's chain.
struct LevelSelection {
  enum class Kind : std::uint8_t { Slice, Along, Pick };
  Kind kind = Kind::Slice;
  JaggedSubscript::TakeImage slice;
  std::uint64_t index = 0;  // Along and Pick
};

// A chain resolved against one list: positions first + j * step for j < count; invalid when a
// single index or stream element lies outside what the selections before it leave.
struct ResolvedLevel {
  std::uint64_t count = 0;
  std::uint64_t first = 0;
  std::uint64_t step = 1;
  bool valid = true;
  std::uint64_t position(std::uint64_t j) const { return first + j * step; }
};

// A selection as a walk reads it on every read through a view: plain numbers, no optionals.
// A fixed position has step 0 and its index as start; an open slice start or stop is kOpen.
struct SelectionStep {
  static constexpr std::uint64_t kOpen = ~std::uint64_t{0};
  std::int64_t step = 0;
  std::uint64_t start = 0;
  std::uint64_t stop = kOpen;
  bool open_stop = true;
};

class ViewPlan {
 public:
  // The plan of `subscripts` applied to the view `base` (none: to the root array itself) of a
  // root array of depth `root_depth`. Checks every single index and stream element against
  // each list it applies to.
  static std::expected<std::shared_ptr<const ViewPlan>, JaggedViewError> make(
      const ViewPlan* base, std::span<const JaggedSubscript> subscripts, std::uint64_t root_depth,
      const LengthProducer& root);

  std::uint64_t depth() const { return depth_; }
  std::uint64_t root_depth() const { return root_depth_; }

  // The root path of a view path into `out`; false when the path names no node of the view.
  bool map(PathView path, const LengthProducer& root, PathBuffer& out) const;
  LengthAnswer length(PathView path, const LengthProducer& root) const;
  // The root's stored node of the leaf a view path reaches, null when it reaches none: one
  // walk down the root that checks each position against the list it lies in (see
  // LengthProducer::stored_nodes).
  const void* leaf_node(PathView path, const LengthProducer& root) const;

 private:
  // Walks the root level by level with `cursor` (which goes down one position at a time and
  // answers what lies where it is); returns the root level the path stops above, or kNoNode.
  // (A plain number: this runs on every read through a view.)
  static constexpr std::size_t kNoNode = ~std::size_t{0};
  template <class Cursor>
  std::size_t walk(PathView path, Cursor& cursor) const;
  // Maps into `out`; as walk.
  std::size_t walk_path(PathView path, const LengthProducer& root, PathBuffer& out) const;
  // The selection at the cursor's root level r (the root level's is resolved once, when the
  // plan is made); nothing when the root has no list there.
  template <class Cursor>
  bool select(const Cursor& cursor, std::size_t r, ResolvedLevel& out) const;

  std::vector<std::vector<LevelSelection>> levels_;  // by root level, possibly fewer
  std::vector<std::vector<SelectionStep>> steps_;    // levels_ in the form walks read
  // Per root level of levels_: 0 no selection, 1 selected and kept, 2 dropped (a plain byte
  // table, read on every step of a walk).
  std::vector<std::uint8_t> level_kind_;
  std::uint64_t root_depth_ = 0;
  std::uint64_t depth_ = 0;
  LengthAnswer root_answer_;         // the root's own answer, read once when the plan is made
  const void* root_node_ = nullptr;  // and its stored node, when it has them
  ResolvedLevel root_level_;         // the root level's selection
};

// The length producer of a view over `root`.
LengthRef view_length_producer(LengthRef root, std::shared_ptr<const ViewPlan> plan);

}  // namespace bq::containers
