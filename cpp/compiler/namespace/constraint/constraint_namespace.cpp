#include "compiler/namespace/constraint/constraint_namespace.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "numbers/number_conversion.h"
#include "support/internal_error.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"

namespace bq::compiler {

namespace {

using Error = diagnostics::ConstraintNamespaceErrorMessage;

// The component of an exact integer item is the integer; any other item gets its rank of
// first appearance at its position (integers and ranks share one number line).
std::int64_t ommx_component(ConstraintFamily::InternedValues& interned, const SubscriptItem& item) {
  if (const auto* constant = std::get_if<SubscriptItem::Constant>(&item.value)) {
    if (auto exact = numbers::number_to_i64(constant->value)) return *exact;
  }
  return static_cast<std::int64_t>(interned.insert(item).first);
}

// Whether the items of a registration's one position can take their ranks as components
// without being interned: distinct strings (nothing else reads as an integer or can equal
// another item of another kind) into a position with no values yet. The labels of a category
// label (label cells) are such strings, its integer labels integer cells.
bool items_are_their_ranks(const ConstraintFamily& family, const CompactSubscripts& compact) {
  if (compact.arity() != 1 || !compact.known_distinct() || !(*family.positions)[0].empty())
    return false;
  if (compact.label_cell_count() > 0) return compact.item_count() == 0;
  return compact.item_count() > 0 && compact.text_item_count() == compact.item_count();
}

// The values interned at each position, the first block's pending items taken in first. A
// Ctrl-C while they are taken in leaves them pending.
std::vector<ConstraintFamily::InternedValues>& interned_positions(ConstraintFamily& family,
                                                                  std::size_t arity) {
  if (!family.positions) family.positions.emplace(arity);
  if (family.first_items_pending) {
    const CompactSubscripts& first = *family.blocks.front().compact;
    ConstraintFamily::InternedValues values;
    values.reserve(first.item_count() + first.label_cell_count());
    for (std::size_t n = 0; n < first.item_count(); ++n) {
      support::poll_interrupt();
      values.insert(first.item_at(n));
    }
    // A block of labels holds no items: its labels in the order of their cells.
    for (std::size_t k = 0; first.label_cell_count() > 0 && k < first.size(); ++k) {
      support::poll_interrupt();
      if (first.is_label(k, 0)) values.insert(first.item_value(k, 0));
    }
    (*family.positions)[0] = std::move(values);
    family.first_items_pending = false;
  }
  return *family.positions;
}

// The block and position in it of a registered subscript.
std::optional<std::pair<std::size_t, std::size_t>> locate(const ConstraintFamily& family,
                                                          const ConstraintSubscript& subscript) {
  ensure_indexed(family);
  const auto found = family.index.find(subscript);
  if (found == family.index.end()) return std::nullopt;
  const auto [block, position] = found->second;
  support::check_invariant(block < family.blocks.size() && position < family.blocks[block].size(),
                           "constraint index entry points outside its blocks");
  return found->second;
}

using Found = std::pair<std::uint64_t, const SharedDefinition*>;

Found instance_at(const ConstraintFamily& family, ConstraintFamily::Location at) {
  const DefinitionBlock& b = family.blocks[at.first];
  return Found{b.start + at.second, &b.definition_of(at.second)};
}

// The index records `at` as the latest instance of its subscript; an earlier one makes the
// subscript a repeated one.
void index_instance(const ConstraintFamily& family, const ConstraintSubscript& subscript,
                    ConstraintFamily::Location at) {
  const auto [entry, inserted] = family.index.try_emplace(subscript, at);
  if (!inserted) {
    family.repeats.try_emplace(subscript, std::vector{entry->second}).first->second.push_back(at);
    entry->second = at;
  }
}

// The length of the subscripts of a family's first block.
std::size_t first_arity(const ConstraintFamily& family) {
  const DefinitionBlock& first = family.blocks.front();
  return first.compact ? first.compact->arity() : first.new_defs.front().first.size();
}

// Whether the family is one block of subscripts known to be distinct, so that an instance's
// position in it answers a lookup of its subscript without the index.
bool one_distinct_block(const ConstraintFamily& family) {
  return family.blocks.size() == 1 && family.blocks.front().compact &&
         family.blocks.front().compact->known_distinct();
}

// The ids one registration takes from earlier ones. Each occurrence of a subscript takes the
// next id the subscript received before, and a new one once those are used up.
class EarlierIds {
 public:
  explicit EarlierIds(const ConstraintFamily& family) : family_(family) { ensure_indexed(family); }

