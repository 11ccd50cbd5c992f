/*
 * Joins and meets sets of literal names, merges optional types and whole shapes, and turns a
 * stream description into the type of its elements. The shape merges share one axis loop, which is
 * handed either the strict or the lenient rule for a pair of optional types; the equivalence test
 * comes from the caller and is passed down unchanged. When both sides are present and equivalent,
 * the left one is returned, so swapping the arguments can change which term, with its spans, comes
 * out. The merge templates are instantiated at the end of their section for three phases.
 */
#include "ast/type_merge.h"

#include <unordered_set>

#include "ast/hash_impl.h"
#include "ast/stream_dict.h"
#include "support/interrupt.h"

namespace bq::ast {

Located<Variants> join_literal_variants(const Located<Variants>& a, const Located<Variants>& b) {
  // `a`'s names, then those of `b` it lacks. The keys of a Python list of 10^6 labels joined
  // with the list's elements: the set is shared when `b` adds nothing, and copied whole (not
  // name by name) when it does; when `b` lists `a`'s names in either order, without a lookup.
  Variants joined = a.inner;
  // Equal sets stop here with `a`'s order kept: [x, y] joined with [y, x] stays [x, y].
  if (listed_alike(joined, b.inner)) return Located<Variants>{std::move(joined), SrcSpan{}};
  support::InterruptCountdown countdown;
  for (support::Symbol name : b.inner) {
    countdown.tick();
    // The test comes before the insertion because inserting is what ends the sharing with `a`.
    // With a = [x, y] and b = [y, z, x], y is skipped, z is appended to a private copy and x is
    // skipped, giving [x, y, z].
    if (!joined.contains(name)) joined.insert(name);
  }
  return Located<Variants>{std::move(joined), SrcSpan{}};
}

Located<Variants> meet_literal_variants(const Located<Variants>& a, const Located<Variants>& b) {
  // Only membership in `b` matters, so its names go into a hash set and cost one lookup for each
  // name of `a`; the order comes from the loop over `a`. [x, y, z] met with [z, x] gives [x, z],
  // and sets with nothing in common give an empty set rather than a conflict.
  std::unordered_set<support::Symbol> in_b(b.inner.names().begin(), b.inner.names().end());
  std::vector<support::Symbol> names;
  for (support::Symbol name : a.inner.names()) {
    if (in_b.contains(name)) names.push_back(name);
  }
  return Located<Variants>{Variants(names), SrcSpan{}};
}

template <class P>
std::expected<OptionalType<P>, MergeConflict> merge_optional_types_strict(
    const OptionalType<P>& a, const OptionalType<P>& b, TypeEquivalence<P> equivalent) {
  // This test has to precede the next one, which would take two absent sides for a conflict. After
  // both tests the two optionals hold a value and can be dereferenced.
  if (!a && !b) return OptionalType<P>{};
  if (!a || !b) return std::unexpected(MergeConflict{});
  if (equivalent((*a)->inner, (*b)->inner)) return a;
  return std::unexpected(MergeConflict{});
}

template <class P>
std::expected<OptionalType<P>, MergeConflict> merge_optional_types_lenient(
    const OptionalType<P>& a, const OptionalType<P>& b, TypeEquivalence<P> equivalent) {
  // Two absent sides also end here: `b` is then absent itself, so the result is an absent type and
  // not a conflict.
  if (!a) return b;
  if (!b) return a;
  if (equivalent((*a)->inner, (*b)->inner)) return a;
  return std::unexpected(MergeConflict{});
}

namespace {

// Axis 0 = inferred against T shows the two rules: the strict merge refuses the whole shape, the
// lenient one puts T on that axis. Two shapes without axes merge into an empty vector, which
// callers must tell apart from nullopt.
template <class P, class Merge>
std::optional<std::vector<DimSpec<P>>> merge_axes(const std::vector<DimSpec<P>>& a,
                                                  const std::vector<DimSpec<P>>& b,
                                                  TypeEquivalence<P> equivalent, Merge merge) {
  // The loop indexes `b` by `a`'s positions, so the lengths must agree first.
  if (a.size() != b.size()) return std::nullopt;
  std::vector<DimSpec<P>> out;
  out.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto merged = merge(a[i].specified, b[i].specified, equivalent);
    if (!merged) return std::nullopt;
    // `merged` wraps an optional in an expected: the dereference removes only the conflict layer,
    // and an absent type inside becomes an axis inferred from data.
    out.push_back(DimSpec<P>{std::move(*merged)});
  }
  return out;
}

}  // namespace

