#include "containers/view_plan.h"

#include <algorithm>
#include <utility>

#include "diagnostics/records/compiler_error.h"

namespace bq::containers {

diagnostics::CompilerErrorMessage jagged_view_error(JaggedViewError error,
                                                    std::vector<diagnostics::HeldRef> subscripts) {
  using CE = diagnostics::CompilerErrorMessage;
  if (error == JaggedViewError::ZeroStep) return zero_slice_step_error();
  return CE{CE::JaggedSubscriptOutOfBound{std::move(subscripts)}};
}

diagnostics::CompilerErrorMessage zero_slice_step_error() {
  using CE = diagnostics::CompilerErrorMessage;
  return CE{CE::StepCannotBeZero{"slice"}};
}

namespace {

using S = JaggedSubscript;
using K = LevelSelection::Kind;

// The arithmetic wraps modulo 2^64: every position asked for lies in the list, so the wrapped
// result is the exact one.
using Resolved = ResolvedLevel;

SelectionStep compile_selection(const LevelSelection& s) {
  if (s.kind != K::Slice) return {0, s.index, SelectionStep::kOpen, true};
  const std::int64_t step = s.slice.step.value_or(1);
  // An open start is 0 going up and the last position going down; min() with the count
  // makes kOpen the latter, and an open stop going up the count.
  const std::uint64_t start = s.slice.start.value_or(step > 0 ? 0 : SelectionStep::kOpen);
  return {step, start, s.slice.stop.value_or(SelectionStep::kOpen), !s.slice.stop.has_value()};
}

// The chain resolved against a list of `len` positions, by the rule of resolve_list_slice for
// each slice.
inline Resolved resolve(std::span<const SelectionStep> chain, std::uint64_t len) {
  Resolved r{len, 0, 1, true};
  for (const SelectionStep& s : chain) {
    if (s.step == 0) {
      if (s.start >= r.count) r.valid = false;
      r.first += s.start * r.step;
      r.count = r.valid ? 1 : 0;
      continue;
    }
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (s.step > 0) {
      const auto by = static_cast<std::uint64_t>(s.step);
      first = std::min(s.start, r.count);
      const std::uint64_t stop = std::min(s.stop, r.count);
      if (first < stop) count = by == 1 ? stop - first : (stop - first - 1) / by + 1;
    } else if (r.count != 0) {
      const std::uint64_t by = 0 - static_cast<std::uint64_t>(s.step);
      first = std::min(s.start, r.count - 1);
      if (s.open_stop) {
        count = by == 1 ? first + 1 : first / by + 1;
      } else {
        const std::uint64_t stop = std::min(s.stop, r.count);
        if (first > stop) count = by == 1 ? first - stop : (first - stop - 1) / by + 1;
      }
    }
    r.first += first * r.step;
    r.step *= static_cast<std::uint64_t>(s.step);
    r.count = count;
  }
  return r;
}

bool drops(const std::vector<LevelSelection>& chain) {
  return !chain.empty() && chain.back().kind == K::Pick;
}

class ViewLength final : public LengthProducer {
 public:
  ViewLength(LengthRef root, std::shared_ptr<const ViewPlan> plan)
      : root_(std::move(root)), view_{std::move(plan), nullptr} {
    view_.root = root_;
  }
  LengthAnswer call(PathView path) const override { return view_.plan->length(path, *root_); }
  const PlanView* view() const override { return &view_; }

