#include "compiler/namespace/constraint/lone_names.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

namespace bq::compiler {

namespace {

std::uint64_t name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

std::size_t LoneNames::slot_of(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.entry == 0) return s;
    if (slot.tag == tag && entries_[slot.entry - 1].name == name) return s;
  }
}

void LoneNames::index_added() const {
  const std::size_t mask = slots_.size() - 1;
  for (; indexed_ < entries_.size(); ++indexed_) {
    const std::uint64_t hash = name_hash(entries_[indexed_].name);
    std::size_t s = hash & mask;
    while (slots_[s].entry != 0) s = (s + 1) & mask;
    slots_[s] = Slot{tag_of(hash), static_cast<std::uint32_t>(indexed_ + 1)};
  }
}

const LoneNames::Entry* LoneNames::find(std::string_view name) const {
  if (held_ == 0) return nullptr;
  index_added();
  const Slot& slot = slots_[slot_of(name, name_hash(name))];
  if (slot.entry == 0 || out_[slot.entry - 1]) return nullptr;
  return &entries_[slot.entry - 1];
}

const LoneNames::Entry* LoneNames::find(std::string_view name, std::size_t& next) const {
  if (held_ == 0) return nullptr;
  if (next < entries_.size() && !out_[next] && entries_[next].name == name)
    return &entries_[next++];
  // The entries not yet indexed were each added above every name before it, and none was taken
  // out since (taking one indexes them all): ascending, they are searched as they are, where
  // indexing them would hash a million names for a walk that missed once.
  const auto tail = entries_.begin() + static_cast<std::ptrdiff_t>(indexed_);
  const auto at = std::lower_bound(tail, entries_.end(), name,
                                   [](const Entry& e, std::string_view n) { return e.name < n; });
  const Entry* found = nullptr;
  if (at != entries_.end() && at->name == name) {
    found = &*at;
  } else if (indexed_ > 0) {
    const Slot& slot = slots_[slot_of(name, name_hash(name))];
    if (slot.entry != 0 && !out_[slot.entry - 1]) found = &entries_[slot.entry - 1];
  }
  if (found != nullptr) next = static_cast<std::size_t>(found - entries_.data()) + 1;
  return found;
}

void LoneNames::grow(std::size_t slots) {
  index_added();
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots));
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    const std::uint64_t hash = name_hash(entries_[slot.entry - 1].name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash & mask;
    while (slots_[s].entry != 0) s = (s + 1) & mask;
    slots_[s] = slot;
  }
}

void LoneNames::reserve(std::size_t names) {
  entries_.reserve(entries_.size() + names);
  out_.reserve(out_.size() + names);
  // At most half the slots full.
  const std::size_t wanted = std::bit_ceil(2 * (entries_.size() + names) + 16);
  if (wanted > slots_.size()) grow(wanted);
}

void LoneNames::add(Entry entry, bool indexed) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow(std::max<std::size_t>(64, 2 * slots_.size()));
  ++held_;
  out_.push_back(false);
  if (!indexed) {
    entries_.push_back(std::move(entry));
    return;
  }
  index_added();
  const std::uint64_t hash = name_hash(entry.name);
  const std::size_t s = slot_of(entry.name, hash);
  // A name taken out keeps its slot (an open index cannot free one) and is added afresh there.
  entries_.push_back(std::move(entry));
  slots_[s] = Slot{tag_of(hash), static_cast<std::uint32_t>(entries_.size())};
  indexed_ = entries_.size();
}

bool LoneNames::take(std::string_view name, Entry& out) {
  if (held_ == 0) return false;
  index_added();
  const Slot& slot = slots_[slot_of(name, name_hash(name))];
  if (slot.entry == 0 || out_[slot.entry - 1]) return false;
  out_[slot.entry - 1] = true;
  --held_;
  out = std::move(entries_[slot.entry - 1]);
  entries_[slot.entry - 1].name = out.name;  // the slot still compares by it
  return true;
}

}  // namespace bq::compiler
