// The evidence of a binder pattern: how a value of the matched type is split into the
// binder's variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <variant>
#include <vector>

#include "ast/stream_dict.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::typing {

struct PatternDict {
  // The whole value goes to the variable at `var_offset`, with that type.
  struct WriteTo {
    std::uint64_t var_offset = 0;
    ast::TypedTypeRef type;
    bool operator==(const WriteTo&) const = default;
    auto fields() const { return std::tie(var_offset, type); }
  };
  // A tuple pattern matched along the first axis of a tensor, one part per sub-pattern.
  struct Tensor {
    std::vector<PatternDict> parts;
    bool operator==(const Tensor&) const = default;
    auto fields() const { return std::tie(parts); }
  };
  struct Jagged {
    std::vector<PatternDict> parts;
    bool operator==(const Jagged&) const = default;
    auto fields() const { return std::tie(parts); }
  };
  // A tuple pattern matched against a tuple type, component by component.
  struct Tuple {
    std::vector<PatternDict> parts;
    bool operator==(const Tuple&) const = default;
    auto fields() const { return std::tie(parts); }
  };
  struct Discard {
    bool operator==(const Discard&) const = default;
    auto fields() const { return std::tie(); }
  };

  using Variant = std::variant<WriteTo, Tensor, Jagged, Tuple, Discard>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> PatternDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)

  bool operator==(const PatternDict&) const = default;
};

std::size_t hash_value(const PatternDict& dict);
void debug_fmt(support::DebugWriter& w, const PatternDict& dict);

}  // namespace bq::typing
