// The printing environment that every printer of types and expressions carries down its
// recursion: the precedence the surrounding context demands, and the display names of the
// bound variables in scope (expressions store bound variables by binder depth and position,
// so readable, distinct names are chosen at print time).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ast/leaf.h"
#include "support/interner.h"
#include "support/persistent_map.h"
#include "support/persistent_vector.h"

namespace bq::ast {

template <class P>
struct Pattern;

// The name of one binding position: its hint, and a suffix (0 shows the hint unchanged).
struct BoundName {
  support::Symbol hint;
  std::uint64_t suffix = 0;

  friend bool operator==(const BoundName&, const BoundName&) = default;
};

// The hint itself for suffix 0, else the hint's text directly followed by the suffix (x2).
support::Symbol frame_entry_name(support::Symbol hint, std::uint64_t suffix);

// Copies share their frames and name counts, so a copy per sub-term costs no allocation.
struct PrintEnv {
  using Frame = std::shared_ptr<const std::vector<BoundName>>;

  std::uint64_t precedence = 0;
  support::PersistentVector<Frame> frames;  // one per enclosing binder, innermost last
  // How many entries of all frames carry each hint; lookups only.
  support::PersistentMap<support::Symbol, std::uint64_t> names_in_use;
};

// Precedence 0, no frames, no names in use.
PrintEnv new_print_env();
PrintEnv print_env_with_precedence(const PrintEnv& env, std::uint64_t precedence);

// A copy with one more, innermost frame naming the pattern's positions. Deterministic: pushing
// the same pattern onto the same environment always yields the same names.
template <class P>
PrintEnv print_env_push_binder(const PrintEnv& env, const Pattern<P>& pattern);

// The entry a bound variable refers to; none when its binder or position is out of range.
std::optional<BoundName> print_env_bound_var_entry(const PrintEnv& env, BoundVar var);
std::optional<support::Symbol> print_env_bound_var_name(const PrintEnv& env, BoundVar var);
std::optional<std::vector<BoundName>> print_env_innermost_frame(const PrintEnv& env);

// Writes the pattern with the names it binds: (i, j), x, a free-variable pattern's own name.
template <class P>
void print_binder_pattern(const Pattern<P>& pattern, const PrintEnv& env, std::string& out);
// The writing step of print_binder_pattern, given the names of the pattern's frame.
template <class P>
void print_pattern_with_names(const Pattern<P>& pattern, const PrintEnv& env,
                              const std::vector<BoundName>& names, std::string& out);

}  // namespace bq::ast
