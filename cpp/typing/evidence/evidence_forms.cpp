// Equality lives with the records; here are their span-blind hashes and debug forms. The
// forms name each variant and its values in declaration order.
#include <array>

#include "ast/debug/debug_forms.h"
#include "ast/debug/field_table.h"
#include "ast/debug/form_writing.h"
#include "ast/hash_impl.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/evidence/pattern_dict.h"
#include "typing/evidence/specs.h"
#include "typing/evidence/stream_dicts.h"
#include "typing/evidence/subscript_dict.h"

namespace bq::typing {
namespace {

using ast::debug_detail::named;
using ast::debug_detail::unnamed;
using ast::detail::hash_field;
using ast::field_table::AlternativeForm;
using ast::field_table::unnamed;
using ast::field_table::write_alternative;
using support::DebugWriter;

// An entry is tied to its alternative by position alone, so the order here must follow the
// variant's declaration. The number is how many values the alternative holds; an entry with just a
// name, such as Discard, holds none.
constexpr std::array<AlternativeForm, 5> kPatternForms = {{
    unnamed("WriteTo", 2),
    unnamed("Tensor", 1),
    unnamed("Jagged", 1),
    unnamed("Tuple", 1),
    {"Discard"},
}};

// Here the scalar case holds a value too, unlike the scalar entry of the binary numeric table
// below.
constexpr std::array<AlternativeForm, 3> kUnaryNumericForms = {{
    unnamed("Scalar", 1),
    unnamed("Tensor", 2),
    unnamed("Jagged", 2),
}};

// The dictionary-operand cases end every binary case family, in this order.
constexpr std::array<AlternativeForm, 5> kDictCaseForms = {{
    unnamed("TotalDictVsScalar", 3),
    unnamed("ScalarVsTotalDict", 3),
    unnamed("PartialDictVsScalar", 3),
    unnamed("ScalarVsPartialDict", 3),
    unnamed("TotalDictVsTotalDict", 3),
}};

// Builds a full table from a family's own cases followed by the five shared ones. For N = 4 the
// family's cases take positions 0 to 3 and the dictionary cases 4 to 8. The variants must
// therefore declare their dictionary cases last as well.
template <std::size_t N>
constexpr std::array<AlternativeForm, N + 5> with_dict_cases(
    const std::array<AlternativeForm, N>& head) {
  std::array<AlternativeForm, N + 5> forms{};
  for (std::size_t i = 0; i < N; ++i) forms[i] = head[i];
  for (std::size_t i = 0; i < 5; ++i) forms[N + i] = kDictCaseForms[i];
  return forms;
}

// The count is spelled out because N cannot be deduced from a braced list. It must equal the
// number of entries: a larger one would leave blank forms before the dictionary cases and shift
// those away from their alternatives.
constexpr auto kBinaryNumericForms = with_dict_cases<4>({{
    {"Scalar"},
    unnamed("TensorLikeVsScalar", 2),
    unnamed("ScalarVsTensorLike", 2),
    unnamed("TensorLikeVsTensorLike", 2),
}});

// CategoryLabel is the one case here whose values are written with field names; the others are
// positional. With seven cases of its own the table has 12 entries, and the dictionary cases start
// at position 7.
constexpr auto kStaticComparisonForms = with_dict_cases<7>({{
    {"CategoryLabel", {"operator", "name"}},
    unnamed("Scalar", 1),
    unnamed("ScalarTensorLike", 2),
    unnamed("TensorLikeScalar", 2),
    unnamed("SameShapeTensorLike", 2),
    unnamed("StreamVsScalar", 1),
    unnamed("ScalarVsStream", 1),
}});

// Also 12 entries, but neither the order nor the names match the static table: the stream cases
// stand at positions 2 and 3 here and at 5 and 6 there. The two cannot share a list.
constexpr auto kDynamicComparisonForms = with_dict_cases<7>({{
    {"CategoryLabel", {"operator", "name"}},
    unnamed("Scalar", 1),
    unnamed("StreamVsScalar", 1),
    unnamed("ScalarVsStream", 1),
    unnamed("ScalarVsTensorLike", 2),
    unnamed("TensorLikeVsScalar", 2),
    unnamed("TensorLikeVsTensorLike", 2),
}});

constexpr std::array<AlternativeForm, 2> kComparisonForms = {
    {unnamed("Static", 1), unnamed("Dynamic", 1)}};
// The scalar case comes second here, while the numeric operator tables put it first.
constexpr std::array<AlternativeForm, 2> kMonoidForms = {{unnamed("TensorLike", 2), {"Scalar"}}};
constexpr std::array<AlternativeForm, 2> kTensorFoldForms = {
    {unnamed("Full", 1), unnamed("Partial", 1)}};
// The two dictionary cases hold no values, so their names are all there is to write.
constexpr std::array<AlternativeForm, 4> kFunctorForms = {{
    unnamed("Stream", 1),
    unnamed("TensorLike", 1),
    {"TotalDict"},
    {"PartialDict"},
}};
constexpr std::array<AlternativeForm, 2> kImageForms = {
    {unnamed("AlongStreamOfElement", 1), unnamed("Slice", 1)}};
constexpr std::array<AlternativeForm, 3> kComponentForms = {{
    unnamed("SingleIndex", 1),
    unnamed("TakeImage", 1),
    {"TakeAll"},
}};
constexpr std::array<AlternativeForm, 2> kArraySubscriptForms = {{
    unnamed("IntoElement", 1),
    unnamed("TakingImage", 1),
}};
// Tuple and Dict are names without values, so a form tells that such a subscript was chosen but
// nothing more about it.
constexpr std::array<AlternativeForm, 4> kSubscriptForms = {{
    {"Tuple"},
    unnamed("Tensor", 1),
    unnamed("Jagged", 1),
    {"Dict"},
}};

}  // namespace

// ---- specs ----

std::size_t hash_value(const TensorOnlySpec& spec) { return hash_field(spec.spec); }
// Written under the name Tensor, not under the name of the type, so the debug text does not tell
// this wrapper by its own name.
void debug_fmt(DebugWriter& w, const TensorOnlySpec& spec) { w.tuple("Tensor").field(spec.spec); }

// ---- patterns ----

std::size_t hash_value(const PatternDict& dict) { return hash_field(dict.node); }
// The table is a template argument, which is why the tables above have to be compile-time
// constants. This function and the others that call `write_alternative` differ only in the table
// and the record they pass.
void debug_fmt(DebugWriter& w, const PatternDict& dict) {
  write_alternative<kPatternForms>(w, dict.node);
}

// ---- operators ----

std::size_t hash_value(const UnaryNumericDict& dict) { return hash_field(dict.node); }
// This type and the next are hashed directly, having no `node` to go through, and are taken by
// value.
std::size_t hash_value(UnaryLogicalDict dict) { return hash_field(dict); }
std::size_t hash_value(BinaryLogicalDict dict) { return hash_field(dict); }
std::size_t hash_value(const BinaryNumericDict& dict) { return hash_field(dict.node); }
std::size_t hash_value(const ComparableScalars& scalars) { return hash_field(scalars.kind); }
std::size_t hash_value(const StaticComparisonCase& dict) { return hash_field(dict.node); }
std::size_t hash_value(const DynamicComparisonCase& dict) { return hash_field(dict.node); }
std::size_t hash_value(const ComparisonDict& dict) { return hash_field(dict.node); }

void debug_fmt(DebugWriter& w, const UnaryNumericDict& dict) {
  write_alternative<kUnaryNumericForms>(w, dict.node);
}
// The argument is ignored: every value is written as Bool.
void debug_fmt(DebugWriter& w, UnaryLogicalDict) { w.unit("Bool"); }
void debug_fmt(DebugWriter& w, BinaryLogicalDict dict) {
  // Whatever is not Bool is written as Stream, so a further enumerator would need a case of its
  // own here.
  w.unit(dict == BinaryLogicalDict::Bool ? "Bool" : "Stream");
}
void debug_fmt(DebugWriter& w, const BinaryNumericDict& dict) {
  write_alternative<kBinaryNumericForms>(w, dict.node);
}
void debug_fmt(DebugWriter& w, const ComparableScalars& scalars) {
  // This `unnamed` is the one that writes a form at once, taking the writer first. The tables use
  // the overload from `field_table`, which takes a name and a count and merely describes a form.
  unnamed(w, "ComparableScalars", scalars.kind);
}
void debug_fmt(DebugWriter& w, const StaticComparisonCase& dict) {
  write_alternative<kStaticComparisonForms>(w, dict.node);
}
void debug_fmt(DebugWriter& w, const DynamicComparisonCase& dict) {
  write_alternative<kDynamicComparisonForms>(w, dict.node);
}
void debug_fmt(DebugWriter& w, const ComparisonDict& dict) {
  write_alternative<kComparisonForms>(w, dict.node);
}

// ---- folds ----

std::size_t hash_value(const MonoidDict& dict) { return hash_field(dict.node); }
// The hash covers what `fields()` returns, while the debug form below lists its members by hand. A
// new member has to be added in both places to show up in both.
std::size_t hash_value(const FullTensorFoldDict& dict) { return hash_field(dict.fields()); }
std::size_t hash_value(const PartialTensorFoldDict& dict) { return hash_field(dict.fields()); }
std::size_t hash_value(const TensorFoldDict& dict) { return hash_field(dict.node); }
std::size_t hash_value(const NumericFoldDict& dict) { return hash_field(dict.fields()); }

void debug_fmt(DebugWriter& w, const MonoidDict& dict) {
  write_alternative<kMonoidForms>(w, dict.node);
}
void debug_fmt(DebugWriter& w, const FullTensorFoldDict& dict) {
  // After the type's name the arguments alternate between a field's name and its value, so each
  // name must stay directly before its own member.
  named(w, "FullTensorFoldDict", "monoid_dict", dict.monoid_dict, "tensor_spec", dict.tensor_spec);
}
void debug_fmt(DebugWriter& w, const PartialTensorFoldDict& dict) {
  named(w, "PartialTensorFoldDict", "monoid_dict", dict.monoid_dict, "folded_axes",
        dict.folded_axes, "tensor_spec", dict.tensor_spec);
}
void debug_fmt(DebugWriter& w, const TensorFoldDict& dict) {
  write_alternative<kTensorFoldForms>(w, dict.node);
}
void debug_fmt(DebugWriter& w, const NumericFoldDict& dict) {
  named(w, "NumericFoldDict", "set_dict", dict.set_dict, "monoid_dict", dict.monoid_dict);
}

// ---- streams and array queries ----

std::size_t hash_value(const FunctorDict& dict) { return hash_field(dict.node); }
std::size_t hash_value(const FilterDict& dict) { return hash_field(dict.domain_to_stream); }
std::size_t hash_value(const FlatMapDict& dict) {
  // `std::tie` makes a tuple of references, so both members enter one hash without being copied.
  return hash_field(std::tie(dict.domain_to_stream, dict.codomain_to_stream));
}
std::size_t hash_value(const EnumerateDict& dict) { return hash_field(dict.inner); }
// The added 1 keeps this apart from an EnumerateDict whose `inner` hashes alike: if that hash is
// 40, the two records give 40 and 41. The sum is unsigned, so it wraps at the top of the range
// without harm.
std::size_t hash_value(const UniqueDict& dict) { return hash_field(dict.inner) + 1; }
std::size_t hash_value(const NDEnumerateDict& dict) { return hash_field(dict.original_array); }
// Offset from NDEnumerateDict for the same reason, as both hash nothing but `original_array`.
std::size_t hash_value(const IndicesDict& dict) { return hash_field(dict.original_array) + 1; }
std::size_t hash_value(RowsShape shape) { return hash_field(shape); }
std::size_t hash_value(const RowsDict& dict) {
  return hash_field(std::tie(dict.shape, dict.original_array));
}
// The offset 2 differs from the 0 and 1 used above, so equal member hashes still give three
// different results.
std::size_t hash_value(const TensorLikeDict& dict) { return hash_field(dict.spec) + 2; }

void debug_fmt(DebugWriter& w, const FunctorDict& dict) {
  write_alternative<kFunctorForms>(w, dict.node);
}
void debug_fmt(DebugWriter& w, const FilterDict& dict) {
  named(w, "FilterDict", "domain_to_stream", dict.domain_to_stream);
}
void debug_fmt(DebugWriter& w, const FlatMapDict& dict) {
  named(w, "FlatMapDict", "domain_to_stream", dict.domain_to_stream, "codomain_to_stream",
        dict.codomain_to_stream);
}
void debug_fmt(DebugWriter& w, const EnumerateDict& dict) {
  named(w, "EnumerateDict", "inner", dict.inner);
}
void debug_fmt(DebugWriter& w, const UniqueDict& dict) {
  named(w, "UniqueDict", "inner", dict.inner);
}
void debug_fmt(DebugWriter& w, const NDEnumerateDict& dict) {
  named(w, "NDEnumerateDict", "original_array", dict.original_array);
}
void debug_fmt(DebugWriter& w, const IndicesDict& dict) {
  named(w, "IndicesDict", "original_array", dict.original_array);
}
void debug_fmt(DebugWriter& w, RowsShape shape) {
  // Indexed by the enumerator's number, so RowsShape has to count from 0 in exactly this order. A
  // new enumerator needs a name here, or the lookup would read past the array.
  static constexpr const char* kNames[] = {"ZeroDim", "OneDim", "AtLeastTwoDim"};
  w.unit(kNames[static_cast<int>(shape)]);
}
void debug_fmt(DebugWriter& w, const RowsDict& dict) {
  named(w, "RowsDict", "shape", dict.shape, "original_array", dict.original_array);
}
void debug_fmt(DebugWriter& w, const TensorLikeDict& dict) {
  // The spec is written by position, whereas the neighbouring records name their fields.
  unnamed(w, "TensorLikeDict", dict.spec);
}

// ---- subscripts ----

std::size_t hash_value(const NaturalIndex&) { return 0; }
// This hash and the three after it add no offset, so each equals the hash of its `node`. Wrapping
// a value in one of these records does not by itself change the hash.
std::size_t hash_value(const ImageKind& kind) { return hash_field(kind.node); }
std::size_t hash_value(const SubscriptComponent& component) { return hash_field(component.node); }
std::size_t hash_value(const ArraySubscript& plan) { return hash_field(plan.node); }
std::size_t hash_value(const SubscriptDict& dict) { return hash_field(dict.node); }

// No state of the record is read: the name is fixed, as is the hash of 0 above, so all its values
// look alike in both.
void debug_fmt(DebugWriter& w, const NaturalIndex&) { w.unit("NaturalIndex"); }
void debug_fmt(DebugWriter& w, const ImageKind& kind) {
  write_alternative<kImageForms>(w, kind.node);
}
void debug_fmt(DebugWriter& w, const SubscriptComponent& component) {
  write_alternative<kComponentForms>(w, component.node);
}
void debug_fmt(DebugWriter& w, const ArraySubscript& plan) {
  write_alternative<kArraySubscriptForms>(w, plan.node);
}
// Writes the chosen alternative alone; the name SubscriptDict does not appear in the text, in
// contrast to the records written through `named`.
void debug_fmt(DebugWriter& w, const SubscriptDict& dict) {
  write_alternative<kSubscriptForms>(w, dict.node);
}

}  // namespace bq::typing