  std::optional<Found> take(const ConstraintSubscript& subscript) {
    if (!family_.repeats.empty()) {
      if (const auto r = family_.repeats.find(subscript); r != family_.repeats.end()) {
        std::size_t& used = repeats_used_[&r->second];
        if (used == r->second.size()) return std::nullopt;
        return instance_at(family_, r->second[used++]);
      }
    }
    const auto at = locate(family_, subscript);
    if (!at) return std::nullopt;
    const Found found = instance_at(family_, *at);
    if (taken(found.first)) return std::nullopt;
    mark_taken(found.first);
    return found;
  }

 private:
  // Ids found for a recompiled family come in ascending order, so the set of taken ids is
  // built only once an id is not above every id taken before.
  bool taken(std::uint64_t id) {
    if (!highest_ || id > *highest_) return false;
    if (!set_built_) {
      taken_set_.insert(taken_list_.begin(), taken_list_.end());
      set_built_ = true;
    }
    return taken_set_.contains(id);
  }
  void mark_taken(std::uint64_t id) {
    if (!highest_ || id > *highest_) highest_ = id;
    if (set_built_) {
      taken_set_.insert(id);
    } else {
      taken_list_.push_back(id);
    }
  }

  const ConstraintFamily& family_;
  std::unordered_map<const std::vector<ConstraintFamily::Location>*, std::size_t> repeats_used_;
  std::optional<std::uint64_t> highest_;
  std::vector<std::uint64_t> taken_list_;
  std::unordered_set<std::uint64_t> taken_set_;
  bool set_built_ = false;
};

}  // namespace

// A Ctrl-C between two instances leaves the index as far as it came: the next call goes on
// from there.
void ensure_indexed(const ConstraintFamily& family) {
  if (family.indexed_blocks == family.blocks.size()) return;
  for (std::size_t b = family.indexed_blocks; b < family.blocks.size(); ++b) {
    const DefinitionBlock& block = family.blocks[b];
    if (family.indexed_in_block == 0) family.index.reserve(family.index.size() + block.size());
    for (std::size_t& j = family.indexed_in_block; j < block.size(); ++j) {
      support::poll_interrupt();
      index_instance(family, block.subscript(j), ConstraintFamily::Location{b, j});
    }
    family.indexed_in_block = 0;
    family.indexed_blocks = b + 1;
  }
}

std::optional<std::pair<std::uint64_t, const SharedDefinition*>> lookup(
    const ConstraintFamily& family, const ConstraintSubscript& subscript) {
  const auto at = locate(family, subscript);
  if (!at) return std::nullopt;
  return instance_at(family, *at);
}

std::expected<std::vector<RegisteredInstance>, Error> ConstraintNamespace::register_instances(
    std::string name, std::vector<ConstraintSubscript> subscripts,
    const SharedDefinition& definition) {
  take_in(name);
  ConstraintFamily& family = family_of(name);
  std::vector<RegisteredInstance> result(subscripts.size());

  if (!subscripts.empty()) {
    std::optional<std::size_t> expected;
    if (!family.blocks.empty()) expected = first_arity(family);
    for (std::size_t k = 0; k < subscripts.size(); ++k) {
      support::poll_interrupt();
      const ConstraintSubscript& subscript = subscripts[k];
      if (!expected) {
        expected = subscript.size();
      } else if (subscript.size() != *expected) {
        return std::unexpected(Error{Error::SubscriptSizeError{
            name, subscript_record(subscript), static_cast<std::uint64_t>(*expected),
            static_cast<std::uint64_t>(subscript.size())}});
      }
      auto& positions = interned_positions(family, *expected);
      support::check_invariant(positions.size() == subscript.size(),
                               "constraint subscript positions missing");
      std::vector<std::int64_t>& ommx = result[k].ommx_subscript;
      ommx.reserve(subscript.size());
      for (std::size_t i = 0; i < subscript.size(); ++i)
        ommx.push_back(ommx_component(positions[i], subscript[i]));
    }
  }

  // Ids: found subscripts keep theirs; new ones count up from a copy of the counter, which is
  // stored only once every subscript has passed.
  std::uint64_t next = next_id_;
  std::vector<std::size_t> fresh;  // positions in `subscripts` of the new instances
  EarlierIds earlier(family);
  for (std::size_t k = 0; k < subscripts.size(); ++k) {
    support::poll_interrupt();
    if (auto found = earlier.take(subscripts[k])) {
      if (!same_definition(**found->second, *definition)) {
        return std::unexpected(Error{Error::ConflictingDefinition{
            name, subscript_record(subscripts[k]), definition_record(*found->second),
            definition_record(definition)}});
      }
      result[k].id = found->first;
      continue;
    }
    result[k].id = next++;
    fresh.push_back(k);
  }
  ++family.registrations;
  if (fresh.empty()) {
    next_id_ = next;
    return result;
  }
  support::check_invariant(next - next_id_ == fresh.size(),
                           "Internal error: id_range and new_defs must have the same length!");
  DefinitionBlock block;
  block.start = next_id_;
  block.end = next;
  block.new_defs.reserve(fresh.size());
  for (std::size_t j = 0; j < fresh.size(); ++j) {
    support::poll_interrupt();
    block.new_defs.emplace_back(std::move(subscripts[fresh[j]]), definition);
  }
  // The block is the family's before its index takes it in, so that a Ctrl-C while indexing
  // leaves the namespace whole (the instances registered, the index going on at the next
  // lookup).
  family.blocks.push_back(std::move(block));
  next_id_ = next;
  ensure_indexed(family);
  return result;
}

std::expected<RegisteredIds, Error> ConstraintNamespace::register_compact(
    std::string name, const std::shared_ptr<CompactSubscripts>& subscripts,
    const SharedDefinition& definition) {
  CompactSubscripts& compact = *subscripts;
  const std::size_t count = compact.size();
  if (auto lone = register_lone(name, subscripts, definition)) return std::move(*lone);
  take_in(name);
  ConstraintFamily& family = family_of(name);
  if (!family.blocks.empty() || count == 0) {
    std::vector<ConstraintSubscript> listed;
    listed.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      support::poll_interrupt();
      listed.push_back(compact.subscript(k));
    }
    auto registered = register_instances(std::move(name), std::move(listed), definition);
    if (!registered) return std::unexpected(std::move(registered.error()));
    RegisteredIds ids;
    bool consecutive = true;
    for (std::size_t k = 0; k < count; ++k) {
      support::poll_interrupt();
      const RegisteredInstance& instance = (*registered)[k];
      consecutive = consecutive && instance.id == (*registered)[0].id + k;
      for (std::size_t i = 0; i < compact.arity(); ++i)
        if (!compact.is_integer(k, i)) compact.set_component(k, i, instance.ommx_subscript[i]);
    }
    if (consecutive && count > 0) {
      ids.first = (*registered)[0].id;
    } else {
      ids.ids.reserve(count);
      for (const RegisteredInstance& instance : *registered) ids.ids.push_back(instance.id);
    }
    return ids;
  }
  // A name not taken: no subscript can be found, every instance takes the next id.
  if (!family.positions) family.positions.emplace(compact.arity());
  if (items_are_their_ranks(family, compact)) {
    for (std::size_t n = 0; n < compact.item_count(); ++n)
      compact.set_item_component(n, static_cast<std::int64_t>(n));
    std::int64_t rank = 0;
    for (std::size_t k = 0; compact.label_cell_count() > 0 && k < count; ++k) {
      support::poll_interrupt();
      if (compact.is_label(k, 0)) compact.set_component(k, 0, rank++);
    }
    family.first_items_pending = true;
  } else if (compact.labels_only() && compact.label_cell_count() > 0) {
    // Each position's labels by themselves: a position's ranks do not depend on another's.
    auto& positions = *family.positions;
    for (std::size_t i = 0; i < compact.arity(); ++i)
      if (const LabelTexts* texts = compact.position_labels(i))
        compact.rank_labels(
            i, [&](std::size_t label) { return ommx_component(positions[i], texts->item(label)); });
  } else if (compact.has_non_integers()) {
    auto& positions = *family.positions;
    // Room at once at the positions holding items, for as many values as instances (a label
    // cell's set has its own count of labels).
    for (std::size_t i = 0; i < compact.arity(); ++i)
      if (!compact.is_integer(0, i) && !compact.is_label(0, i))
        positions[i].reserve(positions[i].size() + count);
    constexpr std::size_t kAhead = 8;  // the values' lookups prefetched so far ahead
    for (std::size_t k = 0; k < count; ++k) {
      support::poll_interrupt();
      for (std::size_t i = 0; i < compact.arity(); ++i) {
        if (compact.is_integer(k, i)) continue;
        // A label takes its rank of first appearance once, at its first cell.
        if (compact.is_label(k, i)) {
          if (!compact.label_component_set(k, i))
            compact.set_component(k, i, ommx_component(positions[i], compact.item_value(k, i)));
          continue;
        }
        if (k + kAhead < count && !compact.is_integer(k + kAhead, i) &&
            !compact.is_label(k + kAhead, i))
          positions[i].prefetch(compact.item(k + kAhead, i));
        compact.set_item_component(compact.item_index(k, i),
                                   ommx_component(positions[i], compact.item(k, i)));
      }
    }
  }
  ++family.registrations;
  DefinitionBlock block;
  block.compact = subscripts;
  block.definition = definition;
  block.start = next_id_;
  block.end = next_id_ + count;
  family.blocks.push_back(std::move(block));
  RegisteredIds ids;
  ids.first = next_id_;
  next_id_ += count;
  return ids;
}

