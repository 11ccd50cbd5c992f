// The names of constraints of one instance each (a constraint per row of a Python loop), kept in
// a flat list with an open index of their hashes instead of a family of the name map each: the
// registration of such a name is a probe and an append. A name is taken into the map (given its
// family) when anything but such a registration reads or registers it. The names are held one
// after the other in one text, not each in a string of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/namespace/constraint/compact_subscripts.h"
#include "compiler/namespace/constraint/constraint_definition.h"
#include "support/packed_names.h"

namespace bq::compiler {

class LoneNames {
 public:
  struct Entry {
    std::string name;
    // Of one empty subscript; none for a row whose family holds its subscript with others'.
    std::shared_ptr<const CompactSubscripts> subscripts;
    SharedDefinition definition;
    std::uint64_t id = 0;
  };

  // The id of the entry of `name`, none when it holds none (or it was taken out).
  std::optional<std::uint64_t> find(std::string_view name) const;
  // The same, looked for first at entry `next` (where the last lookup of a walk ended) and
  // `next` set past the entry found: a walk over names in the order they were added (the rows
  // of a loop, named in order) finds each by one comparison, without hashing it.
  std::optional<std::uint64_t> find(std::string_view name, std::size_t& next) const;
  // What that finds at entry `next` or the one past it (its first two looks), else none without
  // searching: a hint's rows named in their order take it before the search.
  std::optional<std::uint64_t> find_near(std::string_view name, std::size_t& next) const {
    if (held_ == 0) return std::nullopt;
    for (const std::size_t at : {next, next + 1})
      if (at < entries_.size() && !out_[at] && name_of(at) == name) {
        next = at + 1;
        return entries_[at].id;
      }
    return std::nullopt;
  }
  // Adds the entry of a name it does not hold; `indexed` false leaves it out of the index until
  // a lookup needs it (for a name known to be new: the caller saw it above every name before).
  // The name is read in place: its one copy is among the names.
  void add(std::string_view name, std::shared_ptr<const CompactSubscripts> subscripts,
           SharedDefinition definition, std::uint64_t id, bool indexed = true);
  // The same for a row (is_user_row) without subscripts, kept as its problem's cell: its
  // definition (row_definition) is made when the entry is taken out. The cell is read through
  // `row`, its holder's pointer, until hold_rows takes its reference: the holder keeps it in
  // place and unchanged until then.
  void add_row(std::string_view name, const ConstraintCell& row, std::uint64_t id, bool indexed);
  // The rows added since the last call take their references, all at once.
  void hold_rows() noexcept;
  // Takes the entry of `name` out (it then finds no entry of it); false when it holds none.
  bool take(std::string_view name, Entry& out);
  bool empty() const { return held_ == 0; }
  // Whether it can number no more entries.
  bool full() const { return entries_.size() >= kMostEntries; }
  // Room for `names` more entries (their slots grow when they go into the index).
  void reserve(std::size_t names);

 private:
  static constexpr std::size_t kMostEntries = (std::size_t{1} << 32) - 2;
  struct Slot {
    std::uint32_t tag = 0;    // the hash's high bits
    std::uint32_t entry = 0;  // the entry's number plus one; 0 for an empty slot
  };
  // An entry as held: its name is names_[its number], its subscripts among `subscripts_`, and
  // its definition a ConstraintDefinition or, for an entry of `cells_`, a ConstraintCell. A row
  // not held yet (from `first_borrowed_` on) has a definition that owns nothing and points at
  // its holder's ConstraintCell.
  struct Held {
    std::shared_ptr<const void> definition;
    std::uint64_t id = 0;
  };
  // The holder's pointer of an entry that is a row not held yet, else null.
  const ConstraintCell* borrowed_row(std::size_t entry) const {
    if (entry < first_borrowed_ || !cells_[entry] || out_[entry]) return nullptr;
    return static_cast<const ConstraintCell*>(entries_[entry].definition.get());
  }
  // What add and add_row do but for the definition's kind.
  void add_held(std::string_view name, Held held, bool indexed);

  std::string_view name_of(std::size_t entry) const { return names_[entry]; }
  // The entry of `name` among those added after the last one taken into the index (they
  // ascend), or entries_.size() when none is; searched from `from` on when the entry before it
  // is below `name` (0: from the first).
  std::size_t find_added(std::string_view name, std::size_t from = 0) const;
  // The slot of `name` (of hash `hash`): its entry's, or the empty one where it would go.
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;
  // The slots, `slots` of them (a power of two), the indexed entries' placed again.
  void place_slots(std::size_t slots) const;
  // The entries added since the last lookup taken into the index, the slots grown first to
  // twice the entries at least.
  void index_added() const;

  std::vector<Held> entries_;
  // The entries given subscripts, by number (ascending), with them: a row has none, and a null
  // pointer beside each of 10^5 rows took 16 bytes a row.
  std::vector<std::pair<std::size_t, std::shared_ptr<const CompactSubscripts>>> subscripts_;
  support::PackedNames names_;
  std::vector<bool> out_;    // entries taken out, by number
  std::vector<bool> cells_;  // entries held as a row's cell, by number
  // Taken in by lookups, which are const.
  mutable std::vector<Slot> slots_;
  mutable std::size_t indexed_ = 0;  // entries in the index, the first ones
  std::size_t held_ = 0;
  std::size_t first_borrowed_ = 0;  // the rows before it are held
};

}  // namespace bq::compiler
