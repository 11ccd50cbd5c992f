// The property the problem reader is fuzzed for, shared by the fuzz target and the replay of
// its seeds and past findings in the unit tests: any bytes either fail to read with an error
// that renders, or read as a problem that writes, reads back, and writes to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/decode_error.h"
#include "protobuf/decode_problem.h"
#include "protobuf/encode_problem.h"

namespace bq::protobuf::fuzzing {

// The cap on unfolded expression size while fuzzing: typing is linear in the unfolded tree,
// so a small input standing for a huge tree would only measure typing time.
inline constexpr std::uint64_t kFuzzUnfoldedNodes = std::uint64_t{1} << 16;

// An empty text when the property holds, else what broke it.
inline std::string check_reader_round_trip(const std::uint8_t* data, std::size_t size) {
  DecodeLimits limits;
  limits.max_unfolded_nodes = kFuzzUnfoldedNodes;
  auto problem = deserialize_problem({data, size}, limits);
  if (!problem) {
    const std::string text = diagnostics::decode_error_message(problem.error());
    (void)diagnostics::protobuf_error_code(problem.error());
    return text.empty() ? "a refusal without a message" : "";
  }
  auto bytes = problem_to_protobuf_bytes(*problem);
  if (!bytes) return "a decoded problem could not be written";
  auto again = deserialize_problem(
      {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, limits);
  if (!again) {
    return "a written problem did not read back: " + diagnostics::decode_error_message(again.error());
  }
  if (model::fmt_problem(*again) != model::fmt_problem(*problem)) return "the problem changed";
  auto rewritten = problem_to_protobuf_bytes(*again);
  if (!rewritten || *rewritten != *bytes) return "a problem read back wrote other bytes";
  return "";
}

}  // namespace bq::protobuf::fuzzing
