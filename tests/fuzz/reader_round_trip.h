// The first half of the property the problem reader is fuzzed for (fuzzed_property.h): any
// bytes either fail to read with an error that renders, or read as a problem that writes, reads
// back, and writes to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/records/decode_error.h"
#include "protobuf/decode_problem.h"
#include "protobuf/encode_problem.h"
#include "protobuf/message_codec.h"
#include "support/text_budget.h"

namespace bq::protobuf::fuzzing {

// An empty text when a refusal renders, else what broke it.
inline std::string check_refusal(const diagnostics::DecodeError& error) {
  const std::string text = diagnostics::decode_error_message(error);
  (void)diagnostics::protobuf_error_code(error);
  return text.empty() ? "a refusal without a message" : "";
}

// The problem's printed text within a small budget; none when it would be longer. A small
// input may stand for a text of billions of characters (shared nodes are written out at each
// use), which the comparison below has no need to write.
inline std::optional<std::string> short_problem_text(const model::Problem& problem) {
  constexpr support::TextBounds kComparedText{std::uint64_t{1} << 16, "characters",
                                              std::uint64_t{1} << 16};
  const support::TextBudget budget(kComparedText, "the compared text");
  try {
    return model::fmt_problem(problem);
  } catch (const support::TextTooLong&) {
    return std::nullopt;
  }
}

// An empty text when the problem writes, reads back and writes the same bytes: whatever the
// writer writes, the reader reads, however much its nodes are shared.
// The bytes of the problem's whole message made first and then written, each constraint's
// message held to the end: what the writer writes an entry at a time must not differ.
inline std::optional<std::string> bytes_of_whole_message(const model::Problem& problem) {
  auto message = problem_to_message(problem);
  if (!message) return std::nullopt;
  std::string out;
  if (append_message(Message{kWrittenSchemaVersion, std::move(*message)}, out)) return std::nullopt;
  return out;
}

inline std::string check_round_trip(const model::Problem& problem) {
  auto bytes = problem_to_protobuf_bytes(problem);
  if (!bytes) return "a decoded problem could not be written";
  if (bytes_of_whole_message(problem) != *bytes)
    return "the problem's whole message wrote other bytes than the writer";
  auto again =
      deserialize_problem({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!again) {
    return "a written problem did not read back: " +
           diagnostics::decode_error_message(again.error());
  }
  if (short_problem_text(*again) != short_problem_text(problem)) return "the problem changed";
  auto rewritten = problem_to_protobuf_bytes(*again);
  if (!rewritten || *rewritten != *bytes) return "a problem read back wrote other bytes";
  return "";
}

}  // namespace bq::protobuf::fuzzing