 private:
  LengthRef root_;
  PlanView view_;
};

}  // namespace

std::expected<std::shared_ptr<const ViewPlan>, JaggedViewError> ViewPlan::make(
    const ViewPlan* base, std::span<const JaggedSubscript> subscripts, std::uint64_t root_depth,
    const LengthProducer& root) {
  auto plan = std::shared_ptr<ViewPlan>(new ViewPlan());
  if (base) plan->levels_ = base->levels_;
  plan->root_depth_ = root_depth;
  // View level v is the v-th root level that is not dropped.
  std::size_t r = 0;
  std::size_t last_check = 0;
  bool check = false;
  for (const JaggedSubscript& s : subscripts) {
    while (r < plan->levels_.size() && drops(plan->levels_[r])) ++r;
    if (r >= root_depth) return std::unexpected(JaggedViewError::TooManySubscripts);
    if (r >= plan->levels_.size()) plan->levels_.resize(r + 1);
    std::vector<LevelSelection>& chain = plan->levels_[r];
    if (const auto* slice = std::get_if<S::TakeImage>(&s.value)) {
      if (slice->step == 0) return std::unexpected(JaggedViewError::ZeroStep);
      chain.push_back({K::Slice, *slice, 0});
    } else if (const auto* single = std::get_if<S::SingleIndex>(&s.value)) {
      chain.push_back({K::Pick, {}, single->index});
      check = true;
      last_check = r;
    } else if (const auto* along = std::get_if<S::AlongStreamOfElement>(&s.value)) {
      chain.push_back({K::Along, {}, along->index});
      check = true;
      last_check = r;
    }
    ++r;
  }
  std::uint64_t dropped = 0;
  for (const auto& chain : plan->levels_) {
    std::vector<SelectionStep>& steps = plan->steps_.emplace_back();
    for (const LevelSelection& s : chain) steps.push_back(compile_selection(s));
    dropped += drops(chain) ? 1 : 0;
    plan->level_kind_.push_back(chain.empty() ? 0 : drops(chain) ? 2 : 1);
  }
  plan->depth_ = root_depth - dropped;
  plan->root_answer_ = root.call({});
  plan->root_node_ = root.root_node();
  if (plan->root_answer_.is_list() && !plan->levels_.empty())
    plan->root_level_ = resolve(plan->steps_[0], plan->root_answer_.len);

  if (check) {
    // Every list down to the last level with a new pick, once.
    struct Pending {
      PathBuffer path;
      std::size_t level;
    };
    std::vector<Pending> stack;
    stack.push_back({{}, 0});
    while (!stack.empty()) {
      Pending node = std::move(stack.back());
      stack.pop_back();
      const LengthAnswer here = root.call(node.path.span());
      if (!here.is_list()) return std::unexpected(JaggedViewError::PositionOutOfRange);
      const Resolved sel = node.level < plan->steps_.size()
                               ? resolve(plan->steps_[node.level], here.len)
                               : Resolved{here.len, 0, 1, true};
      if (!sel.valid) return std::unexpected(JaggedViewError::PositionOutOfRange);
      if (node.level >= last_check) continue;
      for (std::uint64_t j = sel.count; j-- > 0;) {
        PathBuffer path = node.path;
        path.push_back(sel.position(j));
        stack.push_back({std::move(path), node.level + 1});
      }
    }
  }
  return std::shared_ptr<const ViewPlan>(std::move(plan));
}

namespace {

// A walk that writes the root path into a buffer (reserved for the longest path the walk can
// write) and asks the root about each prefix.
struct PathCursor {
  const LengthProducer& root;
  std::uint64_t* d;
  std::size_t n = 0;
  LengthAnswer answer() const { return root.call(PathView(d, n)); }
  bool down(std::uint64_t i) {
    d[n++] = i;
    return true;
  }
};

// A walk over the root's stored nodes: each step is one child of the node before, answered
// on the way down.
struct NodeCursor {
  const LengthProducer& root;
  const void* node;
  LengthAnswer here;
  std::size_t depth = 0;
  LengthAnswer answer() const { return here; }
  bool down(std::uint64_t i) {
    node = root.child_node(node, i, ++depth, here);
    return node != nullptr;
  }
};

}  // namespace

template <class Cursor>
bool ViewPlan::select(const Cursor& cursor, std::size_t r, ResolvedLevel& out) const {
  if (r == 0) {
    out = root_level_;
    return root_answer_.is_list();
  }
  const LengthAnswer here = cursor.answer();
  if (!here.is_list()) return false;
  out = resolve(steps_[r], here.len);
  return true;
}

template <class Cursor>
std::size_t ViewPlan::walk(PathView path, Cursor& cursor) const {
  const std::uint8_t* const kinds = level_kind_.data();
  const std::size_t planned = level_kind_.size();
  std::size_t pos = 0;
  std::size_t r = 0;
  for (; r < planned; ++r) {
    const std::uint8_t kind = kinds[r];
    if (kind == 2) {
      Resolved sel;
      if (!select(cursor, r, sel) || !sel.valid || !cursor.down(sel.position(0))) return kNoNode;
      continue;
    }
    if (pos == path.size()) return r;
    const std::uint64_t j = path[pos++];
    if (kind == 0) {
      if (!cursor.down(j)) return kNoNode;
      continue;
    }
    Resolved sel;
    if (!select(cursor, r, sel) || j >= sel.count || !cursor.down(sel.position(j))) return kNoNode;
  }
  // Below the planned levels the view path continues unchanged.
  for (; pos < path.size(); ++pos, ++r)
    if (!cursor.down(path[pos])) return kNoNode;
  return r;
}

std::size_t ViewPlan::walk_path(PathView path, const LengthProducer& root, PathBuffer& out) const {
  // The root path has one position per root level the walk passes: at most the view path's
  // components plus the dropped levels.
  out.clear();
  out.reserve(path.size() + levels_.size());
  PathCursor cursor{root, out.data()};
  const std::size_t r = walk(path, cursor);
  out.assume_size(cursor.n);
  return r;
}

bool ViewPlan::map(PathView path, const LengthProducer& root, PathBuffer& out) const {
  return walk_path(path, root, out) != kNoNode;
}

LengthAnswer ViewPlan::length(PathView path, const LengthProducer& root) const {
  PathBuffer mapped;
  const std::size_t r = walk_path(path, root, mapped);
  if (r == kNoNode) return LengthAnswer::absent();
  const LengthAnswer here = mapped.empty() ? root_answer_ : root.call(mapped.span());
  if (!here.is_list() || r >= level_kind_.size() || level_kind_[r] == 0) return here;
  return LengthAnswer::list(resolve(steps_[r], here.len).count);
}

const void* ViewPlan::leaf_node(PathView path, const LengthProducer& root) const {
  // The root's answer and node were read when the plan was made (producers never change).
  NodeCursor cursor{root, root_node_, root_answer_};
  if (walk(path, cursor) == kNoNode || !cursor.answer().is_leaf()) return nullptr;
  return cursor.node;
}

bool map_to_leaf(const PlanView& view, PathView path, PathBuffer& out) {
  const auto& root = *static_cast<const LengthProducer*>(view.root.get());
  return view.plan->map(path, root, out) && root.call(out.span()).is_leaf();
}

const void* leaf_node(const ViewPlan& plan, PathView path, const LengthProducer& root) {
  return plan.leaf_node(path, root);
}

LengthRef view_length_producer(LengthRef root, std::shared_ptr<const ViewPlan> plan) {
  return std::make_shared<const ViewLength>(std::move(root), std::move(plan));
}

}  // namespace bq::containers
