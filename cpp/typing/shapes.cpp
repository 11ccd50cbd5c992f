/*
 * Combines and compares array shapes entry by entry, leaving the strict and lenient merging to
 * `ast/type_merge.h` with `types_equivalent` as the test for two specified entries.
 */
#include "typing/shapes.h"

#include "ast/type_merge.h"
#include "typing/subtyping.h"

namespace bq::typing {
namespace {

ast::TypeEquivalence<Phase> equivalence() { return &types_equivalent; }

}  // namespace

std::optional<DimSpec> unify_shape_entries(const DimSpec& a, const DimSpec& b) {
  auto merged = ast::merge_optional_types_strict<Phase>(a.specified, b.specified, equivalence());
  // Two levels of optional: an empty `merged` means the entries do not combine, while a present
  // one holding no type is an inferred entry.
  if (!merged) return std::nullopt;
  return DimSpec{std::move(*merged)};
}

std::optional<DimSpec> merge_shape_entries(const DimSpec& a, const DimSpec& b) {
  auto merged = ast::merge_optional_types_lenient<Phase>(a.specified, b.specified, equivalence());
  if (!merged) return std::nullopt;
  return DimSpec{std::move(*merged)};
}

std::optional<Shape> meet_shape_dims(const Shape& a, const Shape& b) {
  return ast::merge_type_records<Phase>(a, b, equivalence());
}

std::optional<Shape> join_shape_dims(const Shape& a, const Shape& b) {
  return ast::merge_type_records_2<Phase>(a, b, equivalence());
}

bool shapes_equal(const Shape& a, const Shape& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Past this test both entries are of one kind, so looking at `a` alone is enough before both
    // types are dereferenced.
    if (a[i].is_inferred() != b[i].is_inferred()) return false;
    if (!a[i].is_inferred() &&
        !types_equivalent((*a[i].specified)->inner, (*b[i].specified)->inner))
      return false;
  }
  return true;
}

}  // namespace bq::typing
