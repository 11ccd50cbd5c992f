// The structure side of delayed jagged arrays: index paths, what lies at a path, and the
// length producers that answer it. Length producers do not depend on the element type, so
// views, rows and shape queries are compiled once here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "containers/fn_producer.h"
#include "containers/small_vec.h"
#include "support/interrupt.h"

namespace bq::containers {

// A node of a jagged array by its indices, outermost first; the empty path is the root.
// Paths of up to four levels stay inline.
using IndexPath = SmallVec<std::uint64_t, 4>;
using PathView = std::span<const std::uint64_t>;
// Scratch paths built by views and rows.
using PathBuffer = SmallVec<std::uint64_t, 8>;

struct LengthAnswer {
  enum class Kind : std::uint8_t { Leaf, List, Absent };
  Kind kind = Kind::Absent;
  std::uint64_t len = 0;  // children of a List

  static LengthAnswer leaf() { return {Kind::Leaf, 0}; }
  static LengthAnswer list(std::uint64_t n) { return {Kind::List, n}; }
  static LengthAnswer absent() { return {Kind::Absent, 0}; }
  bool is_leaf() const { return kind == Kind::Leaf; }
  bool is_list() const { return kind == Kind::List; }
  bool is_absent() const { return kind == Kind::Absent; }
  friend bool operator==(const LengthAnswer&, const LengthAnswer&) = default;
};

class LengthProducer;
using LengthRef = std::shared_ptr<const LengthProducer>;

// A producer that reads another one below a fixed path prefix (a row view): rows of rows
// compose into one prefix over the same root producer.
struct PathPrefix {
  std::shared_ptr<const void> root;  // the root producer, of the caller's kind
  PathBuffer prefix;
};

class ViewPlan;
// A producer that reads a root producer through a subscript view plan: views of views compose
// into one plan over the same root.
struct PlanView {
  std::shared_ptr<const ViewPlan> plan;
  std::shared_ptr<const void> root;  // the root producer, of the caller's kind
};

// The root path of a view path when it reaches a leaf of the root; false otherwise.
bool map_to_leaf(const PlanView& view, PathView path, PathBuffer& out);
// The same through the stored nodes of a root that has them (see stored_nodes below): the
// handle of the leaf's node, null when the path reaches no leaf.
const void* leaf_node(const ViewPlan& plan, PathView path, const LengthProducer& root);

class LengthProducer {
 public:
  virtual ~LengthProducer() = default;
  virtual LengthAnswer call(PathView path) const = 0;
  // The root and prefix when this producer is a row view.
  virtual const PathPrefix* prefix() const { return nullptr; }
  // The plan and root when this producer is a subscript view.
  virtual const PlanView* view() const { return nullptr; }

  // Producers over stored nodes let a walk go down one level at a time instead of answering
  // every prefix of a path from the root: the identity of the stored nodes (null: no such
  // walk), an opaque handle of the root node, and the handle of child i of a node (null when
  // there is none) with, in `answer`, what `call` answers for the child's path (`depth` long).
  virtual const void* stored_nodes() const { return nullptr; }
  virtual const void* root_node() const { return nullptr; }
  virtual const void* child_node(const void* node, std::uint64_t i, std::size_t depth,
                                 LengthAnswer& answer) const;
};

// A length producer from a callable `LengthAnswer(PathView)`.
template <class F>
LengthRef length_producer(F f) {
  return std::make_shared<const FnProducer<LengthProducer, LengthAnswer, PathView, F>>(
      std::move(f));
}

// The root and prefix a row view at `i` of a producer reads through: the producer itself
// with [i], or, for a row view, its own root with its prefix extended by i.
PathPrefix row_prefix(std::shared_ptr<const void> producer, const PathPrefix* own, std::uint64_t i);
// prefix + path, in a scratch buffer.
inline PathBuffer prefixed_path(const PathBuffer& prefix, PathView path) {
  PathBuffer full;
  full.reserve(prefix.size() + path.size());
  full.append(prefix);
  full.append(path);
  return full;
}

// The lengths producer of row i.
LengthRef length_row_view(const LengthRef& parent, std::uint64_t i);

// No rows: the root is an empty list, every other path is absent.
LengthRef empty_length_producer();
// One level of n leaves.
LengthRef vector_length_producer(std::uint64_t n);
// The rows' producers under a root of their count.
LengthRef rows_length_producer(std::vector<LengthRef> rows);

// The paths of the leaves below a length producer one at a time, depth-first, smaller
// positions first (row-major over the ragged structure, as `indices` lists them): a leaf root
// gives the one empty path, a root that is neither list nor leaf gives none. Answers Ctrl-C
// while it walks (rows without leaves can be many).
class LeafPaths {
 public:
  explicit LeafPaths(LengthRef length);
  // The next leaf's path, valid until the next call; none once every leaf was given.
  std::optional<PathView> next();

 private:
  LengthRef length_;
  PathBuffer path_;                     // the next node to look at, below the lists walked
  std::vector<std::uint64_t> lengths_;  // the lengths of the lists on the way, one per level
  bool started_ = false;
  support::InterruptCountdown countdown_;
};

// One entry per level from the root down; nothing where the lists of a level differ.
using LevelLengths = std::vector<std::optional<std::uint64_t>>;
// The common lengths by level: 1 + the levels reached through the first row of each level;
// the lists of later rows clear the entries where they differ.
LevelLengths jagged_shape(const LengthProducer& length);

}  // namespace bq::containers
