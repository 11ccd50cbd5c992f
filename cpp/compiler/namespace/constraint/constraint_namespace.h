// The constraints a compiler has produced: for each constraint name, every instance's
// subscript, the definition it came from and its id. Recompiling the same constraint returns
// the ids it received the first time; another definition under a taken name and subscript is
// refused. Ids come from one counter per namespace, so they are unique across names.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/namespace/constraint/compact_subscripts.h"
#include "compiler/namespace/constraint/constraint_definition.h"
#include "compiler/namespace/constraint/constraint_subscript.h"
#include "compiler/namespace/constraint/lone_names.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "support/ordered_set.h"

namespace bq::compiler {

// The instances one successful registration added: instance j has id `start + j`. A block
// registered in one piece under a name not taken before keeps its subscripts compactly, all of
// one definition; the family's index takes them in only when a lookup needs it.
struct DefinitionBlock {
  std::vector<std::pair<ConstraintSubscript, SharedDefinition>> new_defs;
  std::shared_ptr<const CompactSubscripts> compact;
  SharedDefinition definition;  // of a compact block
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  std::size_t size() const { return compact ? compact->size() : new_defs.size(); }
  ConstraintSubscript subscript(std::size_t j) const {
    return compact ? compact->subscript(j) : new_defs[j].first;
  }
  bool subscript_is(std::size_t j, const ConstraintSubscript& subscript) const {
    return compact ? compact->equals(j, subscript) : new_defs[j].first == subscript;
  }
  const SharedDefinition& definition_of(std::size_t j) const {
    return compact ? definition : new_defs[j].second;
  }
};

struct ConstraintFamily {
  std::vector<DefinitionBlock> blocks;
  // The registrations that passed, those that added no instance (a family over an empty domain)
  // included.
  std::size_t registrations = 0;
  // Per subscript position, the values met there that are not exact integers, in the order
  // first met: the OMMX subscript component of each is its position (its rank of first
  // appearance). Absent until the first registration with a non-empty subscript.
  using InternedValues = support::OrderedSet<SubscriptItem, containers::SubscriptValueHash,
                                             containers::SubscriptValueEq>;
  std::optional<std::vector<InternedValues>> positions;
  // Whether the first block's items (one position, distinct strings) are not interned yet: the
  // component of its n-th item is n, and they become the position's values when a later
  // registration needs them.
  bool first_items_pending = false;
  using Location = std::pair<std::size_t, std::size_t>;  // (block number, position in it)
  template <class Mapped>
  using BySubscript = std::unordered_map<ConstraintSubscript, Mapped, ConstraintSubscriptHash,
                                         ConstraintSubscriptEq>;
  // Subscript -> its latest instance, for the blocks before `indexed_blocks` (compact blocks
  // are taken in when a lookup first needs them; ensure_indexed).
  mutable BySubscript<Location> index;
  // Every instance, oldest first, of each subscript a registration named more than once. A
  // later registration gives the k-th occurrence of such a subscript the k-th of these ids;
  // while this is not empty an instance's position in its block no longer answers a lookup of
  // its subscript.
  mutable BySubscript<std::vector<Location>> repeats;
  mutable std::size_t indexed_blocks = 0;
  mutable std::size_t indexed_in_block = 0;  // instances of block `indexed_blocks` indexed
};

// Takes the blocks not yet in the family's index into it.
void ensure_indexed(const ConstraintFamily& family);

// Where a walk of lookups last found an instance. Lookups in the order the instances were
// registered (a family resolved over the domain it was defined on) find each next instance by
// one comparison instead of hashing its subscript.
class ConstraintLookupCursor {
  friend class ConstraintNamespace;
  std::string name_;
  const ConstraintFamily* family_ = nullptr;
  std::size_t block_ = 0;
  std::size_t next_position_ = 0;
  std::size_t next_lone_ = 0;  // the lone name after the last one found
};

// One registered instance: its id and the integer subscript an OMMX constraint carries.
struct RegisteredInstance {
  std::uint64_t id = 0;
  std::vector<std::int64_t> ommx_subscript;
};

// The ids of a registration of compact subscripts: instance k has id `first + k`, or `ids[k]`
// when `ids` is not empty.
struct RegisteredIds {
  std::uint64_t first = 0;
  std::vector<std::uint64_t> ids;
  std::uint64_t id(std::size_t k) const { return ids.empty() ? first + k : ids[k]; }
};

class ConstraintNamespace {
 public:
  // Ids for the given subscripts of one constraint, in order. All subscripts of a name have one
  // length (else SubscriptSizeError, CE 303); a taken subscript with another definition is
  // ConflictingDefinition (CE 302). A subscript repeated within one call receives two ids: the
  // k-th occurrence takes the k-th id the subscript received before, or a new one.
  // A failure consumes no id; the (possibly new, empty) family and values interned before the
  // failing subscript stay.
  std::expected<std::vector<RegisteredInstance>, diagnostics::ConstraintNamespaceErrorMessage>
  register_instances(std::string name, std::vector<ConstraintSubscript> subscripts,
                     const SharedDefinition& definition);

  // The same registration of the instances of `subscripts` (in their order), whose item
  // components it sets. Under a name not taken before, the instances take the next ids in
  // order and the subscripts are kept as they are; otherwise each is registered as
  // register_instances registers it. One empty subscript under a name not taken before (a
  // constraint per row of a Python loop) is kept among the lone names, not given a family.
  std::expected<RegisteredIds, diagnostics::ConstraintNamespaceErrorMessage> register_compact(
      std::string name, const std::shared_ptr<CompactSubscripts>& subscripts,
      const SharedDefinition& definition);