std::optional<RegisteredIds> ConstraintNamespace::register_lone(
    std::string_view name, const std::shared_ptr<CompactSubscripts>& subscripts,
    const SharedDefinition& definition) {
  if (subscripts->arity() != 0 || subscripts->size() != 1) return std::nullopt;
  const std::optional<bool> above = lone_name_place(name);
  if (!above) return std::nullopt;
  RegisteredIds ids;
  ids.first = add_lone(name, subscripts, definition, *above);
  return ids;
}

std::optional<std::uint64_t> ConstraintNamespace::register_lone_row(
    std::string_view name, const SharedDefinition& definition) {
  const std::optional<bool> above = lone_name_place(name);
  if (!above) return std::nullopt;
  return add_lone(name, nullptr, definition, *above);
}

std::optional<std::uint64_t> ConstraintNamespace::register_lone_row(std::string_view name,
                                                                    const ConstraintCell& row) {
  const std::optional<bool> above = lone_name_place(name);
  if (!above) return std::nullopt;
  lone_.add_row(name, row, next_id_, !*above);
  return next_id_++;
}

std::optional<bool> ConstraintNamespace::lone_name_place(std::string_view name) {
  if (lone_.full()) return std::nullopt;
  const bool above = above_every_name(name);
  if ((!above && (lone_.find(name).has_value() || families_.contains(std::string(name)))) ||
      !support::fast_road(support::FastRoad::kLoneNames))
    return std::nullopt;
  return above;
}

