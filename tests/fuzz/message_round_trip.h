// The wire-level part of the property the problem reader is fuzzed for (fuzzed_property.h): any
// bytes that decode as a top-level message, whether or not the reader then accepts the problem
// in it, write, and those bytes decode as an equal message. Unknown fields, fields repeated,
// out of order or with longer varints than needed are what the written bytes lose; a field the
// writer drops or changes is a message that changed. Since the reader works on the decoded
// message alone, its answer to the written bytes is its answer to the input.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protobuf/message_codec.h"
#include "protobuf/problem_messages.h"

namespace bq::protobuf::fuzzing {

// An empty text when the message round trip holds (or the bytes are no message), else what
// broke it.
inline std::string check_message_round_trip(std::span<const std::uint8_t> bytes) {
  Message message;
  if (decode_message(bytes, message)) return "";
  std::string written;
  if (append_message(message, written)) return "a decoded message could not be written";
  Message again;
  if (decode_message({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()},
                     again)) {
    return "a written message did not decode";
  }
  if (!(again == message)) return "a message changed when written and decoded again";
  return "";
}

}  // namespace bq::protobuf::fuzzing
