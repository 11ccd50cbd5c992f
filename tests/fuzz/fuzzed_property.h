// The property the problem reader is fuzzed for, shared by both fuzz targets and by the replay
// of their seeds and past findings in the unit tests: the message's round trip at the wire
// level (message_round_trip.h) and the reader's (reader_round_trip.h), then, for a problem it
// accepts, its printed text and LaTeX (render_decoded.h) and a compile against random data
// (compile_decoded.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bq::protobuf::fuzzing {

// An empty text when the property holds, else what broke it.
std::string check_problem_reader(const std::uint8_t* data, std::size_t size);

// The fuzz targets' test of one input: the property, or an abort that libFuzzer reports with
// the input.
int fuzz_one_input(const std::uint8_t* data, std::size_t size);

}  // namespace bq::protobuf::fuzzing
