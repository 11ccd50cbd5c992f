// The nodes a written sum is made of, in their commonest form, written straight to the bytes
// NodeFieldWriter writes for their records: a number literal, and a node whose fields are its
// operator and its references (an arithmetic node, a subscript's body and positions), each
// with empty LaTeX settings. A sum of millions of terms writes several such nodes a term, and
// making a record of each and writing it field by field costs more than the rest of the walk.
// Anything else (settings, texts, kinds with other fields) goes through the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "protobuf/expr_messages.h"

namespace bq::protobuf {

// A node with empty LaTeX settings, of a kind whose fields are an operator, references and one
// packed list: `refs` fill its reference fields in slot order (the others absent), `list` its
// packed list (slot 0).
struct PlainNode {
  NodeKind kind = NodeKind::None;
  std::int32_t op = 0;
  std::span<const std::uint64_t> refs;
  std::span<const std::uint64_t> list;
};

// Whether nodes of `kind` can be written as PlainNode: its fields are an operator, references
// and at most one packed list, in slot 0.
bool plain_node_kind(NodeKind kind);

// Writes nodes into room of its own, kept from node to node; each result is valid until the
// next call.
class PlainNodeWriter {
 public:
  // A number literal: `number_type` 1 an integer, 2 a float; `bits` its value's bits as its
  // record holds them.
  std::string_view number(std::int32_t number_type, std::uint64_t bits);
  // `node` (its kind one that plain_node_kind accepts).
  std::string_view node(const PlainNode& node);

 private:
  // A node with at most this many list entries takes under 128 bytes: a key and a length of one
  // byte each, the settings' two, a member key of two and its length of one, an operator and
  // three references of 11 at most, a list's key and length and its entries of 10 at most.
  static constexpr std::size_t kShortList = 6;
  // Room for such a node (a number literal takes fewer bytes still); a longer one is measured
  // first and written into `large_`.
  char small_[128];
  std::vector<char> large_;
};

}  // namespace bq::protobuf
