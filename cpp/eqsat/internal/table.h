#pragma once
// A table: the rows of a constructor, function or relation, with an open-addressing hash of
// the input columns and column indexes for the joins.
//
// Invariants: row numbers grow with timestamps (rows are only appended; compaction keeps their
// order); at most one live row per input tuple, and exactly the live rows are in the hash; once
// brought up to date, a column index lists every matchable row of its version in row order
// (removed or subsumed rows may stay listed and are skipped when read). Indexes catch up with
// appended rows only when read, so rows removed in between (a rebuild replaces many) cost
// nothing there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eqsat/internal/rules.h"

namespace eqsat {

inline constexpr uint8_t kLive = 1, kSubsumed = 2;

class Table {
 public:
  enum class Kind : uint8_t { Constructor, Function, Relation };

  // The declaration, fixed once the table is declared.
  std::string name;
  Kind kind = Kind::Constructor;
  std::vector<SortId> inputs;
  SortId output = kNoSort;
  int64_t cost = 1;
  bool unextractable = false;
  std::optional<CExpr> merge;
  uint32_t arity = 0;  // number of inputs; a row holds arity + 1 values
  std::vector<uint8_t> col_is_eq;
  std::vector<uint8_t> col_holds_classes;  // container columns whose values hold e-classes

  uint32_t rows() const { return static_cast<uint32_t>(ts_.size()); }
  const Val* row(uint32_t r) const { return cols_.data() + static_cast<size_t>(r) * (arity + 1); }
  bool is_live(uint32_t r) const { return flags_[r] & kLive; }
  bool is_subsumed(uint32_t r) const { return flags_[r] & kSubsumed; }
  // Live and not subsumed: the rows queries and extraction see.
  bool is_matchable(uint32_t r) const { return (flags_[r] & (kLive | kSubsumed)) == kLive; }
  // Marks a row subsumed; false when it was already.
  bool subsume(uint32_t r);
  uint32_t timestamp(uint32_t r) const { return ts_[r]; }
  // The first row whose timestamp is at least `since`.
  uint32_t first_row_since(uint32_t since) const;
  // Whether any row has a timestamp of at least `since` (the last row has the latest).
  bool has_rows_since(uint32_t since) const { return !ts_.empty() && ts_.back() >= since; }
  size_t live() const { return live_; }
  size_t dead() const { return dead_; }

  uint64_t input_hash(const Val* inputs) const { return hash_values(inputs, arity); }
  std::optional<uint32_t> find(const Val* inputs) const { return find(inputs, input_hash(inputs)); }
  // With the inputs' hash known (input_hash), so that a lookup followed by an append hashes once.
  std::optional<uint32_t> find(const Val* inputs, uint64_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    const uint64_t tag = hash & kTagMask;
    for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
      const uint64_t s = slots_[i];
      if (s == 0) return std::nullopt;
      // The tag filters other entries without reading their rows.
      if ((s & kTagMask) != tag || static_cast<uint32_t>(s) == kTomb) continue;
      const uint32_t r = static_cast<uint32_t>(s) - 1;
      const Val* v = row(r);
      uint32_t c = 0;
      while (c < arity && v[c] == inputs[c]) ++c;
      if (c == arity) return r;
    }
  }
  size_t slot_count() const { return slots_.size(); }
  // Hints for a lookup some steps ahead, so that its cache misses overlap other work: first
  // the slot where the probe for `hash` starts, later the row that slot names.
  void prefetch_slot(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[(hash >> 32) & (slots_.size() - 1)]);
  }
  void prefetch_row(uint64_t hash) const {
    if (slots_.empty()) return;
    const uint64_t s = slots_[(hash >> 32) & (slots_.size() - 1)];
    const auto r = static_cast<uint32_t>(s);
    if ((s & kTagMask) == (hash & kTagMask) && r != 0 && r != kTomb) __builtin_prefetch(row(r - 1));
  }
  uint32_t append(const Val* inputs, Val output_value, uint32_t timestamp, uint8_t extra_flags) {
    return append(inputs, output_value, timestamp, extra_flags, input_hash(inputs));
  }
  uint32_t append(const Val* inputs, Val output_value, uint32_t timestamp, uint8_t extra_flags,
                  uint64_t hash);
  void kill(uint32_t row);
  // Drops removed rows; row numbers change. False when there was nothing to drop.
  bool compact();

  // Brings the column indexes up to date with the rows appended since they were last read.
  // Called before a join over the table, so that no index changes while the join reads it.
  void refresh_indexes();
  // The rows whose columns in `mask` hash to `key_hash`, in row order.
  const std::vector<uint32_t>& index_rows(uint32_t mask, uint64_t key_hash);

 private:
  static constexpr uint32_t kTomb = UINT32_MAX;
  static constexpr uint64_t kTagMask = 0xffffffff00000000ull;
  // The rows of each key hash, in a flat open-addressing map (keys are hashes already).
  struct ColumnIndex {
    uint32_t mask = 0;  // the key columns
    uint64_t version = UINT64_MAX;
    uint32_t upto = 0;   // rows before this one are listed (when matchable at the time)
    size_t entries = 0;  // rows listed, removed ones included
    std::vector<uint64_t> keys;
    std::vector<uint32_t> slots;  // list number + 1, 0 empty
    std::vector<std::vector<uint32_t>> lists;

    const std::vector<uint32_t>* find(uint64_t key) const;
    std::vector<uint32_t>& list(uint64_t key);
    void clear();
  };
  // Moves the slots into a table at most a quarter full, dropping removal marks. A slot's
  // position comes from the high half of its hash, which the slot keeps, so no row is read.
  void grow_slots();
  // Places every live row again (after compaction renumbered them).
  void rehash_rows();
  void place(uint64_t slot);
  void index_row(ColumnIndex& index, uint32_t row);
  // Lists the rows appended since the index was last brought up to date, or all rows when
  // it is stale.
  void catch_up(ColumnIndex& index);

  std::vector<Val> cols_;
  std::vector<uint32_t> ts_;
  std::vector<uint8_t> flags_;
  size_t live_ = 0;
  size_t dead_ = 0;
  // Column indexes are valid while their version equals this; rows appended since an index
  // was read are listed when it is read next (rows removed by then are never listed), and
  // removed or subsumed rows are skipped when read, so only compaction changes it.
  uint64_t version_ = 0;
  // Open-addressing hash of the input columns: the low half of a slot holds row + 1 (0 empty,
  // kTomb removed), the high half the high half of the row's hash, which also gives the
  // position where its probe starts.
  std::vector<uint64_t> slots_;
  size_t slots_used_ = 0;
  std::vector<ColumnIndex> indexes_;  // one per mask of key columns; a table has few
};

}  // namespace eqsat
