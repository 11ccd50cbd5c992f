// The expression messages of the problem schema: an expression is a flat list of nodes that
// refer to their operands by position, and the position of the root. A node holds the fields
// of its one kind in a few generic slots (which slot a field of a kind uses is fixed by the
// kind table, `node_kinds.h`), so that nodes hash and compare as plain records.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
// One pointer: null when absent, a shared empty record when present and empty, else the
// settings it owns; so that an empty field costs neither room nor an allocation.
class LatexField {
 public:
  LatexField() = default;
  LatexField(const LatexField& other)
      : content_(other.owns() ? new LatexMetadataMsg(*other.content_) : other.content_) {}
  LatexField(LatexField&& other) noexcept : content_(std::exchange(other.content_, nullptr)) {}
  LatexField& operator=(const LatexField& other) {
    if (this != &other) *this = LatexField(other);
    return *this;
  }
  LatexField& operator=(LatexField&& other) noexcept {
    std::swap(content_, other.content_);
    return *this;
  }
  ~LatexField() {
    if (owns()) delete content_;
  }

  bool has_value() const { return content_ != nullptr; }
  const LatexMetadataMsg& value() const { return content_ ? *content_ : empty_settings(); }
  const LatexMetadataMsg& operator*() const { return value(); }
  const LatexMetadataMsg* operator->() const { return &value(); }

  void set_empty() {
    if (!content_) content_ = &empty_settings();
  }
  // Present, with its settings to fill in (those read before are kept).
  LatexMetadataMsg& settings() {
    if (!owns()) content_ = new LatexMetadataMsg();
    return *content_;
  }
  void assign(LatexMetadataMsg settings_to_hold) {
    if (settings_to_hold.empty()) {
      *this = LatexField();
      set_empty();
    } else {
      settings() = std::move(settings_to_hold);
    }
  }

  friend bool operator==(const LatexField& a, const LatexField& b) {
    return a.has_value() == b.has_value() && a.value() == b.value();
  }

 private:
  static LatexMetadataMsg& empty_settings() {
    static LatexMetadataMsg empty;  // never written: settings() allocates instead
    return empty;
  }
  bool owns() const { return content_ != nullptr && content_ != &empty_settings(); }
  LatexMetadataMsg* content_ = nullptr;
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

// One node: the fields of its one kind in a few generic slots, laid out tightly (a node list
// holds one per node of the expression, and decoding is bound by the memory it fills). Slots
// that another kind would use stay empty, so nodes compare and hash as plain records. The
// data members are declared in layout order, public and private interleaved.
class ExprNodeMsg {
 public:
  // Provided, so that a value-initialised node (`emplace_back()`) is built by the member
  // initialisers alone, without first zeroing the whole record.
  ExprNodeMsg() noexcept {}

  LatexField latex;  // 1
  NodeKind kind = NodeKind::None;
  // The Literal member: its `lit` oneof; `number_type` and `number_value` are NumberLit's
  // implicit fields, `bool_value` the Bool case (the String case is `text`).
  LiteralCase literal = LiteralCase::None;
  bool bool_value = false;

 private:
  // Bits 0 to 2: which reference slots are present (absent ones hold 0); bit 3: the text.
  std::uint8_t presence_ = 0;

 public:
  // The enumeration field `kind` of the member (UnaryNumericKind, FoldKind, ...), implicit.
  std::int32_t op = 0;
  std::int32_t number_type = 0;

 private:
  // Lists are vectors of 8-byte ids: the first cannot outgrow 32 bits before memory runs out.
  std::uint32_t first_list_size_ = 0;

 public:
  std::uint64_t number_value = 0;

  // Single references and plain numbers (BVar's indices, Roll's and LenAt's axis), explicit.
  std::optional<std::uint64_t> ref(std::size_t slot) const {
    if ((presence_ >> slot & 1u) == 0) return std::nullopt;
    return ref_values_[slot];
  }
  void set_ref(std::size_t slot, std::uint64_t value) {
    ref_values_[slot] = value;
    presence_ |= static_cast<std::uint8_t>(1u << slot);
  }

  // Two reference lists (TensorFold: its two axis lists), kept in one vector.
  std::span<const std::uint64_t> list(std::size_t slot) const {
    const std::span<const std::uint64_t> all(list_values_);
    return slot == 0 ? all.first(first_list_size_) : all.subspan(first_list_size_);
  }
  void set_list(std::size_t slot, std::span<const std::uint64_t> values);
  // Appends to list `slot` what `insert(storage, at)` puts into the shared vector at position
  // `at` (false when it fails; what it put there is kept).
  template <class Insert>
  bool append_to_list(std::size_t slot, Insert&& insert) {
    const std::size_t before = list_values_.size();
    const bool inserted = insert(list_values_, slot == 0 ? first_list_size_ : before);
    if (slot == 0) first_list_size_ += static_cast<std::uint32_t>(list_values_.size() - before);
    return inserted;
  }

  // FVar's name, the label of a CategoryLabelRef member, or the String case of a Literal:
  // explicit.
  const std::string* text() const { return (presence_ & kTextBit) != 0 ? &text_ : nullptr; }
  // Present, to fill in (what it held is kept).
  std::string& set_text() {
    presence_ |= kTextBit;
    return text_;
  }
  void set_text(std::string text) { set_text() = std::move(text); }
  void clear_text() {
    presence_ &= static_cast<std::uint8_t>(~kTextBit);
    text_.clear();
  }

  // Empties every member field (another member replaces the one held).
  void clear_member_fields();
  // Back to a fresh record, keeping the room of its list and text for the next one read.
  void clear() {
    latex = LatexField();
    kind = NodeKind::None;
    clear_member_fields();
  }

