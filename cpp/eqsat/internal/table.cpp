/*
 * Stores rows in flat parallel arrays and finds them in two ways: by the whole input tuple through
 * an open-addressing hash, and by chosen columns through indexes built on demand. append writes a
 * row and its slot at once but leaves the indexes behind until they are next read. kill only marks
 * the row and its slot, so row numbers hold until compact closes the gaps, places the slots again
 * and raises the version, which makes the indexes start over.
 */
#include "eqsat/internal/table.h"

#include <algorithm>

namespace eqsat {
namespace {

const std::vector<uint32_t> kNoRows;

// The values of the columns in `mask`, packed.
size_t masked_key(const Val* row, uint32_t width, uint32_t mask, Val* key) {
  size_t n = 0;
  // Shifting 1u by 32 or more is undefined, so only the first 32 columns can belong to a key. Mask
  // 5 over the row (7, 8, 9) packs (7, 9) and returns 2.
  for (uint32_t c = 0; c < width && c < 32; ++c)
    if (mask & (1u << c)) key[n++] = row[c];
  return n;
}

}  // namespace

bool Table::subsume(uint32_t r) {
  if (flags_[r] & kSubsumed) return false;
  flags_[r] |= kSubsumed;
  return true;
}

uint32_t Table::first_row_since(uint32_t since) const {
  return static_cast<uint32_t>(std::lower_bound(ts_.begin(), ts_.end(), since) - ts_.begin());
}

namespace {

// A power of two, so that size - 1 serves as the probe mask: 3 live rows give 16 slots, 4 give 32.
size_t capacity_for(size_t live) {
  size_t cap = 16;
  while (cap < (live + 1) * 4) cap *= 2;
  return cap;
}

}  // namespace

void Table::grow_slots() {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(capacity_for(live_), 0);
  slots_used_ = 0;
  for (uint64_t s : old)
    if (s != 0 && static_cast<uint32_t>(s) != kTomb) place(s);
}

void Table::rehash_rows() {
  slots_.assign(capacity_for(live_), 0);
  slots_used_ = 0;
  for (uint32_t r = 0; r < rows(); ++r)
    if (flags_[r] & kLive) place((hash_values(row(r), arity) & kTagMask) | (r + 1));
}

// Puts a slot into the first free or removed place of its probe sequence.
void Table::place(uint64_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = (slot >> 32) & mask;
  while (slots_[i] != 0 && static_cast<uint32_t>(slots_[i]) != kTomb) i = (i + 1) & mask;
  // A reused removal mark was counted when its slot was first filled, so slots_used_ covers live
  // and removed slots alike. append keeps it to half the slots at most, which leaves a free slot
  // to end each probe.
  if (slots_[i] == 0) ++slots_used_;
  slots_[i] = slot;
}

const std::vector<uint32_t>* Table::ColumnIndex::find(uint64_t key) const {
  if (slots.empty()) return nullptr;
  const size_t m = slots.size() - 1;
  for (size_t i = key & m;; i = (i + 1) & m) {
    // The slot is tested before the key, since unused keys hold 0, which may also be a real hash.
    if (slots[i] == 0) return nullptr;
    if (keys[i] == key) return &lists[slots[i] - 1];
  }
}

std::vector<uint32_t>& Table::ColumnIndex::list(uint64_t key) {
  if ((lists.size() + 1) * 2 > slots.size()) {
    // Grows to a quarter full, placing every list again.
    size_t cap = 16;
    while (cap < (lists.size() + 1) * 4) cap *= 2;
    std::vector<uint64_t> old_keys = std::move(keys);
    std::vector<uint32_t> old_slots = std::move(slots);
    keys.assign(cap, 0);
    slots.assign(cap, 0);
    for (size_t j = 0; j < old_slots.size(); ++j) {
      if (old_slots[j] == 0) continue;
      size_t i = old_keys[j] & (cap - 1);
      while (slots[i] != 0) i = (i + 1) & (cap - 1);
      keys[i] = old_keys[j];
      slots[i] = old_slots[j];
    }
  }
  const size_t m = slots.size() - 1;
  size_t i = key & m;
  for (; slots[i] != 0; i = (i + 1) & m)
    if (keys[i] == key) return lists[slots[i] - 1];
  keys[i] = key;
  lists.emplace_back();
  slots[i] = static_cast<uint32_t>(lists.size());
  return lists.back();
}

void Table::ColumnIndex::clear() {
  keys.clear();
  slots.clear();
  lists.clear();
  entries = 0;
}

void Table::index_row(ColumnIndex& index, uint32_t r) {
  Val key[32];
  const size_t n = masked_key(row(r), arity + 1, index.mask, key);
  index.list(hash_values(key, n)).push_back(r);
  ++index.entries;
}

void Table::catch_up(ColumnIndex& index) {
  // Rebuilt when stale, or when removed rows make up most of its entries.
  if (index.version != version_ || index.entries > 2 * live_ + 64) {
    index.clear();
    index.upto = 0;
    index.version = version_;
  }
  for (uint32_t r = index.upto; r < rows(); ++r)
    if (is_matchable(r)) index_row(index, r);
  index.upto = rows();
}

void Table::refresh_indexes() {
  for (ColumnIndex& index : indexes_)
    if (index.upto != rows() || index.version != version_) catch_up(index);
}

uint32_t Table::append(const Val* inputs, Val output_value, uint32_t timestamp, uint8_t extra,
                       uint64_t hash) {
  if ((slots_used_ + 1) * 2 > slots_.size()) grow_slots();
  const uint32_t r = rows();
  cols_.insert(cols_.end(), inputs, inputs + arity);
  cols_.push_back(output_value);
  ts_.push_back(timestamp);
  flags_.push_back(static_cast<uint8_t>(kLive | extra));
  ++live_;
  // The slot joins the high half of the hash to the row plus one: hash 0xAABBCCDD11223344 and row
  // 6 give 0xAABBCCDD00000007.
  place((hash & kTagMask) | (r + 1));
  return r;
}

// The row must be live, as the probe stops only at its own slot. That slot gets a mark and not 0,
// because a 0 would cut off entries placed further along the same probe.
void Table::kill(uint32_t r) {
  const size_t mask = slots_.size() - 1;
  size_t i = (hash_values(row(r), arity) >> 32) & mask;
  while (static_cast<uint32_t>(slots_[i]) != r + 1) i = (i + 1) & mask;
  slots_[i] = kTomb;
  flags_[r] &= static_cast<uint8_t>(~kLive);
  --live_;
  ++dead_;
}

bool Table::compact() {
  if (dead_ == 0) return false;
  uint32_t w = 0;
  const uint32_t width = arity + 1;
  for (uint32_t r = 0; r < rows(); ++r) {
    if (!(flags_[r] & kLive)) continue;
    if (w != r) {
      std::copy_n(cols_.begin() + static_cast<size_t>(r) * width, width,
                  cols_.begin() + static_cast<size_t>(w) * width);
      ts_[w] = ts_[r];
      flags_[w] = flags_[r];
    }
    ++w;
  }
  cols_.resize(static_cast<size_t>(w) * width);
  ts_.resize(w);
  flags_.resize(w);
  dead_ = 0;
  ++version_;
  rehash_rows();
  return true;
}

const std::vector<uint32_t>& Table::index_rows(uint32_t mask, uint64_t key_hash) {
  auto it = std::find_if(indexes_.begin(), indexes_.end(),
                         [&](const ColumnIndex& i) { return i.mask == mask; });
  if (it == indexes_.end()) {
    indexes_.emplace_back();
    it = indexes_.end() - 1;
    it->mask = mask;
  }
  ColumnIndex& index = *it;
  if (index.upto != rows() || index.version != version_) catch_up(index);
  // Keys are compared by hash alone, so rows with different key values can share a list if their
  // hashes collide.
  const std::vector<uint32_t>* rows = index.find(key_hash);
  return rows ? *rows : kNoRows;
}

}  // namespace eqsat
