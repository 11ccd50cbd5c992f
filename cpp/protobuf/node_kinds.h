// The members of ExprNode's `kind` oneof: which fields each one has, with their numbers and
// wire forms, and which slot of ExprNodeMsg holds each. The writer, the reader and both
// expression converters go through this one table.
#pragma once

#include <cstdint>
#include <span>

#include "protobuf/expr_messages.h"

namespace bq::protobuf {

enum class NodeFieldType : std::uint8_t {
  Op,            // the member's enumeration `kind`: int32, implicit (`op`)
  Ref,           // uint64, explicit (`refs[slot]`): a node reference or a plain number
  PackedList,    // repeated uint64, written packed (`lists[slot]`)
  UnpackedList,  // repeated uint64, written one field per element (`lists[slot]`)
  Text,          // string, explicit (`text`)
};

struct NodeField {
  std::uint8_t number;
  NodeFieldType type;
  std::uint8_t slot;
};

// The fields of a member, in ascending field number; empty for Literal, whose `lit` oneof is
// handled on its own, and for numbers that are no member.
std::span<const NodeField> node_fields(NodeKind kind);

// The member's message name ("BinaryNumeric"), or "" for a number that is no member.
const char* node_kind_name(NodeKind kind);

inline bool is_node_kind(std::uint32_t number) { return number >= 2 && number <= kLastNodeKind; }

}  // namespace bq::protobuf
