#include "containers/view_plan.h"

#include <utility>

namespace bq::containers {

diagnostics::CompilerErrorMessage jagged_view_error(JaggedViewError error,
                                                    std::vector<std::string> subscript_texts) {
  using CE = diagnostics::CompilerErrorMessage;
  if (error == JaggedViewError::ZeroStep) return CE{zero_slice_step()};
  return CE{CE::JaggedSubscriptOutOfBound{std::move(subscript_texts)}};
}

namespace {

using S = JaggedSubscript;

bool picks_one(const JaggedSubscript& s, std::uint64_t* index) {
  if (const auto* single = std::get_if<S::SingleIndex>(&s.value)) {
    *index = single->index;
    return true;
  }
  if (const auto* along = std::get_if<S::AlongStreamOfElement>(&s.value)) {
    *index = along->index;
    return true;
  }
  return false;
}

// Every list the fixed positions apply to, down to the last of them, checked once.
bool positions_in_range(const std::vector<JaggedSubscript>& subscripts,
                        const LengthProducer& parent) {
  std::size_t last = subscripts.size();
  std::uint64_t ignored = 0;
  for (std::size_t k = 0; k < subscripts.size(); ++k)
    if (picks_one(subscripts[k], &ignored)) last = k;
  if (last == subscripts.size()) return true;
  struct Pending {
    PathBuffer path;
    std::size_t level;
  };
  std::vector<Pending> stack;
  stack.push_back({{}, 0});
  while (!stack.empty()) {
    Pending node = std::move(stack.back());
    stack.pop_back();
    const LengthAnswer here = parent.call(node.path.span());
    if (!here.is_list()) return false;
    const JaggedSubscript& s = subscripts[node.level];
    const bool descend = node.level < last;
    auto push = [&](std::uint64_t child) {
      PathBuffer path = node.path;
      path.push_back(child);
      stack.push_back({std::move(path), node.level + 1});
    };
    std::uint64_t index = 0;
    if (picks_one(s, &index)) {
      if (index >= here.len) return false;
      if (descend) push(index);
    } else if (!descend) {
      continue;
    } else if (const auto* slice = std::get_if<S::TakeImage>(&s.value)) {
      const SlicePositions positions = resolve_list_slice(*slice, here.len);
      for (std::uint64_t j = positions.count; j-- > 0;) push(positions.at(j));
    } else {
      for (std::uint64_t c = here.len; c-- > 0;) push(c);
    }
  }
  return true;
}

class ViewLength final : public LengthProducer {
 public:
  ViewLength(LengthRef parent, std::shared_ptr<const ViewPlan> plan)
      : parent_(std::move(parent)), plan_(std::move(plan)) {}
  LengthAnswer call(PathView path) const override { return plan_->length(path, *parent_); }

 private:
  LengthRef parent_;
  std::shared_ptr<const ViewPlan> plan_;
};

}  // namespace

std::expected<std::shared_ptr<const ViewPlan>, JaggedViewError> ViewPlan::make(
    std::vector<JaggedSubscript> subscripts, std::uint64_t depth, const LengthProducer& parent) {
  if (subscripts.size() > depth) return std::unexpected(JaggedViewError::TooManySubscripts);
  std::uint64_t fixed = 0;
  for (const JaggedSubscript& s : subscripts) {
    if (std::holds_alternative<S::SingleIndex>(s.value)) ++fixed;
    if (const auto* slice = std::get_if<S::TakeImage>(&s.value); slice && slice->step == 0)
      return std::unexpected(JaggedViewError::ZeroStep);
  }
  if (!positions_in_range(subscripts, parent))
    return std::unexpected(JaggedViewError::PositionOutOfRange);
  return std::shared_ptr<const ViewPlan>(new ViewPlan(std::move(subscripts), depth - fixed));
}

std::optional<ViewPlan::Mapped> ViewPlan::map(PathView path, const LengthProducer& parent) const {
  Mapped out;
  out.path.reserve(path.size() + subscripts_.size());
  std::size_t& k = out.level;
  const std::size_t m = subscripts_.size();
  std::size_t pos = 0;
  for (;;) {
    while (k < m) {
      const auto* single = std::get_if<S::SingleIndex>(&subscripts_[k].value);
      if (!single) break;
      out.path.push_back(single->index);
      ++k;
    }
    if (pos == path.size()) break;
    const std::uint64_t j = path[pos++];
    if (k < m) {
      const auto& s = subscripts_[k].value;
      if (const auto* along = std::get_if<S::AlongStreamOfElement>(&s)) {
        if (j != 0) return std::nullopt;
        out.path.push_back(along->index);
      } else if (const auto* slice = std::get_if<S::TakeImage>(&s)) {
        const LengthAnswer here = parent.call(out.path.span());
        if (!here.is_list()) return std::nullopt;
        const SlicePositions positions = resolve_list_slice(*slice, here.len);
        if (j >= positions.count) return std::nullopt;
        out.path.push_back(positions.at(j));
      } else {
        out.path.push_back(j);
      }
    } else {
      out.path.push_back(j);
    }
    ++k;
  }
  return out;
}

LengthAnswer ViewPlan::length(PathView path, const LengthProducer& parent) const {
  const std::optional<Mapped> mapped = map(path, parent);
  if (!mapped) return LengthAnswer::absent();
  const LengthAnswer here = parent.call(mapped->path.span());
  if (!here.is_list() || mapped->level >= subscripts_.size()) return here;
  const auto& s = subscripts_[mapped->level].value;
  if (const auto* along = std::get_if<S::AlongStreamOfElement>(&s))
    return LengthAnswer::list(along->index < here.len ? 1 : 0);
  if (const auto* slice = std::get_if<S::TakeImage>(&s))
    return LengthAnswer::list(resolve_list_slice(*slice, here.len).count);
  return here;
}

LengthRef view_length_producer(LengthRef parent, std::shared_ptr<const ViewPlan> plan) {
  return std::make_shared<const ViewLength>(std::move(parent), std::move(plan));
}

}  // namespace bq::containers
