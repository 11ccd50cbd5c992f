#include "compiler/namespace/constraint/lone_names.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

namespace bq::compiler {

namespace {

std::uint64_t name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

// The characters reserved for each name to come (`open12_34`, `conf_1234_5678_3`).
constexpr std::size_t kNameBytesReserved = 16;

// Asks for the line of a row's shared count, for writing: a cell made with its count keeps the
// count just before the value. A hint only: another layout makes it ask for a line of no use.
[[gnu::always_inline]] inline void prefetch_count(const ConstraintCell& row) {
  __builtin_prefetch(reinterpret_cast<const char*>(row.get()) - sizeof(void*), 1);
}

}  // namespace

std::size_t LoneNames::slot_of(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.entry == 0) return s;
    if (slot.tag == tag && name_of(slot.entry - 1) == name) return s;
  }
}

void LoneNames::index_added() const {
  if (indexed_ == entries_.size()) return;
  // At most half the slots full once they are in.
  if (2 * entries_.size() > slots_.size())
    place_slots(std::bit_ceil(std::max<std::size_t>(64, 2 * entries_.size())));
  const std::size_t mask = slots_.size() - 1;
  for (; indexed_ < entries_.size(); ++indexed_) {
    const std::uint64_t hash = name_hash(name_of(indexed_));
    std::size_t s = hash & mask;
    while (slots_[s].entry != 0) s = (s + 1) & mask;
    slots_[s] = Slot{tag_of(hash), static_cast<std::uint32_t>(indexed_ + 1)};
  }
}

std::optional<std::uint64_t> LoneNames::find(std::string_view name) const {
  if (held_ == 0) return std::nullopt;
  index_added();
  const Slot& slot = slots_[slot_of(name, name_hash(name))];
  if (slot.entry == 0 || out_[slot.entry - 1]) return std::nullopt;
  return entries_[slot.entry - 1].id;
}

std::size_t LoneNames::find_added(std::string_view name, std::size_t from) const {
  std::size_t low = indexed_;
  std::size_t high = entries_.size();
  if (from > low && from < high && name_of(from - 1) < name) {
    // Gallop from `from`, the entry after one below `name`, then search the bracket found: a
    // walk over every other row of a loop looks up names a few entries apart.
    low = from;
    std::size_t step = 1;
    while (low + step - 1 < high && name_of(low + step - 1) < name) {
      low += step;
      step *= 2;
    }
    high = std::min(high, low + step - 1);
  }
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (name_of(middle) < name)
      low = middle + 1;
    else
      high = middle;
  }
  return low < entries_.size() && name_of(low) == name ? low : entries_.size();
}

std::optional<std::uint64_t> LoneNames::find(std::string_view name, std::size_t& next) const {
  // A walk over every other row (rows of two templates in turn, the rows of one of them named)
  // finds the entry one past it, mostly: the names sort as texts, the rows were added by number.
  if (const std::optional<std::uint64_t> near = find_near(name, next)) return near;
  if (held_ == 0) return std::nullopt;
  // The entries not yet indexed were each added above every name before it, and none was taken
  // out since (taking one indexes them all): ascending, they are searched as they are, where
  // indexing them would hash a million names for a walk that missed once.
  std::size_t found = find_added(name, next);
  if (found == entries_.size() && indexed_ > 0) {
    const Slot& slot = slots_[slot_of(name, name_hash(name))];
    if (slot.entry != 0 && !out_[slot.entry - 1]) found = slot.entry - 1;
  }
  if (found == entries_.size()) return std::nullopt;
  next = found + 1;
  return entries_[found].id;
}

void LoneNames::place_slots(std::size_t slots) const {
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots));
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    const std::uint64_t hash = name_hash(name_of(slot.entry - 1));
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash & mask;
    while (slots_[s].entry != 0) s = (s + 1) & mask;
    slots_[s] = slot;
  }
}

void LoneNames::reserve(std::size_t names) {
  entries_.reserve(entries_.size() + names);
  // The text's room too, at a row name's usual length: grown by doubling from empty, the text
  // of 10^5 names is copied a dozen times into memory touched for the first time (room not
  // written to is never touched).
  names_.reserve(entries_.size() + names, names_.text_size() + names * kNameBytesReserved);
  out_.reserve(out_.size() + names);
  cells_.reserve(cells_.size() + names);
  // The slots are not: they grow as entries go into the index, which rows named in order,
  // added above every name before, never do unless a lookup needs them.
}

