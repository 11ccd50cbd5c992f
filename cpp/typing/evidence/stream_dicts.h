// The evidence of mapping, filtering, enumeration and the array queries (indices, rows,
// shape operations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <variant>

#include "typing/evidence/specs.h"

namespace bq::typing {

// How `.map()` applies to its operand.
struct FunctorDict {
  // The only alternative that says how to iterate; the other three keep the container's form and
  // need no SetDict.
  struct Stream {  // anything iterated as a set
    ast::Rc<SetDict> set_dict;
    bool operator==(const Stream&) const = default;
    auto fields() const { return std::tie(set_dict); }
  };
  // The operand's spec is not kept: mapping may change the element type, and this one describes
  // the array after the change.
  struct TensorLike {  // the spec of the result
    TensorLikeSpec spec;
    bool operator==(const TensorLike&) const = default;
    auto fields() const { return std::tie(spec); }
  };
  // The two dictionary cases have no members, so the choice of alternative is the whole evidence.
  struct TotalDict {
    bool operator==(const TotalDict&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct PartialDict {
    bool operator==(const PartialDict&) const = default;
    auto fields() const { return std::tie(); }
  };

  using Variant = std::variant<Stream, TensorLike, TotalDict, PartialDict>;
  Variant node;

  // Implicit, so a bare case can be returned as a FunctorDict; the constraint keeps copies of a
  // dict out of this template.
  template <class V>
  requires std::is_constructible_v<Variant, V&&> FunctorDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const FunctorDict&) const = default;
};

// A plain record with a single form, so it has no variant and no `fields()`.
struct FilterDict {
  SetDict domain_to_stream;
  bool operator==(const FilterDict&) const = default;
};
// Two iterations are needed: one over the mapped set, and one over the set that the function
// yields for each of its elements.
struct FlatMapDict {
  SetDict domain_to_stream;
  SetDict codomain_to_stream;
  bool operator==(const FlatMapDict&) const = default;
};
struct EnumerateDict {
  SetDict inner;
  bool operator==(const EnumerateDict&) const = default;
};
// Has the same member as EnumerateDict but is a type of its own, so the overloads below can tell
// the two apart.
struct UniqueDict {
  SetDict inner;
  bool operator==(const UniqueDict&) const = default;
};
// The spec is that of the array being enumerated, not of the result.
struct NDEnumerateDict {
  TensorLikeSpec original_array;
  bool operator==(const NDEnumerateDict&) const = default;
};
struct IndicesDict {
  TensorLikeSpec original_array;
  bool operator==(const IndicesDict&) const = default;
};

// What a row of `.rows()` is: nothing, one element, or a sub-array.
enum class RowsShape : std::uint8_t { ZeroDim = 0, OneDim = 1, AtLeastTwoDim = 2 };

// `shape` is stored beside the spec and nothing here ties the two together, so whoever builds the
// record must keep them consistent.
struct RowsDict {
  RowsShape shape = RowsShape::ZeroDim;
  TensorLikeSpec original_array;
  bool operator==(const RowsDict&) const = default;
};

// The operand of a shape query.
struct TensorLikeDict {
  TensorLikeSpec spec;
  bool operator==(const TensorLikeDict&) const = default;
};

// Equal records must hash equally, so a member added to a record has to be considered here as well
// as in operator==.
std::size_t hash_value(const FunctorDict& dict);
std::size_t hash_value(const FilterDict& dict);
std::size_t hash_value(const FlatMapDict& dict);
std::size_t hash_value(const EnumerateDict& dict);
std::size_t hash_value(const UniqueDict& dict);
std::size_t hash_value(const NDEnumerateDict& dict);
std::size_t hash_value(const IndicesDict& dict);
std::size_t hash_value(RowsShape shape);
std::size_t hash_value(const RowsDict& dict);
std::size_t hash_value(const TensorLikeDict& dict);

void debug_fmt(support::DebugWriter& w, const FunctorDict& dict);
void debug_fmt(support::DebugWriter& w, const FilterDict& dict);
void debug_fmt(support::DebugWriter& w, const FlatMapDict& dict);
void debug_fmt(support::DebugWriter& w, const EnumerateDict& dict);
void debug_fmt(support::DebugWriter& w, const UniqueDict& dict);
void debug_fmt(support::DebugWriter& w, const NDEnumerateDict& dict);
void debug_fmt(support::DebugWriter& w, const IndicesDict& dict);
void debug_fmt(support::DebugWriter& w, RowsShape shape);
void debug_fmt(support::DebugWriter& w, const RowsDict& dict);
void debug_fmt(support::DebugWriter& w, const TensorLikeDict& dict);

}  // namespace bq::typing
