// Debug forms of the type terms and their parts, for every phase, and of the typed phase's
// node extensions with the evidence records of the tree layer.
#include <array>

#include "ast/debug/debug_forms.h"
#include "ast/debug/field_table.h"
#include "ast/debug/form_writing.h"
#include "ast/expr.h"
#include "ast/stream_dict.h"

namespace bq::ast {
namespace {

using field_table::AlternativeForm;
using field_table::unnamed;
using field_table::write_alternative;

// By tag; a type has no name of its own, only its variant's.
constexpr std::array<AlternativeForm, kTypeVariantCount> kTypeForms = {{
    {"Bool"},
    {"String"},
    {"LiteralString", {"variants"}},
    {"CategoryLabel", {"name"}},
    {"Scalar", {"mode", "kind"}},
    {"Tensor", {"spec"}},
    {"Jagged", {"spec"}},
    {"Tuple", {"components"}},
    {"Stream", {"element"}},
    {"Arrow", {"domain", "codomain"}},
    {"Comparison", {"lhs", "rhs"}},
    {"RangeNat", {"upper_bound"}},
    {"ElementOf", {"set"}},
    {"Slice"},
    {"Bottom"},
    {"PartialDict", {"key", "value"}},
    {"TotalDict", {"key", "value"}},
}};

constexpr std::array<AlternativeForm, 6> kToStreamDictForms = {{
    unnamed("Stream", 1),
    {"FromNatural"},
    unnamed("RangeNat", 1),
    {"TensorLike", {"spec", "element"}},
    {"Product", {"component_dicts"}},
    {"Dict", {"key_type", "value_type"}},
}};

}  // namespace

template <class P>
void debug_fmt(DebugWriter& w, const Type<P>& type) {
  debug_detail::write_tree_level(
      w, [&](DebugWriter& out) { write_alternative<kTypeForms>(out, type.node); });
}

// `InferredFromData`, or `Specified(located type)`.
template <class P>
void debug_fmt(DebugWriter& w, const DimSpec<P>& dim) {
  if (dim.specified)
    w.tuple("Specified").field(*dim.specified);
  else
    w.unit("InferredFromData");
}

template <class P>
void debug_fmt(DebugWriter& w, const TensorSpec<P>& spec) {
  w.record("TensorSpec").field("shape", spec.shape).field("element", spec.element);
}

template <class P>
void debug_fmt(DebugWriter& w, const JaggedSpec<P>& spec) {
  w.record("JaggedSpec").field("shape", spec.shape).field("element", spec.element);
}

#define BQ_INSTANTIATE_TYPE_DEBUG(P)                              \
  template void debug_fmt<P>(DebugWriter&, const Type<P>&);       \
  template void debug_fmt<P>(DebugWriter&, const DimSpec<P>&);    \
  template void debug_fmt<P>(DebugWriter&, const TensorSpec<P>&); \
  template void debug_fmt<P>(DebugWriter&, const JaggedSpec<P>&);

BQ_INSTANTIATE_TYPE_DEBUG(LatexPhase)
BQ_INSTANTIATE_TYPE_DEBUG(TypedPhase)
BQ_INSTANTIATE_TYPE_DEBUG(PlainPhase)

#undef BQ_INSTANTIATE_TYPE_DEBUG

// `Variants({"a", "b"})`, in insertion order.
void debug_fmt(DebugWriter& w, const Variants& variants) {
  w.tuple("Variants").field_with([&](DebugWriter& inner) {
    inner.set().entries(variants.names());
  });
}

void debug_fmt(DebugWriter& w, Stage stage) { w.unit(stage_name(stage)); }
void debug_fmt(DebugWriter& w, ScalarKind kind) { w.unit(scalar_kind_name(kind)); }

void debug_fmt(DebugWriter& w, const WithType& ext) {
  w.record("WithType").field("type_", ext.type_).field("inner", ext.inner);
}

void debug_fmt(DebugWriter& w, const TypedValueExt& ext) {
  debug_fmt(w, static_cast<const WithType&>(ext));
}

void debug_fmt(DebugWriter& w, const WithTypeAndDictionary& ext) {
  w.record("WithTypeAndDictionary")
      .field("type_", ext.type_)
      .field("dictionary", ext.dictionary)
      .field("inner", ext.inner);
}

void debug_fmt(DebugWriter& w, const TypedExt& ext) {
  std::visit([&](const auto& record) { w.value(record); }, ext);
}

void debug_fmt(DebugWriter& w, const TypingDictionary& dictionary) { dictionary.debug(w); }

void debug_fmt(DebugWriter& w, const DictionaryRef& dictionary) {
  if (dictionary)
    w.value(*dictionary);
  else
    w.unit("null");
}

void debug_fmt(DebugWriter& w, const TensorLikeSpec& spec) {
  if (const auto* tensor = std::get_if<TensorSpec<TypedPhase>>(&spec.node))
    w.tuple("Tensor").field(*tensor);
  else
    w.tuple("Jagged").field(std::get<JaggedSpec<TypedPhase>>(spec.node));
}

void debug_fmt(DebugWriter& w, const ToStreamDict& dict) {
  write_alternative<kToStreamDictForms>(w, dict.node);
}

}  // namespace bq::ast
