// Small merges of type terms used by joins, meets and broadcasting.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "ast/type.h"

namespace bq::ast {

// Union of two literal-name sets: a's names in order, then b's new ones. No span.
Located<Variants> join_literal_variants(const Located<Variants>& a, const Located<Variants>& b);
// The names of a that b holds, in a's order. No span.
Located<Variants> meet_literal_variants(const Located<Variants>& a, const Located<Variants>& b);

// The outcome "the two sides cannot be merged"; distinct from an absent result.
struct MergeConflict {
  friend bool operator==(MergeConflict, MergeConflict) { return true; }
};

// Whether two types are the same after normalisation; the type checker supplies it.
template <class P>
using TypeEquivalence = bool (*)(const Type<P>&, const Type<P>&);

template <class P>
using OptionalType = std::optional<TypeRef<P>>;

// Both absent: absent. One absent: conflict. Both present: `a` when equivalent, else conflict.
template <class P>
std::expected<OptionalType<P>, MergeConflict> merge_optional_types_strict(
    const OptionalType<P>& a, const OptionalType<P>& b, TypeEquivalence<P> equivalent);

// An absent side takes the other; both present: `a` when equivalent, else conflict.
template <class P>
std::expected<OptionalType<P>, MergeConflict> merge_optional_types_lenient(
    const OptionalType<P>& a, const OptionalType<P>& b, TypeEquivalence<P> equivalent);

// Shapes merged axis by axis, first axis first (strict, respectively lenient, per axis; an
// InferredFromData axis is an absent type); nothing when the numbers of axes differ or any
// axis conflicts.
template <class P>
std::optional<std::vector<DimSpec<P>>> merge_type_records(const std::vector<DimSpec<P>>& a,
                                                          const std::vector<DimSpec<P>>& b,
                                                          TypeEquivalence<P> equivalent);
template <class P>
std::optional<std::vector<DimSpec<P>>> merge_type_records_2(const std::vector<DimSpec<P>>& a,
                                                            const std::vector<DimSpec<P>>& b,
                                                            TypeEquivalence<P> equivalent);

// Plain span-blind equality, usable where no normalisation applies.
template <class P>
bool types_structurally_equal(const Type<P>& a, const Type<P>& b) {
  return a == b;
}

}  // namespace bq::ast
