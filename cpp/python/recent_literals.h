// The number literals made last, shared by the calls that would make them again. A loop writes
// the same few numbers at the same sites row after row (`2.5 * x[i]`, `... <= 1`, `x[i, 3]`):
// each row would make a literal cell and release it when the row dies, some 400 instructions.
// A literal is known by its kind, the bits of its value and the span cells of its node and of its
// value, which is all it holds: a hit is the very literal a new one would be, and trees share it
// as they share any cell. An entry holds its literal, and so the span cells it is known by,
// which no other span can take the place of while it is listed. Use with the interpreter lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "python/recent_slot.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

class RecentLiterals {
 public:
  enum class Kind : std::uint8_t { Integer, Float };

  // The literal of `value` (an int64 or the bits of a double) with its node at `node_span` and its
  // value at `value_span`: one listed, or `make()` listed now.
  template <class Make>
  ExpressionTree literal(Kind kind, std::uint64_t value, const ast::SrcSpan& node_span,
                         const ast::SrcSpan& value_span, Make make) {
    const Key key{kind, value, node_span.get_if(), value_span.get_if()};
    Entry& entry = entries_[slot(key)];
    if (entry.literal && entry.key == key) return *entry.literal;
    ExpressionTree made = make();
    entry = Entry{key, made};
    return made;
  }

  // The process's list of coefficients and bounds: never destroyed, so that a literal may still
  // be written while the process exits, after the static objects are gone.
  static RecentLiterals& of_process() {
    static RecentLiterals* literals = new RecentLiterals();
    return *literals;
  }
  // The process's list of subscripts' index literals, apart: a loop's index is new at every row
  // (`x[i]`, `x[i + 1]`), and in the list above would push out a third of the coefficients the
  // rows share (`c[i] * x[i]` over 99 values, two indices a row), each then made again.
  static RecentLiterals& of_indices() {
    static RecentLiterals* literals = new RecentLiterals();
    return *literals;
  }

 private:
  struct Key {
    Kind kind = Kind::Integer;
    std::uint64_t value = 0;
    const void* node_cell = nullptr;
    const void* value_cell = nullptr;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Entry {
    Key key;
    std::optional<ExpressionTree> literal;
  };
  static constexpr int kSlotBits = 9;
  static constexpr std::size_t kEntries = std::size_t{1} << kSlotBits;
  static std::size_t slot(const Key& key) {
    return recent_slot<kSlotBits>(key.value ^ static_cast<std::uint64_t>(key.kind),
                                  reinterpret_cast<std::uintptr_t>(key.node_cell));
  }

  std::array<Entry, kEntries> entries_{};
};

}  // namespace bq::python
