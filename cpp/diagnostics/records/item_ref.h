// A declared item of a model that may depend on others or be depended on (category labels
// never are), by kind and name: the members of dependency orders and of the dependency cycles
// that the compiler refuses.
#pragma once

#include <cstdint>

#include "support/interner.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::diagnostics {

struct ItemRef {
  enum class Kind : std::uint32_t { DecisionVar = 0, Placeholder = 1, NamedExpr = 2 };
  Kind kind = Kind::Placeholder;
  support::Symbol name;
  bool operator==(const ItemRef&) const = default;
};

// `DecisionVar("x")`, `Placeholder("N")`, `NamedExpr("f")`.
void debug_fmt(support::DebugWriter& w, const ItemRef& item);

}  // namespace bq::diagnostics
