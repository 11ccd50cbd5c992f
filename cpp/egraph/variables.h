// Named variables of the engine-side language: a name, a suffix that tells apart variables of
// one name within a scope, and a nonce that tells apart variables of different scopes inside
// one engine instance; with their display text and the symbol that names them in rules.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/interner.h"

namespace bq::egraph {

struct Nonce {
  std::int64_t value = 0;
  friend bool operator==(Nonce, Nonce) = default;
  friend auto operator<=>(Nonce, Nonce) = default;
};

// The index value of engine terms (sort "Idx").
struct Idx {
  std::int64_t value = 0;
  friend bool operator==(Idx, Idx) = default;
  friend auto operator<=>(Idx, Idx) = default;
};

// For global variables suffix and nonce are both 0.
struct Var {
  support::Symbol name;
  std::uint64_t suffix = 0;
  Nonce nonce;

  // Names compare by interned identity, then suffix, then nonce.
  friend bool operator==(const Var&, const Var&) = default;
  friend auto operator<=>(const Var&, const Var&) = default;
};

// The name and the suffix, not the nonce: variables of one name from different scopes share
// a bucket and are told apart by equality.
std::size_t hash_value(const Var& var);
struct VarHash {
  std::size_t operator()(const Var& var) const { return hash_value(var); }
};

// "x_2_-7": name, suffix and signed nonce joined by underscores.
std::string fmt_mangled_var_name(const Var& var);
// "?x_2_n7": the rule variable of a Var; a negative nonce is written "n" and its magnitude.
// Written, not interned: the nonce is new in every run, and the interner keeps a text for the
// life of the process.
std::string mangled_rule_var_name(const Var& var);

}  // namespace bq::egraph
