#include "constraint_detection/template_verdicts.h"

#include <algorithm>

namespace bq::constraint_detection {

namespace {

// Names past which a part of a row may hold more monomials than a shared cell keeps.
constexpr std::size_t kMostNames = 9;
// Slots past which comparing every pair costs more than it saves.
constexpr std::size_t kMostSlots = 16;

// Whether slots `a` and `b` (as many) are negative in the same places and equal in the same pairs.
bool alike(std::span<const std::int64_t> a, std::span<const std::int64_t> b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] < 0) != (b[i] < 0)) return false;
    for (std::size_t j = i + 1; j < a.size(); ++j)
      if ((a[i] == a[j]) != (b[i] == b[j])) return false;
  }
  return true;
}

}  // namespace

bool TemplateVerdicts::kept(std::span<const std::uint64_t> words,
                            std::span<const std::int64_t> slots, std::size_t names) {
  return !words.empty() && names <= kMostNames && slots.size() <= kMostSlots;
}

std::optional<DifferenceVerdict> TemplateVerdicts::find(std::span<const std::uint64_t> words,
                                                        std::span<const std::int64_t> slots,
                                                        std::size_t names) const {
  if (!kept(words, slots, names)) return {};
  // The latest first: rows of one template mostly follow one another.
  for (std::size_t k = 0; k < held_; ++k) {
    const Remembered& row =
        remembered_[(latest_ + kTemplatesRemembered - k) % kTemplatesRemembered];
    // The same words hold as many slots.
    if (std::ranges::equal(words, row.words) && alike(slots, row.slots)) return row.verdict;
  }
  return {};
}

void TemplateVerdicts::remember(std::span<const std::uint64_t> words,
                                std::span<const std::int64_t> slots, std::size_t names,
                                DifferenceVerdict verdict) {
  if (!kept(words, slots, names)) return;
  latest_ = held_ == 0 ? 0 : (latest_ + 1) % kTemplatesRemembered;
  held_ = std::min(held_ + 1, kTemplatesRemembered);
  Remembered& row = remembered_[latest_];
  row.words.assign(words.begin(), words.end());
  row.slots.assign(slots.begin(), slots.end());
  row.verdict = verdict;
}

}  // namespace bq::constraint_detection
