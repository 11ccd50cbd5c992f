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

#include "diagnostics/encode_error.h"
#include "protobuf/problem_messages.h"
#include "protobuf/wire_reader.h"

namespace bq::protobuf {

// The room a growable buffer holding `used` bytes has left.
inline std::uint64_t remaining_capacity(std::size_t used) {
  return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - used;
}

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

// Decodes one top-level message from the whole of `bytes`; the failure where reading stopped.
std::optional<WireFailure> decode_message(std::span<const std::uint8_t> bytes, Message& out);

}  // namespace bq::protobuf