  // The id of the one instance (of an empty subscript) of a name neither registered nor kept,
  // kept among the lone names as register_compact keeps it; none when that road is not taken
  // (the name is then to be registered otherwise).
  std::optional<std::uint64_t> register_lone_row(std::string_view name,
                                                 const SharedDefinition& definition);
  // The same for a row (is_user_row) of its problem's cell, its definition made when needed.
  // The cell is read through `row` until hold_rows: the caller keeps it in place and unchanged.
  std::optional<std::uint64_t> register_lone_row(std::string_view name, const ConstraintCell& row);
  // The rows registered by their cells since the last call take their references, all at once.
  void hold_rows() noexcept { lone_.hold_rows(); }

  // The id of one instance, or nothing when the name or subscript was never registered.
  std::optional<std::uint64_t> id_of(const std::string& name,
                                     const ConstraintSubscript& subscript) const;
  // The same, through a cursor the caller keeps for a walk of lookups.
  std::optional<std::uint64_t> id_of(std::string_view name, const ConstraintSubscript& subscript,
                                     ConstraintLookupCursor& cursor) const;

  // The id of the lone name `name` (one instance, of the empty subscript) when the cursor's
  // walk finds it at its next place or the one past it, as `id_of` finds it there; none
  // otherwise, whatever `id_of` would find by searching.
  std::optional<std::uint64_t> lone_id_near(std::string_view name,
                                            ConstraintLookupCursor& cursor) const {
    return lone_.find_near(name, cursor.next_lone_);
  }

  // The ids of the instances with the integer subscripts first, first + 1, ... (of a name of
  // one subscript position), as many of the `count` as come one after the other from the
  // cursor in registration order: a family looked up over the range it was defined on, without
  // a subscript made per instance. They are consecutive, `first_id` the first of them. The
  // caller looks the next one up by `id_of`.
  std::size_t ids_of_integer_run(std::string_view name, std::int64_t first, std::size_t count,
                                 ConstraintLookupCursor& cursor, std::uint64_t& first_id) const;

  // The ids [first, end) of a name registered once, in one piece, over subscripts known to be
  // distinct (a family over a range or a product of ranges): every instance of its one
  // definition, in the order of its domain, which a walk of `id_of` over that domain would find
  // one by one. None for a name registered otherwise, or more than once, or never.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> distinct_run(std::string_view name) const;

  // Every instance of a name with its id, in ascending id order; UnknownName (CE 301) when the
  // name was never registered.
  std::expected<std::vector<std::pair<ConstraintSubscript, std::uint64_t>>,
                diagnostics::ConstraintNamespaceErrorMessage>
  ids_by_name(const std::string& name) const;

  std::uint64_t next_id() const { return next_id_; }

  // Room for `names` more constraint names: a model of 10^5 constraints each under its own
  // name would otherwise rehash the map a dozen times as it registers them. The map's room is
  // made when a family is first registered: rows of a loop, each kept among the lone names,
  // would leave its buckets (8 bytes a name, cleared) untouched but for their making.
  void reserve_names(std::size_t names) {
    families_room_ = names;
    lone_.reserve(names);
  }

 private:
  // The family of `name`, kept by the cursor for the walk's next lookups; null when the name
  // was never registered.
  const ConstraintFamily* cursor_family(std::string_view name,
                                        ConstraintLookupCursor& cursor) const;

  // The family of `name`, a lone name taken in first; end() when the name was never registered.
  std::unordered_map<std::string, ConstraintFamily>::const_iterator find_family(
      std::string_view name) const;
  // A lone name's family made in the map, as registering its one instance would have made it.
  void take_in(std::string_view name) const;
  // What `id_of` finds for a lone name, from its entry: the id of its one instance (of the
  // empty subscript), or none for another subscript; nothing when `name` is no lone name. A
  // lookup is no reason to make its family: the hints of 10^5 rows written in a loop name each.
  // A cursor, when given, has the lone name after the last one it found looked at first.
  std::optional<std::optional<std::uint64_t>> lone_id_of(
      std::string_view name, const ConstraintSubscript& subscript,
      ConstraintLookupCursor* cursor = nullptr) const;
  // The one instance of a name that is neither a family's nor a lone one, kept as a lone name;
  // none when the road is not taken.
  std::optional<RegisteredIds> register_lone(std::string_view name,
                                             const std::shared_ptr<CompactSubscripts>& subscripts,
                                             const SharedDefinition& definition);

  // Whether `name` may be kept as a lone name (the road taken, the name neither a family's nor
  // a lone one) and, if so, whether it is above every name before (it then becomes the
  // greatest, as above_every_name makes it).
  std::optional<bool> lone_name_place(std::string_view name);
  // The entry of `name` kept among the lone names under the next id, which it returns.
  std::uint64_t add_lone(std::string_view name, std::shared_ptr<const CompactSubscripts> subscripts,
                         const SharedDefinition& definition, bool above);

  // Whether `name` is above every name registered before, so neither a family's nor a lone one
  // (a problem's constraints come in the order of their names); it then becomes the greatest.
  bool above_every_name(std::string_view name);
  // The family of `name` in the map, made when new.
  ConstraintFamily& family_of(const std::string& name);

  // Lone names are taken in by lookups, which are const.
  mutable std::unordered_map<std::string, ConstraintFamily> families_;
  std::size_t families_room_ = 0;  // names reserve_names made no room for in families_ yet
  mutable LoneNames lone_;
  std::string greatest_;  // of the names registered; none registered while families_ and lone_
                          // are empty
  std::uint64_t next_id_ = 0;
};

// The id and stored definition of a subscript in a family, if registered.
std::optional<std::pair<std::uint64_t, const SharedDefinition*>> lookup(
    const ConstraintFamily& family, const ConstraintSubscript& subscript);

}  // namespace bq::compiler
