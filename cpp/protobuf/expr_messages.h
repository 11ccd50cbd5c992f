// The expression messages of the problem schema: an expression is a flat list of nodes that
// refer to their operands by position, and the position of the root. A node holds the fields
// of its one kind in a few generic slots (which slot a field of a kind uses is fixed by the
// kind table, `node_kinds.h`), so that nodes hash and compare as plain records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bq::protobuf {

struct SetStyleMsg {
  std::optional<std::string> element;  // 1, explicit
  std::int32_t kind = 0;               // 2, implicit SetKind

  friend bool operator==(const SetStyleMsg&, const SetStyleMsg&) = default;
};

struct LatexMetadataMsg {
  std::optional<std::string> custom_latex;     // 1, explicit
  std::optional<SetStyleMsg> set_style;        // 2
  std::vector<std::int32_t> subscript_styles;  // 3, packed

  bool empty() const { return !custom_latex && !set_style && subscript_styles.empty(); }
  friend bool operator==(const LatexMetadataMsg&, const LatexMetadataMsg&) = default;
};

// ExprNode.latex: absent, present and empty (nearly every node), or present with settings.
// The settings live apart, so that an empty field costs neither room nor an allocation.
class LatexField {
 public:
  LatexField() = default;
  LatexField(const LatexField& other)
      : present_(other.present_),
        content_(other.content_ ? std::make_unique<LatexMetadataMsg>(*other.content_) : nullptr) {}
  LatexField(LatexField&&) noexcept = default;
  LatexField& operator=(const LatexField& other) {
    if (this != &other) *this = LatexField(other);
    return *this;
  }
  LatexField& operator=(LatexField&&) noexcept = default;

  bool has_value() const { return present_; }
  const LatexMetadataMsg& value() const { return content_ ? *content_ : empty_settings(); }
  const LatexMetadataMsg& operator*() const { return value(); }
  const LatexMetadataMsg* operator->() const { return &value(); }

  void set_empty() { present_ = true; }
  // Present, with its settings to fill in (those read before are kept).
  LatexMetadataMsg& settings() {
    present_ = true;
    if (!content_) content_ = std::make_unique<LatexMetadataMsg>();
    return *content_;
  }
  void assign(LatexMetadataMsg settings_to_hold) {
    present_ = true;
    if (settings_to_hold.empty()) {
      content_.reset();
    } else {
      content_ = std::make_unique<LatexMetadataMsg>(std::move(settings_to_hold));
    }
  }

  friend bool operator==(const LatexField& a, const LatexField& b) {
    return a.present_ == b.present_ && a.value() == b.value();
  }

 private:
  static const LatexMetadataMsg& empty_settings() {
    static const LatexMetadataMsg empty;
    return empty;
  }
  bool present_ = false;
  std::unique_ptr<LatexMetadataMsg> content_;
};

// The members of ExprNode's `kind` oneof, by field number; 0 when the oneof is unset.
enum class NodeKind : std::uint8_t {
  None = 0,
  Literal = 2,
  FVar = 3,
  BVar = 4,
  Tuple = 5,
  List = 6,
  Dict = 7,
  Slice = 8,
  Lambda = 9,
  App = 10,
  IterCategoryLabels = 11,
  UnaryNumeric = 12,
  UnaryLogical = 13,
  BinaryNumeric = 14,
  BinaryLogical = 15,
  Comparison = 16,
  NumericFold = 17,
  TensorFold = 18,
  ArrayApplication = 19,
  ArrayOp = 20,
  Roll = 21,
  LenAt = 22,
  Subscript = 23,
  DictOp = 24,
  Enumerate = 25,
  NdEnumerate = 26,
  Unique = 27,
  Range = 28,
  GenArray = 29,
  GenDict = 30,
  CategoryLabelCount = 31,
};
inline constexpr std::uint32_t kLastNodeKind = 31;

// The `lit` oneof of Literal, by field number.
enum class LiteralCase : std::uint8_t { None = 0, Number = 1, String = 2, Bool = 3 };

struct ExprNodeMsg {
  LatexField latex;  // 1
  NodeKind kind = NodeKind::None;
  // The enumeration field `kind` of the member (UnaryNumericKind, FoldKind, ...), implicit.
  std::int32_t op = 0;
  // Single references and plain numbers (BVar's indices, Roll's and LenAt's axis), explicit.
  std::optional<std::uint64_t> refs[3];
  // Reference lists (and TensorFold's two axis lists).
  std::vector<std::uint64_t> lists[2];
  // FVar's name and the label of a CategoryLabelRef member, explicit.
  std::optional<std::string> text;
  // The Literal member: its `lit` oneof; `number_type` and `number_value` are NumberLit's
  // implicit fields, `literal_text` the String case.
  LiteralCase literal = LiteralCase::None;
  std::int32_t number_type = 0;
  std::uint64_t number_value = 0;
  bool bool_value = false;
  std::string literal_text;

  friend bool operator==(const ExprNodeMsg&, const ExprNodeMsg&) = default;
};

std::size_t hash_value(const ExprNodeMsg& node);

struct ExprMsg {
  std::uint64_t root_id = 0;           // 1, implicit
  std::vector<ExprNodeMsg> expr_nodes;  // 2

  bool empty() const { return root_id == 0 && expr_nodes.empty(); }
};

}  // namespace bq::protobuf
