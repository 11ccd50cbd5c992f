// Reading a problem back: the bytes of the top-level message into a model problem rebuilt the
// way the Python API builds one (every declaration through the namespace's registration, every
// expression typed against the declarations before it).
#pragma once

#include <cstdint>
#include <span>

#include "model/problem.h"
#include "protobuf/decode_errors.h"
#include "protobuf/decode_expression.h"
#include "protobuf/problem_messages.h"

namespace bq::protobuf {

// The schema versions the reader accepts.
inline constexpr std::uint64_t kOldestSchemaVersion = 1;
inline constexpr std::uint64_t kNewestSchemaVersion = 2;

// Bytes that do not parse: InvalidProtobufMessage; a version outside 1 to 2:
// UnsupportedSchemaVersion (tested before the missing problem, EmptyBody).
Decoded<model::Problem> deserialize_problem(std::span<const std::uint8_t> bytes,
                                            const DecodeLimits& limits = {});

Decoded<model::Problem> decode_problem(const ProblemMsg& message, const DecodeLimits& limits = {});

}  // namespace bq::protobuf
