// The wire form of the top-level message: encoding (an exact size pass, then one appending
// pass) and decoding (field by field, with the reading rules of the schema). Nothing else of
// the layer touches the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/records/encode_error.h"
#include "protobuf/problem_messages.h"
#include "protobuf/wire_reader.h"

namespace bq::protobuf {

// The room a growable buffer holding `used` bytes has left.
inline std::uint64_t remaining_capacity(std::size_t used) {
  return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - used;
}

// Where an encoding goes once its size is known.
class EncodingRoom {
 public:
  // Room for `size` bytes, or null when there is none (then nothing is written).
  virtual char* room_for(std::size_t size) = 0;

 protected:
  ~EncodingRoom() = default;
};

// Writes the encoding of `message` into the room `room` gives for it, so that a caller can
// write it where it ends up; InsufficientBufferCapacity (no room asked for) when it needs more
// than `remaining` bytes. Stopped by Ctrl-C, the room holds part of it.
std::optional<diagnostics::EncodeError> write_message(const Message& message,
                                                      std::uint64_t remaining, EncodingRoom& room);
// The same bytes, the message used up: its problem's constraint entries (its last bytes) are
// copied last, each megabyte's pages given back to the system as it is copied, so that the
// entries and the room they are copied into are not held whole at once. `freed_by_helpers`:
// the message's expressions were made on helper threads, whose heaps keep what was freed of
// them (given back before the room of a large message is made).
std::optional<diagnostics::EncodeError> write_message_giving_back_entries(Message&& message,
                                                                          std::uint64_t remaining,
                                                                          EncodingRoom& room,
                                                                          bool freed_by_helpers);

// Appends the encoding of `message` to `out`; InsufficientBufferCapacity (nothing appended)
// when it needs more than `remaining` bytes.
std::optional<diagnostics::EncodeError> append_message(const Message& message, std::string& out,
                                                       std::uint64_t remaining);
inline std::optional<diagnostics::EncodeError> append_message(const Message& message,
                                                              std::string& out) {
  return append_message(message, out, remaining_capacity(out.size()));
}

// The fields of an expression message, as they stand inside its length.
std::string encode_expr(const ExprMsg& expr);

// A node as its expression's `expr_nodes` field (key, length, ExprNode message): the bytes the
// writer of the whole message puts there, written in one pass into room kept from node to node,
// so that a node costs no allocation.
class NodeFieldWriter {
 public:
  NodeFieldWriter();
  ~NodeFieldWriter();
  NodeFieldWriter(NodeFieldWriter&&) noexcept;
  NodeFieldWriter& operator=(NodeFieldWriter&&) noexcept;
  // The node's bytes, valid until the next call.
  std::string_view write(const ExprNodeMsg& node);

 private:
  std::string buffer_;
};

// The constraints map of a problem written an entry at a time as its definitions are made, so
// that no definition's message waits for the rest: each entry as the writer of the whole problem
// writes it (field 6, key, list), for that writer to copy (`ProblemMsg::constraint_entries`).
class ConstraintEntriesWriter {
 public:
  void begin_entry(std::string_view key);
  void add(const ConstraintMsg& definition);
  void end_entry();
  // The entries written, in order.
  EncodedNodes take() &&;

 private:
  void append(std::string_view bytes);

  std::string key_;
  std::string list_;  // the definitions of the entry being written, as its list holds them
  std::size_t definitions_ = 0;
  std::vector<std::size_t> sizes_;  // the sizer's room, kept from definition to definition
  EncodedNodes out_;
};

// `expr` with a node list the writer keeps as bytes (`encoded`) read back into its records.
ExprMsg with_node_records(ExprMsg expr);

// Decodes one top-level message from the whole of `bytes`; the failure where reading stopped.
std::optional<WireFailure> decode_message(std::span<const std::uint8_t> bytes, Message& out);
// The same checks and failures, with every node list read in place (`ExprMsg::node_bytes`):
// `out` refers into `bytes`, which must outlive it.
std::optional<WireFailure> decode_message_in_place(std::span<const std::uint8_t> bytes,
                                                   Message& out);
// A node of a list read in place, read again into `out` (a fresh record): from its kept record,
// or from its bytes.
void read_node_in_place(const KeptNode& kept, ExprNodeMsg& out);

// The same checks and failures as decode_message_in_place, with every constraint definition
// kept as where it lies (`ConstraintListMsg::kept`), read again by read_kept_constraint.
std::optional<WireFailure> decode_problem_message(std::span<const std::uint8_t> bytes,
                                                  Message& out);
// A definition kept by decode_problem_message read again into `out` (a fresh message), its
// node lists in place.
void read_kept_constraint(const KeptConstraint& kept, ConstraintMsg& out);

}  // namespace bq::protobuf
