/*
 * Walks binder patterns recursively, with BVar and FVar nodes as leaves and tuples as the branches
 * it follows. One group of functions counts the bound positions and gathers their hints into a
 * table indexed by position; the other lists named variables or turns them into new positions. The
 * count ties both together: it sizes the table and is also the first position given out when names
 * are closed. Input patterns are left as they are, and closing returns a new pattern.
 */
#include "ast/pattern_ops.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "support/internal_error.h"

namespace bq::ast {

namespace {

// An FVar adds nothing here. Repeated offsets are all kept in visiting order, which is what lets
// pattern_bound_names settle them by overwriting.
template <class P>
void collect_names(const Pattern<P>& pattern,
                   std::vector<std::pair<std::uint64_t, NameHint>>& out) {
  if (const auto* bvar = pattern.template get_if<typename Pattern<P>::BVar>()) {
    out.emplace_back(bvar->var_offset, bvar->name_hint);
  } else if (const auto* tuple = pattern.template get_if<typename Pattern<P>::Tuple>()) {
    for (const PatternRef<P>& member : tuple->patterns) collect_names(member->inner, out);
  }
}

// Appends the names of `pattern`; false when it holds a BVar.
template <class P>
bool collect_free_names(const Pattern<P>& pattern, std::vector<support::Symbol>& out) {
  if (const auto* fvar = pattern.template get_if<typename Pattern<P>::FVar>()) {
    out.push_back(fvar->var);
    return true;
  }
  if (const auto* tuple = pattern.template get_if<typename Pattern<P>::Tuple>()) {
    for (const PatternRef<P>& member : tuple->patterns) {
      // Stops at the first member that fails. `out` then still holds the names met before it, and
      // pattern_free_var_names discards them.
      if (!collect_free_names(member->inner, out)) return false;
    }
    return true;
  }
  return false;
}

// `count` belongs to the whole pattern and is passed down unchanged; counting again per member
// could hand out offsets already taken elsewhere. For (BVar 0, y, x) with names [x, y], count is 1
// and `index` maps x to 0 and y to 1, giving (BVar 0, BVar 2, BVar 1).
template <class P>
Pattern<P> close_pattern(const Pattern<P>& pattern, std::uint64_t count,
                         const std::unordered_map<support::Symbol, std::uint64_t>& index) {
  using Pat = Pattern<P>;
  if (const auto* fvar = pattern.template get_if<typename Pat::FVar>()) {
    auto it = index.find(fvar->var);
    // A name that is not listed stays an FVar.
    if (it == index.end()) return pattern;
    // The new hint has an empty span, while the node keeps its extension. An FVar occurring twice
    // gets the same offset both times.
    return typename Pat::BVar{count + it->second,
                              Located<IrrelevantName>{IrrelevantName{fvar->var}, SrcSpan{}},
                              fvar->ext};
  }
  if (const auto* tuple = pattern.template get_if<typename Pat::Tuple>()) {
    std::vector<PatternRef<P>> members;
    members.reserve(tuple->patterns.size());
    for (const PatternRef<P>& member : tuple->patterns) {
      members.push_back(PatternRef<P>(
          Located<Pat>{close_pattern(member->inner, count, index), member->src_span}));
    }
    return typename Pat::Tuple{std::move(members), tuple->ext};
  }
  return pattern;
}

}  // namespace

// A tuple takes the maximum over its members, not their sum, so gaps count too: (BVar 2, BVar 0)
// has two nodes but yields 3.
template <class P>
std::uint64_t pattern_var_count(const Pattern<P>& pattern) {
  if (const auto* bvar = pattern.template get_if<typename Pattern<P>::BVar>()) {
    return bvar->var_offset + 1;
  }
  std::uint64_t count = 0;
  if (const auto* tuple = pattern.template get_if<typename Pattern<P>::Tuple>()) {
    for (const PatternRef<P>& member : tuple->patterns) {
      count = std::max(count, pattern_var_count(member->inner));
    }
  }
  return count;
}

template <class P>
std::vector<std::pair<std::uint64_t, NameHint>> pattern_names(const Pattern<P>& pattern) {
  std::vector<std::pair<std::uint64_t, NameHint>> out;
  collect_names(pattern, out);
  return out;
}

template <class P>
std::vector<NameHint> pattern_bound_names(const Pattern<P>& pattern) {
  const std::uint64_t count = pattern_var_count(pattern);
  // Slots start without a hint and stay so where no BVar has that offset, such as slot 1 for (BVar
  // 2, BVar 0).
  std::vector<NameHint> table(count);
  for (auto& [position, hint] : pattern_names(pattern)) {
    // The count exceeds every offset unless an offset is the largest 64-bit value, whose successor
    // wraps to 0. This check then throws instead of writing outside the table.
    if (position >= table.size()) {
      support::throw_internal_error("index out of bounds: the len is " +
                                    std::to_string(table.size()) + " but the index is " +
                                    std::to_string(position));
    }
    table[position] = std::move(hint);
  }
  return table;
}

template <class P>
std::vector<std::optional<support::Symbol>> collect_pattern_bound_names(
    const Located<Pattern<P>>& pattern) {
  std::vector<std::optional<support::Symbol>> names;
  for (const NameHint& hint : pattern_bound_names(pattern.inner)) {
    names.push_back(hint ? std::optional(hint->inner.name) : std::nullopt);
  }
  return names;
}

template <class P>
std::optional<std::vector<support::Symbol>> pattern_free_var_names(const Pattern<P>& pattern) {
  std::vector<support::Symbol> names;
  // An empty tuple succeeds with an empty list, which callers must tell apart from nullopt.
  if (!collect_free_names(pattern, names)) return std::nullopt;
  std::unordered_set<support::Symbol> distinct(names.begin(), names.end());
  if (distinct.size() != names.size()) return std::nullopt;
  return names;
}

template <class P>
Pattern<P> abstract_pattern_free_vars(const Pattern<P>& pattern,
                                      std::span<const support::Symbol> names) {
  std::unordered_map<support::Symbol, std::uint64_t> index;
  index.reserve(names.size());
  // A repeated name leaves the map's size unchanged, so the indices have no gaps: [x, y, x, z]
  // gives x 0, y 1, z 2.
  for (support::Symbol name : names) index.emplace(name, index.size());  // first occurrence wins
  return close_pattern(pattern, pattern_var_count(pattern), index);
}

#define BQ_INSTANTIATE_PATTERN_OPS(P)                                                           \
  template std::uint64_t pattern_var_count<P>(const Pattern<P>&);                               \
  template std::vector<std::pair<std::uint64_t, NameHint>> pattern_names<P>(const Pattern<P>&); \
  template std::vector<NameHint> pattern_bound_names<P>(const Pattern<P>&);                     \
  template std::vector<std::optional<support::Symbol>> collect_pattern_bound_names<P>(          \
      const Located<Pattern<P>>&);                                                              \
  template std::optional<std::vector<support::Symbol>> pattern_free_var_names<P>(               \
      const Pattern<P>&);                                                                       \
  template Pattern<P> abstract_pattern_free_vars<P>(const Pattern<P>&,                          \
                                                    std::span<const support::Symbol>);

// The templates are defined here and not in the header, so a phase needs its own line to link.
BQ_INSTANTIATE_PATTERN_OPS(LatexPhase)
BQ_INSTANTIATE_PATTERN_OPS(TypedPhase)
BQ_INSTANTIATE_PATTERN_OPS(PlainPhase)

#undef BQ_INSTANTIATE_PATTERN_OPS

}  // namespace bq::ast
