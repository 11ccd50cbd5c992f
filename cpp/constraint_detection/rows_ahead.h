// The named rows of a problem read in turn, with the cells of the rows ahead asked for early.
// A Python loop writes each row's definition and typed sides long before a compile reads them,
// and they are cold by then: a row's chain of cells (its entry, its definition, its sides'
// roots) would miss one cell after another. Asking for the definition two names ahead and the
// cells of the next one (its sides' trees, carved one after the other; its sides' roots alone when
// they were not) lets those misses overlap the reading of the row at hand. Prefetches are hints,
// never reads: only a definition already asked for is read, to find its sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/problem.h"
#include "typing/type_terms.h"

namespace bq::constraint_detection {

// Every cache line of the `bytes` at `at`, from the line it starts in. Four lines a step: a
// row's cells span a few dozen lines, and a step a line costs three instructions besides each
// prefetch, more than the prefetches themselves.
[[gnu::always_inline]] inline void prefetch_lines(const void* at, std::size_t bytes) {
  constexpr std::uintptr_t kCacheLine = 64;
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t end = from + bytes;
  std::uintptr_t line = from & ~(kCacheLine - 1);
  for (; line + 3 * kCacheLine < end; line += 4 * kCacheLine) {
    __builtin_prefetch(reinterpret_cast<const void*>(line));
    __builtin_prefetch(reinterpret_cast<const void*>(line + kCacheLine));
    __builtin_prefetch(reinterpret_cast<const void*>(line + 2 * kCacheLine));
    __builtin_prefetch(reinterpret_cast<const void*>(line + 3 * kCacheLine));
  }
  for (; line < end; line += kCacheLine) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// The lines of a typed node's cell asked for (its children are not). Inline: a walk asks for
// each node's children.
[[gnu::always_inline]] inline void prefetch_typed_node(const typing::ExprRef& node) {
  prefetch_lines(node.get(), sizeof(*node.get()));
}

class RowsAhead {
 public:
  // For a walk of `map` from its first entry.
  explicit RowsAhead(const model::ConstraintMap& map);

  // Called as the walk takes its next entry, before the entry is read.
  void step();
  // Whether the cells of the entry taken last were asked for whole (its first definition's
  // sides): a walk of them need not ask for each node's children.
  bool cells_asked() const { return taken_asked_; }

 private:
  model::ConstraintMap::const_iterator end_;
  model::ConstraintMap::const_iterator next_;   // the entry read after the one taken
  model::ConstraintMap::const_iterator after_;  // the one after that
  bool started_ = false;
  // Where the cells of the row read next end (rows_ahead.cpp), once known.
  std::uintptr_t cells_end_ = 0;
  bool taken_asked_ = false;  // the entry taken last's cells were asked for whole
  bool next_asked_ = false;   // the next entry's
  // The most bytes of a row's cells asked for at once: a row of a few dozen nodes.
  static constexpr std::size_t kMostRowBytes = 4096;
};

}  // namespace bq::constraint_detection
