/*
 * Answers what lies at an index path of a jagged array, and walks those answers to find its shape
 * or its leaves. Each producer works out its answer from the path on every call, and row views and
 * stacked rows pass a lengthened or shortened path on to another producer. The shape and leaf
 * walks use nothing but call, so they work over any producer. Of these types, LeafPaths alone
 * changes between calls.
 */
#include "containers/jagged_structure.h"

#include <utility>

#include "support/internal_error.h"

namespace bq::containers {

PathPrefix row_prefix(std::shared_ptr<const void> producer, const PathPrefix* own,
                      std::uint64_t i) {
  // A row of a row extends the existing prefix: row 5 of a view with prefix [2] reads the same
  // root at [2, 5], so nested rows add no calls to a read.
  if (own) {
    PathPrefix out{own->root, own->prefix};
    out.prefix.push_back(i);
    return out;
  }
  PathPrefix out{std::move(producer), {}};
  out.prefix.push_back(i);
  return out;
}

const void* LengthProducer::child_node(const void*, std::uint64_t, std::size_t,
                                       LengthAnswer&) const {
  support::throw_internal_error("node walk over a length producer without stored nodes");
}

namespace {

class PrefixedLength final : public LengthProducer {
 public:
  explicit PrefixedLength(PathPrefix prefix) : prefix_(std::move(prefix)) {}
  LengthAnswer call(PathView path) const override {
    const PathBuffer full = prefixed_path(prefix_.prefix, path);
    // The cast is valid because length_row_view stores the root from a LengthRef, so the void
    // pointer is a LengthProducer address.
    return static_cast<const LengthProducer*>(prefix_.root.get())->call(full.span());
  }
  const PathPrefix* prefix() const override { return &prefix_; }

 private:
  PathPrefix prefix_;
};

class EmptyLength final : public LengthProducer {
 public:
  LengthAnswer call(PathView path) const override {
    return path.empty() ? LengthAnswer::list(0) : LengthAnswer::absent();
  }
};

class VectorLength final : public LengthProducer {
 public:
  explicit VectorLength(std::uint64_t n) : n_(n) {}
  LengthAnswer call(PathView path) const override {
    if (path.empty()) return LengthAnswer::list(n_);
    if (path.size() == 1 && path[0] < n_) return LengthAnswer::leaf();
    return LengthAnswer::absent();
  }

 private:
  std::uint64_t n_;
};

class RowsLength final : public LengthProducer {
 public:
  explicit RowsLength(std::vector<LengthRef> rows) : rows_(std::move(rows)) {}
  LengthAnswer call(PathView path) const override {
    if (path.empty()) return LengthAnswer::list(rows_.size());
    if (path[0] >= rows_.size()) return LengthAnswer::absent();
    return rows_[path[0]]->call(path.subspan(1));
  }

 private:
  std::vector<LengthRef> rows_;
};

LevelLengths shape_at(const LengthProducer& length, PathBuffer& path) {
  const LengthAnswer root = length.call(path.span());
  if (!root.is_list()) return {};
  LevelLengths out{root.len};
  if (root.len == 0) return out;
  path.push_back(0);
  const LevelLengths first = shape_at(length, path);
  out.insert(out.end(), first.begin(), first.end());
  for (std::uint64_t r = 1; r < root.len; ++r) {
    path.back() = r;
    const LevelLengths row = shape_at(length, path);
    // An entry survives only while every row that has this level agrees, and a cleared entry stays
    // cleared. Rows of lengths 2 and 3 turn {2, 2} into {2, nothing}. Levels the first row lacks
    // are not added, and a shorter row leaves the deeper entries alone.
    for (std::size_t j = 0; j + 1 < out.size() && j < row.size(); ++j)
      if (out[j + 1] && out[j + 1] != row[j]) out[j + 1].reset();
  }
  path.pop_back();
  return out;
}

}  // namespace

LengthRef length_row_view(const LengthRef& parent, std::uint64_t i) {
  return std::make_shared<const PrefixedLength>(row_prefix(parent, parent->prefix(), i));
}

LengthRef empty_length_producer() { return std::make_shared<const EmptyLength>(); }
LengthRef vector_length_producer(std::uint64_t n) {
  return std::make_shared<const VectorLength>(n);
}
LengthRef rows_length_producer(std::vector<LengthRef> rows) {
  return std::make_shared<const RowsLength>(std::move(rows));
}

LeafPaths::LeafPaths(LengthRef length) : length_(std::move(length)) {}

std::optional<PathView> LeafPaths::next() {
  if (!started_) {
    started_ = true;
    const LengthAnswer root = length_->call({});
    if (root.is_leaf()) return path_.span();
    if (!root.is_list()) return std::nullopt;
    lengths_.push_back(root.len);
    // From here path_ and lengths_ grow and shrink together. A leaf root leaves both empty, so the
    // second call ends at once.
    path_.push_back(0);
  } else if (!path_.empty()) {
    ++path_.back();  // past the leaf given last
  }
  while (!path_.empty()) {
    countdown_.tick();
    if (path_.back() >= lengths_.back()) {
      path_.pop_back();
      lengths_.pop_back();
      // The finished list is passed by stepping its parent's index: an empty row 0 goes from [0,
      // 0] back to [0], then to [1].
      if (!path_.empty()) ++path_.back();
      continue;
    }
    const LengthAnswer here = length_->call(path_.span());
    if (here.is_leaf()) return path_.span();
    if (here.is_list()) {
      lengths_.push_back(here.len);
      path_.push_back(0);
    } else {
      ++path_.back();
    }
  }
  return std::nullopt;
}

LevelLengths jagged_shape(const LengthProducer& length) {
  PathBuffer path;
  return shape_at(length, path);
}

}  // namespace bq::containers
