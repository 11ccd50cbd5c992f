// Sets of constraint hint kinds (the kinds are in ast/constraint_hint_name.h) and the default set.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ast/constraint_hint_name.h"

namespace bq::constraint_detection {

using ast::constraint_hint_name_text;
using ast::ConstraintHintName;
using ast::kConstraintHintNameCount;

// A set of hint kinds. Kinds are few, so the set is a bit mask; it lists its members in kind
// order, which is one of the orders an unordered set may have (nothing may rely on it).
class ConstraintHintNameSet {
 public:
  constexpr ConstraintHintNameSet() = default;

  constexpr void insert(ConstraintHintName name) { bits_ |= bit(name); }
  constexpr bool contains(ConstraintHintName name) const { return (bits_ & bit(name)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  std::size_t size() const;
  std::vector<ConstraintHintName> members() const;

  friend constexpr bool operator==(ConstraintHintNameSet, ConstraintHintNameSet) = default;

 private:
  static_assert(kConstraintHintNameCount <= 8, "the set of hint kinds is an 8-bit mask");
  static constexpr std::uint8_t bit(ConstraintHintName name) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(name));
  }
  std::uint8_t bits_ = 0;
};

// The kinds detected when the user names none: one-hot and SOS1.
ConstraintHintNameSet default_constraint_hint_names();

}  // namespace bq::constraint_detection
