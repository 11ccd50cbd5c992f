// The first half of the property the problem reader is fuzzed for (fuzzed_property.h): any
// bytes either fail to read with an error that renders, or read as a problem that writes, reads
// back, and writes to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/records/decode_error.h"
#include "protobuf/decode_problem.h"
#include "protobuf/encode_problem.h"

namespace bq::protobuf::fuzzing {

// The cap on unfolded expression size while fuzzing: the property prints every problem, and
// printing writes shared nodes out, so a small input standing for a huge tree would only
// measure printing time.
inline constexpr std::uint64_t kFuzzUnfoldedNodes = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kFuzzUnfoldedNodesPerNode = 4;

inline DecodeLimits fuzz_decode_limits() {
  DecodeLimits limits;
  limits.max_unfolded_nodes = kFuzzUnfoldedNodes;
  limits.unfolded_nodes_per_node = kFuzzUnfoldedNodesPerNode;
  return limits;
}

// An empty text when a refusal renders, else what broke it.
inline std::string check_refusal(const diagnostics::DecodeError& error) {
  const std::string text = diagnostics::decode_error_message(error);
  (void)diagnostics::protobuf_error_code(error);
  return text.empty() ? "a refusal without a message" : "";
}

// An empty text when the problem writes, reads back and writes the same bytes.
inline std::string check_round_trip(const model::Problem& problem) {
  auto bytes = problem_to_protobuf_bytes(problem);
  if (!bytes) return "a decoded problem could not be written";
  auto again = deserialize_problem(
      {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, fuzz_decode_limits());
  if (!again) {
    return "a written problem did not read back: " +
           diagnostics::decode_error_message(again.error());
  }
  if (model::fmt_problem(*again) != model::fmt_problem(problem)) return "the problem changed";
  auto rewritten = problem_to_protobuf_bytes(*again);
  if (!rewritten || *rewritten != *bytes) return "a problem read back wrote other bytes";
  return "";
}

inline std::string check_reader_round_trip(const std::uint8_t* data, std::size_t size) {
  auto problem = deserialize_problem({data, size}, fuzz_decode_limits());
  if (!problem) return check_refusal(problem.error());
  return check_round_trip(*problem);
}

}  // namespace bq::protobuf::fuzzing