std::uint64_t ConstraintNamespace::add_lone(std::string_view name,
                                            std::shared_ptr<const CompactSubscripts> subscripts,
                                            const SharedDefinition& definition, bool above) {
  lone_.add(name, std::move(subscripts), definition, next_id_, !above);
  return next_id_++;
}

bool ConstraintNamespace::above_every_name(std::string_view name) {
  const bool first = families_.empty() && lone_.empty() && greatest_.empty();
  if (!first && name <= std::string_view(greatest_)) return false;
  greatest_.assign(name);
  return true;
}

ConstraintFamily& ConstraintNamespace::family_of(const std::string& name) {
  above_every_name(name);
  if (families_room_ > 0) {
    families_.reserve(families_.size() + std::exchange(families_room_, 0));
  }
  return families_[name];
}

void ConstraintNamespace::take_in(std::string_view name) const {
  LoneNames::Entry entry;
  if (!lone_.take(name, entry)) return;
  // What register_compact makes of one empty subscript under a name not taken before.
  ConstraintFamily& family = families_[std::move(entry.name)];
  family.positions.emplace(0);
  family.registrations = 1;
  DefinitionBlock block;
  if (!entry.subscripts) {
    // A row of a batch, whose family keeps the rows' subscripts together.
    auto one = std::make_shared<CompactSubscripts>(0);
    one->end_instance();
    one->set_known_distinct(true);
    entry.subscripts = std::move(one);
  }
  block.compact = std::move(entry.subscripts);
  block.definition = std::move(entry.definition);
  block.start = entry.id;
  block.end = entry.id + 1;
  family.blocks.push_back(std::move(block));
}

std::unordered_map<std::string, ConstraintFamily>::const_iterator ConstraintNamespace::find_family(
    std::string_view name) const {
  if (!lone_.empty()) take_in(name);
  return families_.find(std::string(name));
}

std::optional<std::optional<std::uint64_t>> ConstraintNamespace::lone_id_of(
    std::string_view name, const ConstraintSubscript& subscript,
    ConstraintLookupCursor* cursor) const {
  if (lone_.empty()) return std::nullopt;
  const std::optional<std::uint64_t> lone =
      cursor != nullptr ? lone_.find(name, cursor->next_lone_) : lone_.find(name);
  if (!lone) return std::nullopt;
  return subscript.empty() ? lone : std::nullopt;
}

