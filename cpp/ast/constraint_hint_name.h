// The kinds of constraint hint: what a user asks detection for, what detection finds, what the
// hint compiler writes and what messages name. Every place that treats the kinds apart
// switches over this enumeration without `default:`, so a new kind that one of them forgets
// does not compile (the recipe in constraint_detection/README.md).
#pragma once

#include <cstdint>
#include <string_view>

#include "ast/named_variants.h"

namespace bq::ast {

// The values are the codes of the Python enumeration `ConstraintHintName`.
enum class ConstraintHintName : std::uint8_t { OneHot = 0, Sos1 = 1 };

// The Python member's name; "" for a code that names no kind.
constexpr std::string_view constraint_hint_member_name(ConstraintHintName name) {
  switch (name) {
    case ConstraintHintName::OneHot:
      return "OneHot";
    case ConstraintHintName::Sos1:
      return "Sos1";
  }
  return {};
}

inline constexpr int kConstraintHintNameCount = named_variant_count(constraint_hint_member_name);

// "one-hot" or "SOS1", as call-stack steps and messages write the kind.
constexpr std::string_view constraint_hint_name_text(ConstraintHintName name) {
  switch (name) {
    case ConstraintHintName::OneHot:
      return "one-hot";
    case ConstraintHintName::Sos1:
      return "SOS1";
  }
  return {};
}

}  // namespace bq::ast
