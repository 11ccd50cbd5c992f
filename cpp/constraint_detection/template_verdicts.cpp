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
  if (!held_ || !kept(words, slots, names) || !std::ranges::equal(words, words_)) return {};
  // The same words hold as many slots.
  if (slots.size() != slots_.size() || !alike(slots, slots_)) return {};
  return verdict_;
}

void TemplateVerdicts::remember(std::span<const std::uint64_t> words,
                                std::span<const std::int64_t> slots, std::size_t names,
                                DifferenceVerdict verdict) {
  held_ = kept(words, slots, names);
  if (!held_) return;
  words_.assign(words.begin(), words.end());
  slots_.assign(slots.begin(), slots.end());
  verdict_ = verdict;
}

}  // namespace bq::constraint_detection