void LoneNames::add(std::string_view name, std::shared_ptr<const CompactSubscripts> subscripts,
                    SharedDefinition definition, std::uint64_t id, bool indexed) {
  if (subscripts) subscripts_.emplace_back(entries_.size(), std::move(subscripts));
  cells_.push_back(false);
  add_held(name, Held{.definition = std::move(definition), .id = id}, indexed);
}

void LoneNames::add_row(std::string_view name, const ConstraintCell& row, std::uint64_t id,
                        bool indexed) {
  // The row's cell alone, which the problem holds anyway: no definition made for each of 10^5
  // rows, which are taken out only when their names are met again. Nor its shared count raised
  // as it comes: detection reads the rows on its own thread meanwhile, and each count written
  // beside the row it reads had the row's cache line taken from one core to the other.
  cells_.push_back(true);
  add_held(name,
           Held{.definition = std::shared_ptr<const void>(std::shared_ptr<const void>(), &row),
                .id = id},
           indexed);
}

// With the prefetch for writing where the processor has it (another takes it as no instruction):
// one for reading leaves the count's line shared with the thread that read the row, and the
// count's write waits for the line to be taken from it.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("prfchw")]]
#endif
void LoneNames::hold_rows() noexcept {
  // Each count is on a line of its row's cells, cold by now or read by another thread: the
  // holder's pointer is asked for two rows' leads ahead, the count's line a lead ahead, for
  // writing, so that the misses overlap.
  constexpr std::size_t kLead = 24;
  const std::size_t end = entries_.size();
  for (std::size_t entry = first_borrowed_; entry < end; ++entry) {
    if (entry + 2 * kLead < end)
      if (const ConstraintCell* ahead = borrowed_row(entry + 2 * kLead)) __builtin_prefetch(ahead);
    if (entry + kLead < end)
      if (const ConstraintCell* ahead = borrowed_row(entry + kLead)) prefetch_count(*ahead);
    if (const ConstraintCell* row = borrowed_row(entry)) entries_[entry].definition = *row;
  }
  first_borrowed_ = end;
}

void LoneNames::add_held(std::string_view name, Held held, bool indexed) {
  ++held_;
  out_.push_back(false);
  names_.push_back(name);
  // Left out of the index, it takes no slot either: the slots grow as entries go in, so that
  // the rows of a loop named in order are neither hashed nor given slots (16 bytes a row, and
  // the tables they grew through) unless a lookup comes to need them.
  if (!indexed) {
    entries_.push_back(std::move(held));
    return;
  }
  index_added();
  if (2 * (entries_.size() + 1) > slots_.size())
    place_slots(std::bit_ceil(std::max<std::size_t>(64, 2 * (entries_.size() + 1))));
  const std::uint64_t hash = name_hash(name);
  const std::size_t s = slot_of(name, hash);
  // A name taken out keeps its slot (an open index cannot free one) and is added afresh there.
  entries_.push_back(std::move(held));
  slots_[s] = Slot{tag_of(hash), static_cast<std::uint32_t>(entries_.size())};
  indexed_ = entries_.size();
}

bool LoneNames::take(std::string_view name, Entry& out) {
  if (held_ == 0) return false;
  index_added();
  const Slot& slot = slots_[slot_of(name, name_hash(name))];
  if (slot.entry == 0 || out_[slot.entry - 1]) return false;
  const std::size_t entry = slot.entry - 1;
  Held& held = entries_[entry];
  if (const ConstraintCell* row = borrowed_row(entry)) held.definition = *row;
  out_[entry] = true;
  --held_;
  // The name stays among the names: the slot still compares by it.
  out.name = std::string(name_of(entry));
  const auto given =
      std::lower_bound(subscripts_.begin(), subscripts_.end(), entry,
                       [](const auto& kept, std::size_t number) { return kept.first < number; });
  out.subscripts = given != subscripts_.end() && given->first == entry
                       ? std::move(given->second)
                       : std::shared_ptr<const CompactSubscripts>();
  out.definition =
      cells_[entry]
          ? row_definition(
                std::static_pointer_cast<ConstraintCell::element_type>(std::move(held.definition)))
          : std::static_pointer_cast<const ConstraintDefinition>(std::move(held.definition));
  out.id = held.id;
  return true;
}

}  // namespace bq::compiler
