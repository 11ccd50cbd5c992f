// The subscripts of an item by one int made last at each site (`y[j]` in `x[i, j] <= y[j]`,
// `w[c]` in `x[v, c] <= w[c]`), shared by the rows that would make them again. A loop's rows
// subscript a vector by the same few indices at the same site: each row would make the node and
// its index and release them when the row dies, some 300 instructions. Such a node is made of
// its body's cell, the index's value and the site's span cell alone (its index literal and the
// literal's span come from those), so a node listed under the same three is the very node a new
// one would be. An entry holds its node, and so the cells it is known by, which no other cell
// can take the address of while it is listed. A node is listed the second time its key is met
// in a row, and subscripts of several indices are never listed: both are mostly a row's own
// (`x[i + 1]`, `x[i, j]`), and holding them would only push out those that recur. Use with the
// interpreter lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "python/recent_slot.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

class RecentSubscripts {
 public:
  // The subscript of the body whose cell is `body_cell` by `index` at the site whose span is
  // `span_cell`: one listed, or what `make()` gives (nullopt with the error set), listed when its
  // key was met last in its slot. The cells, not the body and the span: `make()` may move both
  // into the node it makes.
  template <class Make>
  std::optional<ExpressionTree> subscript(const void* body_cell, std::int64_t index,
                                          const ast::RealSrcSpan* span_cell, Make make) {
    const Key key{body_cell, static_cast<std::uint64_t>(index), span_cell};
    Entry& entry = entries_[slot(key)];
    const bool met = entry.key == key;
    if (met && entry.node) return *entry.node;
    std::optional<ExpressionTree> made = make();
    if (!made) return made;
    if (met) {
      entry.node = *made;
    } else {
      // Met once: the key alone, so that a row's own subscript (`x[i + 1]`) is neither held nor
      // pushes out a node that recurs. A key whose cells died meanwhile may be met again by new
      // cells at their addresses: the node then kept is still the one made of those cells.
      entry.key = key;
      entry.node.reset();
    }
    return made;
  }

  // The process's list: never destroyed, so that a subscript may still be written while the
  // process exits, after the static objects are gone.
  static RecentSubscripts& of_process() {
    static RecentSubscripts* subscripts = new RecentSubscripts();
    return *subscripts;
  }

 private:
  struct Key {
    const void* body = nullptr;
    std::uint64_t index = 0;
    const void* span_cell = nullptr;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Entry {
    Key key;
    std::optional<ExpressionTree> node;
  };
  static constexpr int kSlotBits = 9;
  static constexpr std::size_t kEntries = std::size_t{1} << kSlotBits;
  // The sites of one item, and the items of one site, start apart.
  static std::size_t slot(const Key& key) {
    return recent_slot<kSlotBits>(key.index, reinterpret_cast<std::uintptr_t>(key.span_cell) ^
                                                 reinterpret_cast<std::uintptr_t>(key.body) * 31);
  }

  std::array<Entry, kEntries> entries_{};
};

}  // namespace bq::python