template <class P>
std::optional<std::vector<DimSpec<P>>> merge_type_records(const std::vector<DimSpec<P>>& a,
                                                          const std::vector<DimSpec<P>>& b,
                                                          TypeEquivalence<P> equivalent) {
  return merge_axes<P>(a, b, equivalent, &merge_optional_types_strict<P>);
}

template <class P>
std::optional<std::vector<DimSpec<P>>> merge_type_records_2(const std::vector<DimSpec<P>>& a,
                                                            const std::vector<DimSpec<P>>& b,
                                                            TypeEquivalence<P> equivalent) {
  return merge_axes<P>(a, b, equivalent, &merge_optional_types_lenient<P>);
}

// The header only declares these templates, so a further phase needs its own line below to link.
// `merge_axes` is not listed because the two shape merges instantiate it themselves.
#define BQ_INSTANTIATE_MERGES(P)                                                           \
  template std::expected<OptionalType<P>, MergeConflict> merge_optional_types_strict<P>(   \
      const OptionalType<P>&, const OptionalType<P>&, TypeEquivalence<P>);                 \
  template std::expected<OptionalType<P>, MergeConflict> merge_optional_types_lenient<P>(  \
      const OptionalType<P>&, const OptionalType<P>&, TypeEquivalence<P>);                 \
  template std::optional<std::vector<DimSpec<P>>> merge_type_records<P>(                   \
      const std::vector<DimSpec<P>>&, const std::vector<DimSpec<P>>&, TypeEquivalence<P>); \
  template std::optional<std::vector<DimSpec<P>>> merge_type_records_2<P>(                 \
      const std::vector<DimSpec<P>>&, const std::vector<DimSpec<P>>&, TypeEquivalence<P>);

BQ_INSTANTIATE_MERGES(LatexPhase)
BQ_INSTANTIATE_MERGES(TypedPhase)
BQ_INSTANTIATE_MERGES(PlainPhase)

#undef BQ_INSTANTIATE_MERGES

// ---- stream element types ----

std::size_t hash_value(const TensorLikeSpec& spec) { return detail::hash_field(spec.node); }
std::size_t hash_value(const ToStreamDict& dict) { return detail::hash_field(dict.node); }

// Each alternative gives its element type directly, except a product, which recurses into its
// components.
TypedType to_stream_element_type(const ToStreamDict& dict) {
  using T = TypedType;
  using D = ToStreamDict;
  return std::visit(
      [](const auto& d) -> T {
        using V = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<V, D::Stream>) {
          return *d.type;
        } else if constexpr (std::is_same_v<V, D::FromNatural>) {
          return T::Scalar{Stage::Static, ScalarKind::Natural};
        } else if constexpr (std::is_same_v<V, D::RangeNat>) {
          // The bound's expression is shared by reference count with the dictionary, not cloned.
          return T::RangeNat{d.upper_bound};
        } else if constexpr (std::is_same_v<V, D::TensorLike>) {
          return *d.element;
        } else if constexpr (std::is_same_v<V, D::Product>) {
          std::vector<TypeRef<TypedPhase>> components;
          components.reserve(d.component_dicts.size());
          for (const Rc<D>& component : d.component_dicts) {
            // Components keep their order and get an empty span, since their types are built here.
            // A product of naturals and a stream of T becomes Tuple(static natural scalar, T); a
            // product without components becomes an empty tuple.
            components.push_back(located_type<TypedPhase>(to_stream_element_type(*component)));
          }
          return T::Tuple{std::move(components)};
        } else {
          // Every alternative not named above lands here and must have a `value_type` that can be
          // dereferenced; a new one without that member stops the build.
          return *d.value_type;
        }
      },
      dict.node);
}

}  // namespace bq::ast