  friend bool operator==(const ExprNodeMsg&, const ExprNodeMsg&) = default;

 private:
  static constexpr std::uint8_t kTextBit = 1u << 3;

  std::uint64_t ref_values_[3] = {};
  std::vector<std::uint64_t> list_values_;
  std::string text_;
};

std::size_t hash_value(const ExprNodeMsg& node);

// A node list already in its wire form, as the writer lists it: each node as the field it is
// in its expression (key, length, ExprNode), in list order, over chunks that never move.
struct EncodedNodes {
  std::vector<std::string> chunks;
  std::size_t bytes = 0;
  std::size_t count = 0;

  friend bool operator==(const EncodedNodes&, const EncodedNodes&) = default;
};

// The ExprNode message whose length prefix (a checked one) starts at `at`.
std::span<const std::uint8_t> node_in_place(const std::uint8_t* at);

// A node of a list read in place, as the reader keeps it once it has checked it: the record it
// read, when its fields fit in 12 bytes (nearly every node of a written sum: a number literal,
// an operator with two references, an element with one or two positions, none of them with LaTeX
// settings), so that the decoder never reads those bytes again; otherwise where its message lies
// (`node_in_place`). A record has one kept form, so equal records keep equal forms.
struct KeptNode {
  static constexpr std::uint8_t kBytes = 0xFF;  // `kind` of a node kept as its bytes
  static constexpr std::uint8_t kRef0 = 1;      // `flags`: reference slot 0 present (in `a`)
  static constexpr std::uint8_t kRef1 = 2;      // reference slot 1 present (in `b`)
  static constexpr std::uint8_t kLatex = 4;     // the (empty) LaTeX settings present
  static constexpr std::uint8_t kEntry = 8;     // the first list holds one entry (in `b`)
  // The first list holds two entries (an element of two positions, `x[i, j]`): they and
  // reference slot 0 are each below kPackedLimit, packed into `a`, `b` and `small` (entries()).
  static constexpr std::uint8_t kTwoEntries = 16;
  static constexpr std::uint32_t kPackedLimit = std::uint32_t{1} << 24;

  std::uint8_t kind = kBytes;  // a NodeKind, or kBytes
  std::uint8_t flags = 0;
  std::uint8_t small = 0;  // `op`, or a number literal's `number_type`
  LiteralCase literal = LiteralCase::None;
  // References, a list's entry, a number literal's value (low word first) or the address of the
  // length prefix.
  std::uint32_t a = 0;
  std::uint32_t b = 0;

  // `node` kept: as its record when that fits, else as the bytes at `length_prefix`.
  static KeptNode of(const ExprNodeMsg& node, const std::uint8_t* length_prefix);
  bool as_bytes() const { return kind == kBytes; }
  // A record's `op` (a two-entry list takes `small`), reference slot 0 and list entries.
  std::int32_t op() const { return (flags & kTwoEntries) != 0 ? 0 : std::int32_t{small}; }
  std::uint32_t ref0() const { return (flags & kTwoEntries) != 0 ? a & (kPackedLimit - 1) : a; }
  std::array<std::uint32_t, 2> entries() const {
    if ((flags & kTwoEntries) == 0) return {b, 0};
    return {b & (kPackedLimit - 1), a >> 24 | (b >> 24) << 8 | std::uint32_t{small} << 16};
  }
  // Packs reference slot 0 (0 when absent) and two entries, each below kPackedLimit.
  void pack_two_entries(std::uint32_t ref, std::uint32_t first, std::uint32_t second) {
    flags |= kTwoEntries;
    a = ref | (second & 0xFFu) << 24;
    b = first | (second >> 8 & 0xFFu) << 24;
    small = static_cast<std::uint8_t>(second >> 16);
  }
  const std::uint8_t* length_prefix() const;
  // The kept record into `out` (fresh); false for a node kept as its bytes.
  bool read(ExprNodeMsg& out) const;

  // Records compare as records, bytes as bytes.
  friend bool operator==(const KeptNode& x, const KeptNode& y);
};
static_assert(sizeof(KeptNode) == 12, "a list of millions of nodes keeps one per node");

struct ExprMsg {
  std::uint64_t root_id = 0;            // 1, implicit
  std::vector<ExprNodeMsg> expr_nodes;  // 2
  // The writer's node list, in place of `expr_nodes` (then empty): a record per node would
  // take several times the room of its bytes.
  std::shared_ptr<const EncodedNodes> encoded;
  // The problem reader's node list, in place of `expr_nodes` (then empty): each node checked
  // once and kept as its record or where its ExprNode message lies in the bytes read
  // (`KeptNode`), read again from there where it is needed (read_node_in_place), for the same
  // reason.
  std::vector<KeptNode> node_bytes;
  // For each node of `node_bytes`, how many times the nodes of the list refer to it as a child,
  // counted as the list was read (node_children.h) when every child came before its parent
  // (`child_uses_complete`): the decoder takes it, once, instead of reading the list again for
  // it. Not part of the message.
  mutable std::vector<std::uint16_t> child_uses;  // ChildUses
  bool child_uses_complete = true;

  bool empty() const {
    return root_id == 0 && expr_nodes.empty() && encoded == nullptr && node_bytes.empty();
  }
  friend bool operator==(const ExprMsg& a, const ExprMsg& b) {
    return a.root_id == b.root_id && a.expr_nodes == b.expr_nodes &&
           (a.encoded == nullptr ? b.encoded == nullptr
                                 : b.encoded != nullptr && *a.encoded == *b.encoded) &&
           a.node_bytes == b.node_bytes;
  }
};

}  // namespace bq::protobuf
