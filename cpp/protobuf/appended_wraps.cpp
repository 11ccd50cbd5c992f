// The wraps a node walk appended, by what they write (appended_wraps.h).
#include "protobuf/appended_wraps.h"

#include <cstddef>
#include <utility>

#include "ast/term_sum_builder.h"
#include "support/fast_roads.h"

namespace bq::protobuf::decoding {

namespace {

constexpr std::size_t kFirstWrapSlots = 64;

// A slot keeps the upper half of a fingerprint, and is placed by it alone.
std::uint64_t wrap_slot_key(std::uint64_t fingerprint) { return fingerprint >> 32 << 32; }

std::size_t wrap_slot_home(std::uint64_t slot, std::size_t mask) {
  return static_cast<std::size_t>(((slot >> 32) * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
}

}  // namespace

std::uint32_t AppendedWraps::id_for(ast::TermSteps& steps, const ast::TermWrap& wrap) {
  if (support::general_road_only()) return steps.wrap_for(wrap);
  const std::uint64_t key = wrap_slot_key(ast::wrap_fingerprint(wrap));
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = wrap_slot_home(key, mask);; k = (k + 1) & mask) {
      const std::uint64_t slot = slots_[k];
      if (slot == 0) break;
      if (wrap_slot_key(slot) != key) continue;
      const auto id = static_cast<std::uint32_t>(slot) - 1;
      if (id < steps.wrap_count() && ast::same_wrap(steps.wrap(id), wrap)) return id;
      break;  // the latest wrap of that fingerprint is another, or of other steps
    }
  }
  const std::uint32_t id = steps.wrap_for(wrap);
  remember(key, id);
  return id;
}

void AppendedWraps::remember(std::uint64_t key, std::uint32_t id) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t entry = key | (std::uint64_t{id} + 1);
  for (std::size_t k = wrap_slot_home(key, mask);; k = (k + 1) & mask) {
    std::uint64_t& slot = slots_[k];
    if (slot == 0) {
      slot = entry;
      ++used_;
      return;
    }
    if (wrap_slot_key(slot) == key) {
      slot = entry;  // the latest of the fingerprint: the one a repeat is likeliest to match
      return;
    }
  }
}

void AppendedWraps::grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstWrapSlots : 2 * old.size(), 0);
  used_ = 0;
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t entry : old) {
    if (entry == 0) continue;
    for (std::size_t k = wrap_slot_home(entry, mask);; k = (k + 1) & mask) {
      if (slots_[k] == 0) {
        slots_[k] = entry;
        ++used_;
        break;
      }
    }
  }
}

}  // namespace bq::protobuf::decoding
