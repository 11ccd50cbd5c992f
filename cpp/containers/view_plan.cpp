#include "containers/view_plan.h"

#include <utility>

namespace bq::containers {

diagnostics::CompilerErrorMessage jagged_view_error(JaggedViewError error,
                                                    std::vector<diagnostics::HeldRef> subscripts) {
  using CE = diagnostics::CompilerErrorMessage;
  if (error == JaggedViewError::ZeroStep) return CE{zero_slice_step()};
  return CE{CE::JaggedSubscriptOutOfBound{std::move(subscripts)}};
}

namespace {

using S = JaggedSubscript;
using K = LevelSelection::Kind;

// The arithmetic wraps modulo 2^64: every position asked for lies in the list, so the wrapped
// result is the exact one.
using Resolved = ResolvedLevel;

inline Resolved resolve(const std::vector<LevelSelection>& chain, std::uint64_t len) {
  Resolved r{len, 0, 1, true};
  for (const LevelSelection& s : chain) {
    if (s.kind == K::Slice) {
      const SlicePositions p = resolve_list_slice(s.slice, r.count);
      r.first += p.first * r.step;
      r.step *= static_cast<std::uint64_t>(p.step);
      r.count = p.count;
      continue;
    }
    if (s.index >= r.count) r.valid = false;
    r.first += s.index * r.step;
    r.count = r.valid ? 1 : 0;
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
    dropped += drops(chain) ? 1 : 0;
    plan->level_kind_.push_back(chain.empty() ? 0 : drops(chain) ? 2 : 1);
  }
  plan->depth_ = root_depth - dropped;
  plan->root_answer_ = root.call({});
  if (plan->root_answer_.is_list() && !plan->levels_.empty())
    plan->root_level_ = resolve(plan->levels_[0], plan->root_answer_.len);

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
      const std::vector<LevelSelection> none;
      const auto& chain = node.level < plan->levels_.size() ? plan->levels_[node.level] : none;
      const Resolved sel = resolve(chain, here.len);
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

bool ViewPlan::select(PathView path, std::size_t r, const LengthProducer& root,
                      ResolvedLevel& out) const {
  if (r == 0) {
    out = root_level_;
    return root_answer_.is_list();
  }
  const LengthAnswer here = root.call(path);
  if (!here.is_list()) return false;
  out = resolve(levels_[r], here.len);
  return true;
}

std::size_t ViewPlan::walk(PathView path, const LengthProducer& root, PathBuffer& out) const {
  // The root path has one position per root level the walk passes: at most the view path's
  // components plus the dropped levels. It is written through a local pointer and count, so
  // that the compiler keeps them in registers.
  out.clear();
  out.reserve(path.size() + levels_.size());
  std::uint64_t* const d = out.data();
  const std::uint8_t* const kinds = level_kind_.data();
  const std::size_t planned = level_kind_.size();
  std::size_t n = 0;
  std::size_t pos = 0;
  std::size_t r = 0;
  for (; r < planned; ++r) {
    const std::uint8_t kind = kinds[r];
    if (kind == 2) {
      Resolved sel;
      if (!select(PathView(d, n), r, root, sel) || !sel.valid) return kNoNode;
      d[n++] = sel.position(0);
      continue;
    }
    if (pos == path.size()) {
      out.assume_size(n);
      return r;
    }
    const std::uint64_t j = path[pos++];
    if (kind == 0) {
      d[n++] = j;
      continue;
    }
    Resolved sel;
    if (!select(PathView(d, n), r, root, sel) || j >= sel.count) return kNoNode;
    d[n++] = sel.position(j);
  }
  // Below the planned levels the view path continues unchanged.
  const std::size_t rest = path.size() - pos;
  for (std::size_t i = 0; i < rest; ++i) d[n + i] = path[pos + i];
  n += rest;
  r += rest;
  out.assume_size(n);
  return r;
}

bool ViewPlan::map(PathView path, const LengthProducer& root, PathBuffer& out) const {
  return walk(path, root, out) != kNoNode;
}

LengthAnswer ViewPlan::length(PathView path, const LengthProducer& root) const {
  PathBuffer mapped;
  const std::size_t r = walk(path, root, mapped);
  if (r == kNoNode) return LengthAnswer::absent();
  const LengthAnswer here = mapped.empty() ? root_answer_ : root.call(mapped.span());
  if (!here.is_list() || r >= level_kind_.size() || level_kind_[r] == 0) return here;
  return LengthAnswer::list(resolve(levels_[r], here.len).count);
}

bool map_to_leaf(const PlanView& view, PathView path, PathBuffer& out) {
  const auto& root = *static_cast<const LengthProducer*>(view.root.get());
  return view.plan->map(path, root, out) && root.call(out.span()).is_leaf();
}

LengthRef view_length_producer(LengthRef root, std::shared_ptr<const ViewPlan> plan) {
  return std::make_shared<const ViewLength>(std::move(root), std::move(plan));
}

}  // namespace bq::containers
