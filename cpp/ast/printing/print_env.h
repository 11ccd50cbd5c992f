// The printing environment that every printer of types and expressions carries down its
// recursion: the precedence the surrounding context demands, and the display names of the
// bound variables in scope (expressions store bound variables by binder depth and position,
// so readable, distinct names are chosen at print time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ast/leaf.h"
#include "support/interner.h"
#include "support/persistent_map.h"
#include "support/persistent_vector.h"

namespace bq::ast {

template <class P>
struct Pattern;
template <class P>
struct AstExpr;

// The name of one binding position: its hint, and a suffix (0 shows the hint unchanged).
struct BoundName {
  support::Symbol hint;
  std::uint64_t suffix = 0;

  friend bool operator==(const BoundName&, const BoundName&) = default;
};

// The hint itself for suffix 0, else the hint's text directly followed by the suffix (x2).
support::Symbol frame_entry_name(support::Symbol hint, std::uint64_t suffix);

// The names a printed text shows for its free variables and category labels: those of an
// expression, and of one printed beside it in the same text (a family's function and its
// domain). They are collected on the first question, so a text without binders never walks its
// tree for them. The expressions must outlive the object.
class PrintedFreeNames {
 public:
  template <class P>
  explicit PrintedFreeNames(const AstExpr<P>& expr, const AstExpr<P>* neighbour = nullptr);
  bool contains(support::Symbol name) const;

 private:
  mutable std::function<std::unordered_set<support::Symbol>()> collect_;
  mutable std::optional<std::unordered_set<support::Symbol>> names_;
};

// Copies share their frames and name counts, so a copy per sub-term costs no allocation.
struct PrintEnv {
  using Frame = std::shared_ptr<const std::vector<BoundName>>;

  std::uint64_t precedence = 0;
  support::PersistentVector<Frame> frames;  // one per enclosing binder, innermost last
  // How many entries of all frames carry each hint; lookups only.
  support::PersistentMap<support::Symbol, std::uint64_t> names_in_use;
  // The display names of the entries of all frames. With the free names of the text, the names
  // a new entry must not show: a bound variable shown as a free name, or as a variable of an
  // enclosing binder, would read as that other thing.
  support::PersistentMap<support::Symbol, bool> shown_bound_names;
  const PrintedFreeNames* free_names = nullptr;  // owned by the display entry; none: no names
};

// Precedence 0, no frames, no names in use.
PrintEnv new_print_env();
// A fresh environment whose bound variables avoid the free names of the text; the names must
// outlive the environment and its copies.
PrintEnv new_print_env_avoiding(const PrintedFreeNames& free_names);
PrintEnv print_env_with_precedence(const PrintEnv& env, std::uint64_t precedence);

// A copy with one more, innermost frame naming the pattern's positions: each the hint with the
// count of its earlier uses as suffix, raised past the names shown by free variables and by
// the entries in scope. Deterministic: pushing the same pattern onto the same environment always
// yields the same names.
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
