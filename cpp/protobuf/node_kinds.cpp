/*
 * Describes each node kind's name and wire fields in one constant table, which both lookups index
 * by the kind's numeric value after a bounds check. Row order is therefore part of the format: a
 * row out of place would give its neighbours' fields to the wrong kinds. Kinds of the same shape
 * share a field array, so editing one array changes each kind that names it.
 */
#include "protobuf/node_kinds.h"

#include <array>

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
// Slots are numbered apart from fields: the op takes field 1 but no reference slot, so field 2
// lands in refs[0].
constexpr NodeField kOpOneRefFields[] = {{1, T::Op, 0}, {2, T::Ref, 0}};
constexpr NodeField kOpTwoRefFields[] = {{1, T::Op, 0}, {2, T::Ref, 0}, {3, T::Ref, 1}};
// Field 3 fills lists[0], which visit_child_slots walks as the axes; lists[1] from field 4 is not
// visited there, so its values are not counted as children.
constexpr NodeField kTensorFoldFields[] = {
    {1, T::Op, 0}, {2, T::Ref, 0}, {3, T::UnpackedList, 0}, {4, T::PackedList, 1}};
// Both slots are 0 without clashing, as one indexes `refs` and the other `lists`.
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

}  // namespace

// Kind 14, for example, gives the BinaryNumeric row: op, refs[0], refs[1]. The span views a
// constant array, so it stays valid for the whole run.
std::span<const NodeField> node_fields(NodeKind kind) {
  const auto number = static_cast<std::size_t>(kind);
  return number < kKindRows.size() ? kKindRows[number].fields : std::span<const NodeField>{};
}

const char* node_kind_name(NodeKind kind) {
  const auto number = static_cast<std::size_t>(kind);
  return number < kKindRows.size() ? kKindRows[number].name : "";
}

}  // namespace bq::protobuf