std::optional<std::uint64_t> ConstraintNamespace::id_of(
    const std::string& name, const ConstraintSubscript& subscript) const {
  if (const std::optional<std::optional<std::uint64_t>> lone = lone_id_of(name, subscript))
    return *lone;
  const auto family = find_family(name);
  if (family == families_.end()) return std::nullopt;
  if (auto found = lookup(family->second, subscript)) return found->first;
  return std::nullopt;
}

const ConstraintFamily* ConstraintNamespace::cursor_family(std::string_view name,
                                                           ConstraintLookupCursor& cursor) const {
  if (cursor.family_ == nullptr || cursor.name_ != name) {
    const auto family = find_family(name);
    if (family == families_.end()) return nullptr;
    cursor.name_ = name;
    cursor.family_ = &family->second;
    cursor.block_ = 0;
    cursor.next_position_ = 0;
  }
  return cursor.family_;
}

std::size_t ConstraintNamespace::ids_of_integer_run(std::string_view name, std::int64_t first,
                                                    std::size_t count,
                                                    ConstraintLookupCursor& cursor,
                                                    std::uint64_t& first_id) const {
  const ConstraintFamily* family = cursor_family(name, cursor);
  if (family == nullptr) return 0;
  // What `id_of` finds at the cursor, for integer cells equal to the integers.
  const bool distinct = one_distinct_block(*family);
  if (!distinct) ensure_indexed(*family);
  if ((!distinct && !family->repeats.empty()) || cursor.block_ >= family->blocks.size()) return 0;
  const DefinitionBlock& block = family->blocks[cursor.block_];
  if (!block.compact || block.compact->arity() != 1) return 0;
  const CompactSubscripts& cells = *block.compact;
  std::size_t position = cursor.next_position_;
  first_id = block.start + position;
  // Cells of integers only, the usual family: a whole stretch compared without a branch a cell.
  if (!cells.has_non_integers() && count <= cells.size() - std::min(position, cells.size())) {
    const std::int64_t* at = cells.cells().data() + position;
    bool run = true;
    for (std::size_t k = 0; k < count; ++k) run &= at[k] == first + static_cast<std::int64_t>(k);
    if (run) {
      cursor.next_position_ = position + count;
      return count;
    }
  }
  std::size_t found = 0;
  while (found < count && position < cells.size() && cells.is_integer(position, 0) &&
         cells.integer(position, 0) == first + static_cast<std::int64_t>(found)) {
    ++found;
    ++position;
  }
  cursor.next_position_ = position;
  return found;
}

std::optional<std::uint64_t> ConstraintNamespace::id_of(std::string_view name,
                                                        const ConstraintSubscript& subscript,
                                                        ConstraintLookupCursor& cursor) const {
  if (const std::optional<std::optional<std::uint64_t>> lone = lone_id_of(name, subscript, &cursor))
    return *lone;
  const ConstraintFamily* found_family = cursor_family(name, cursor);
  if (found_family == nullptr) return std::nullopt;
  const ConstraintFamily& family = *found_family;
  const bool distinct = one_distinct_block(family);
  if (!distinct) ensure_indexed(family);
  if ((distinct || family.repeats.empty()) && cursor.block_ < family.blocks.size()) {
    const DefinitionBlock& block = family.blocks[cursor.block_];
    const std::size_t position = cursor.next_position_;
    if (position < block.size() && block.subscript_is(position, subscript)) {
      ++cursor.next_position_;
      return block.start + position;
    }
  }
  const auto at = locate(family, subscript);
  if (!at) return std::nullopt;
  cursor.block_ = at->first;
  cursor.next_position_ = at->second + 1;
  return family.blocks[at->first].start + at->second;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> ConstraintNamespace::distinct_run(
    std::string_view name) const {
  const auto family = find_family(name);
  if (family == families_.end() || family->second.registrations != 1 ||
      !one_distinct_block(family->second))
    return std::nullopt;
  const DefinitionBlock& block = family->second.blocks.front();
  return std::pair{block.start, block.end};
}

std::expected<std::vector<std::pair<ConstraintSubscript, std::uint64_t>>, Error>
ConstraintNamespace::ids_by_name(const std::string& name) const {
  const auto family = find_family(name);
  if (family == families_.end()) return std::unexpected(Error{Error::UnknownName{name}});
  std::vector<std::pair<ConstraintSubscript, std::uint64_t>> out;
  for (const DefinitionBlock& block : family->second.blocks) {
    for (std::size_t j = 0; j < block.size(); ++j)
      out.emplace_back(block.subscript(j), block.start + j);
  }
  return out;
}

}  // namespace bq::compiler
