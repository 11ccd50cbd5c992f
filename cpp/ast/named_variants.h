// Counting the variants of an enumeration from the switch that names them, so that a count can
// never fall behind the enumeration.
#pragma once

#include <string_view>

namespace bq::ast {

// The number of variants of an enumeration whose codes run from 0: the codes that `name`
// names. `name` is a switch without `default:` returning "" after it, so a new variant
// without its name is a -Wswitch error and then counts nowhere.
template <class Enum>
constexpr int named_variant_count(std::string_view (*name)(Enum)) {
  int count = 0;
  while (count <= 0xFF && !name(static_cast<Enum>(count)).empty()) ++count;
  return count;
}

}  // namespace bq::ast
