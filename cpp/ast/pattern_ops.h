// Operations on the binder patterns of Lam nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "support/interner.h"

namespace bq::ast {

using NameHint = std::optional<Located<IrrelevantName>>;

// The number of binding positions: one more than the largest BVar offset (0 without any).
template <class P>
std::uint64_t pattern_var_count(const Pattern<P>& pattern);

// (position, name hint) of every BVar node, depth first, tuple members in order.
template <class P>
std::vector<std::pair<std::uint64_t, NameHint>> pattern_names(const Pattern<P>& pattern);
template <class P>
std::vector<std::pair<std::uint64_t, NameHint>> pattern_names_iter(const Pattern<P>& pattern) {
  return pattern_names(pattern);
}

// One hint per position; when several BVar nodes share a position the last one wins.
template <class P>
std::vector<NameHint> pattern_bound_names(const Pattern<P>& pattern);
// The same table with the hints' names only (absent where a position has no hint); the
// lowering names its slots with it.
template <class P>
std::vector<std::optional<support::Symbol>> collect_pattern_bound_names(
    const Located<Pattern<P>>& pattern);

// The names of a pattern made only of distinct named variables (FVar nodes and tuples of
// them), in order; nothing when it holds a BVar or repeats a name.
template <class P>
std::optional<std::vector<support::Symbol>> pattern_free_var_names(const Pattern<P>& pattern);

// Closes the named variables listed in `names`: the i-th distinct name becomes a BVar at
// position count + i (count = pattern_var_count of the input), with the name as its hint.
template <class P>
Pattern<P> abstract_pattern_free_vars(const Pattern<P>& pattern,
                                      std::span<const support::Symbol> names);

}  // namespace bq::ast
