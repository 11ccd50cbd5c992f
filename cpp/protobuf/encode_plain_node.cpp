/*
 * Writes one entry of an expression's node list straight to protobuf wire bytes. An entry is a
 * nest of length-prefixed messages, and each prefix stands before the content it counts. A node
 * with a short list gets one-byte prefixes filled in afterwards, while a number literal or a
 * longer node is measured first and then written. On the measured path the sizing and writing
 * helpers must take the same branches, since the prefixes come from the computed sizes. The
 * returned view points into the writer's own buffers, which later calls reuse.
 */
#include "protobuf/encode_plain_node.h"

#include "ommx/wire_writer.h"
#include "protobuf/node_kinds.h"
#include "support/internal_error.h"

namespace bq::protobuf {
namespace {

using ommx::WireWriter;

// An expression's node list field, and the `latex` and `lit.number` fields of a node.
constexpr std::uint32_t kNodeListField = 2;
constexpr std::uint32_t kLatexField = 1;
constexpr std::uint32_t kNumberField = 1;
constexpr std::uint32_t kNumberTypeField = 1;
constexpr std::uint32_t kNumberValueField = 2;

std::size_t varint_field_size(std::uint32_t field, std::uint64_t value) {
  return WireWriter::tag_size(field) + WireWriter::varint_size(value);
}

std::size_t message_field_size(std::uint32_t field, std::size_t size) {
  return WireWriter::tag_size(field) + WireWriter::varint_size(size) + size;
}

char* put_varint_field(char* out, std::uint32_t field, std::uint64_t value) {
  return WireWriter::put_varint(WireWriter::put_tag(out, field, WireWriter::kVarint), value);
}

// Writes the key and length alone; the caller must follow with exactly `size` bytes. With size 0
// the field is already complete, which is how the empty settings are written.
char* put_length(char* out, std::uint32_t field, std::size_t size) {
  return WireWriter::put_varint(WireWriter::put_tag(out, field, WireWriter::kLengthDelimited),
                                size);
}

// The node field around a member of `member_size` bytes: its key and length, the empty
// settings, the member's key and length.
std::size_t node_size(NodeKind kind, std::size_t member_size) {
  const std::size_t body = message_field_size(kLatexField, 0) +
                           message_field_size(static_cast<std::uint32_t>(kind), member_size);
  return message_field_size(kNodeListField, body);
}

char* put_node_start(char* out, NodeKind kind, std::size_t member_size) {
  const std::size_t body = message_field_size(kLatexField, 0) +
                           message_field_size(static_cast<std::uint32_t>(kind), member_size);
  out = put_length(out, kNodeListField, body);
  out = put_length(out, kLatexField, 0);
  return put_length(out, static_cast<std::uint32_t>(kind), member_size);
}

// A PlainNode's field `f`: its size and its bytes.
std::size_t field_size(const NodeField& f, const PlainNode& node) {
  switch (f.type) {
    case NodeFieldType::Op:
      // Zero is the default of a protobuf integer field, so it is left out; put_field makes the
      // same test.
      return node.op != 0 ? varint_field_size(f.number, WireWriter::int32_bits(node.op)) : 0;
    case NodeFieldType::Ref:
      // Presence goes by slot and not by value: node 0 is a real target, so a reference of 0 is
      // written out, and a slot past the end of `refs` counts as absent.
      return f.slot < node.refs.size() ? varint_field_size(f.number, node.refs[f.slot]) : 0;
    case NodeFieldType::PackedList: {
      if (node.list.empty()) return 0;
      // For the list {3, 200} the varints take 1 and 2 bytes, so the payload is 3; with a one-byte
      // key and a one-byte length the field takes 5.
      std::size_t payload = 0;
      for (const std::uint64_t v : node.list) payload += WireWriter::varint_size(v);
      return message_field_size(f.number, payload);
    }
    case NodeFieldType::UnpackedList:
    case NodeFieldType::Text:
      break;
  }
  support::throw_internal_error("a node of another form written as a plain node");
}

char* put_field(char* out, const NodeField& f, const PlainNode& node) {
  switch (f.type) {
    case NodeFieldType::Op:
      return node.op != 0 ? put_varint_field(out, f.number, WireWriter::int32_bits(node.op)) : out;
    case NodeFieldType::Ref:
      return f.slot < node.refs.size() ? put_varint_field(out, f.number, node.refs[f.slot]) : out;
    case NodeFieldType::PackedList: {
      if (node.list.empty()) return out;
      std::size_t payload = 0;
      for (const std::uint64_t v : node.list) payload += WireWriter::varint_size(v);
      out = put_length(out, f.number, payload);
      for (const std::uint64_t v : node.list) out = WireWriter::put_varint(out, v);
      return out;
    }
    case NodeFieldType::UnpackedList:
    case NodeFieldType::Text:
      break;
  }
  support::throw_internal_error("a node of another form written as a plain node");
}

}  // namespace

bool plain_node_kind(NodeKind kind) {
  // A literal is written by `number` instead, and None has no member to write.
  if (kind == NodeKind::None || kind == NodeKind::Literal) return false;
  for (const NodeField& f : node_fields(kind)) {
    // PlainNode carries a single `list`, so a packed list in another slot would have no data of
    // its own.
    const bool plain = f.type == NodeFieldType::Op || f.type == NodeFieldType::Ref ||
                       (f.type == NodeFieldType::PackedList && f.slot == 0);
    if (!plain) return false;
  }
  return true;
}

std::string_view PlainNodeWriter::number(std::int32_t number_type, std::uint64_t bits) {
  std::size_t number_size = 0;
  if (number_type != 0)
    number_size += varint_field_size(kNumberTypeField, WireWriter::int32_bits(number_type));
  // The test is on the bits, so a float 0.0 is left out while -0.0, whose sign bit is set, is
  // written. Type 1 with bits 5 takes 2 + 2 bytes: number_size is 4, and member_size, with a key
  // and a length, is 6.
  if (bits != 0) number_size += varint_field_size(kNumberValueField, bits);
  const std::size_t member_size = message_field_size(kNumberField, number_size);
  char* out = put_node_start(small_, NodeKind::Literal, member_size);
  out = put_length(out, kNumberField, number_size);
  if (number_type != 0)
    out = put_varint_field(out, kNumberTypeField, WireWriter::int32_bits(number_type));
  if (bits != 0) out = put_varint_field(out, kNumberValueField, bits);
  return {small_, static_cast<std::size_t>(out - small_)};
}

std::string_view PlainNodeWriter::node(const PlainNode& node) {
  const std::span<const NodeField> fields = node_fields(node.kind);
  // With a short list (a subscript's positions) the member and the node take under 128 bytes:
  // each length is one byte, written once the rest is.
  if (node.list.size() <= kShortList) {
    char* out = WireWriter::put_tag(small_, kNodeListField, WireWriter::kLengthDelimited);
    // One byte is kept free for a length not yet known. A varint below 128 takes exactly one byte,
    // so it can be filled in later without moving what follows.
    char* const node_length = out++;
    out = put_length(out, kLatexField, 0);
    out = WireWriter::put_tag(out, static_cast<std::uint32_t>(node.kind),
                              WireWriter::kLengthDelimited);
    char* const member_length = out++;
    for (const NodeField& f : fields) out = put_field(out, f, node);
    *member_length = static_cast<char>(out - member_length - 1);
    *node_length = static_cast<char>(out - node_length - 1);
    return {small_, static_cast<std::size_t>(out - small_)};
  }
  // A longer list can need a length of two bytes or more, so no one-byte gap will do and the sizes
  // come first.
  std::size_t member_size = 0;
  for (const NodeField& f : fields) member_size += field_size(f, node);
  const std::size_t size = node_size(node.kind, member_size);
  large_.resize(size);
  char* out = put_node_start(large_.data(), node.kind, member_size);
  // The view's length is the computed `size`, not the distance written, so put_field has to fill
  // exactly what field_size counted.
  for (const NodeField& f : fields) out = put_field(out, f, node);
  return {large_.data(), size};
}

}  // namespace bq::protobuf
