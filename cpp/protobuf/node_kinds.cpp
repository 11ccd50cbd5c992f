#include "protobuf/node_kinds.h"

#include <array>

#include "support/hash.h"

namespace bq::protobuf {
namespace {

using T = NodeFieldType;

constexpr NodeField kTextField[] = {{1, T::Text, 0}};
constexpr NodeField kBVarFields[] = {{1, T::Ref, 0}, {2, T::Ref, 1}};
constexpr NodeField kOneListField[] = {{1, T::PackedList, 0}};
constexpr NodeField kDictFields[] = {{1, T::PackedList, 0}, {2, T::PackedList, 1}};
constexpr NodeField kThreeRefFields[] = {{1, T::Ref, 0}, {2, T::Ref, 1}, {3, T::Ref, 2}};
constexpr NodeField kTwoRefFields[] = {{1, T::Ref, 0}, {2, T::Ref, 1}};
constexpr NodeField kOneRefField[] = {{1, T::Ref, 0}};
constexpr NodeField kOpOneRefFields[] = {{1, T::Op, 0}, {2, T::Ref, 0}};
constexpr NodeField kOpTwoRefFields[] = {{1, T::Op, 0}, {2, T::Ref, 0}, {3, T::Ref, 1}};
constexpr NodeField kTensorFoldFields[] = {
    {1, T::Op, 0}, {2, T::Ref, 0}, {3, T::UnpackedList, 0}, {4, T::PackedList, 1}};
constexpr NodeField kRefListFields[] = {{1, T::Ref, 0}, {2, T::PackedList, 0}};

struct KindRow {
  const char* name;
  std::span<const NodeField> fields;
};

// By field number; rows 0, 1 and the Literal row stand for no fields.
constexpr std::array<KindRow, kLastNodeKind + 1> kKindRows{{
    {"", {}},
    {"", {}},
    {"Literal", {}},
    {"FVar", kTextField},
    {"BVar", kBVarFields},
    {"Tuple", kOneListField},
    {"List", kOneListField},
    {"Dict", kDictFields},
    {"Slice", kThreeRefFields},
    {"Lambda", kTwoRefFields},
    {"App", kTwoRefFields},
    {"IterCategoryLabels", kTextField},
    {"UnaryNumeric", kOpOneRefFields},
    {"UnaryLogical", kOpOneRefFields},
    {"BinaryNumeric", kOpTwoRefFields},
    {"BinaryLogical", kOpTwoRefFields},
    {"Comparison", kOpTwoRefFields},
    {"NumericFold", kOpOneRefFields},
    {"TensorFold", kTensorFoldFields},
    {"ArrayApplication", kOpTwoRefFields},
    {"ArrayOp", kOpOneRefFields},
    {"Roll", kThreeRefFields},  // array_id, offset_id, axis
    {"LenAt", kTwoRefFields},   // operand_id, axis
    {"Subscript", kRefListFields},
    {"DictOp", kOpOneRefFields},
    {"Enumerate", kOneRefField},
    {"NdEnumerate", kOneRefField},
    {"Unique", kOneRefField},
    {"Range", kThreeRefFields},
    {"GenArray", kRefListFields},
    {"GenDict", kTwoRefFields},
    {"CategoryLabelCount", kTextField},
}};

std::size_t hash_optional_text(const std::optional<std::string>& text) {
  return text ? support::hash_bytes(*text) : 0x51ed27u;
}

}  // namespace

std::span<const NodeField> node_fields(NodeKind kind) {
  const auto number = static_cast<std::size_t>(kind);
  return number < kKindRows.size() ? kKindRows[number].fields : std::span<const NodeField>{};
}

const char* node_kind_name(NodeKind kind) {
  const auto number = static_cast<std::size_t>(kind);
  return number < kKindRows.size() ? kKindRows[number].name : "";
}

std::size_t hash_value(const ExprNodeMsg& node) {
  using support::hash_combine;
  std::size_t h = hash_combine(static_cast<std::size_t>(node.kind), static_cast<std::uint32_t>(node.op));
  for (const auto& ref : node.refs) h = hash_combine(h, ref ? *ref * 2 + 1 : 0);
  for (const auto& list : node.lists) {
    h = hash_combine(h, list.size());
    for (const std::uint64_t id : list) h = hash_combine(h, id);
  }
  h = hash_combine(h, hash_optional_text(node.text));
  h = hash_combine(h, static_cast<std::size_t>(node.literal));
  h = hash_combine(h, node.number_value ^ static_cast<std::uint32_t>(node.number_type));
  h = hash_combine(h, node.bool_value ? 1 : 0);
  if (!node.literal_text.empty()) h = hash_combine(h, support::hash_bytes(node.literal_text));
  if (!node.latex->empty()) {
    const LatexMetadataMsg& latex = node.latex.value();
    h = hash_combine(h, hash_optional_text(latex.custom_latex));
    if (latex.set_style) {
      h = hash_combine(h, hash_optional_text(latex.set_style->element) +
                              static_cast<std::uint32_t>(latex.set_style->kind));
    }
    for (const std::int32_t style : latex.subscript_styles) {
      h = hash_combine(h, static_cast<std::uint32_t>(style));
    }
  }
  return h;
}

}  // namespace bq::protobuf
