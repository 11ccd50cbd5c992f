// Structure-aware mutations for the problem reader's fuzz target: a message that reads at the
// wire level is changed where the reader's later checks look (counts, offsets, node references,
// shared nodes, depths, kinds, declarations) and written again, so that mutants get past the
// wire format into the model checks, typing and compilation of what they decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "protobuf/problem_messages.h"

namespace bq::protobuf::fuzzing {

// Applies one to four mutations drawn from `rng`, none growing the message by much more than
// `max_bytes`; a message with nothing to mutate gets a declaration or an expression of its
// own first.
void mutate_message(Message& message, std::mt19937_64& rng, std::size_t max_bytes);

}  // namespace bq::protobuf::fuzzing
