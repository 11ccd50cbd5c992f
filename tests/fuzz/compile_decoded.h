// The second half of the fuzzed property: a problem the reader accepted goes on as a user's
// would, through random instance data and a compile (with constraint detection for one input
// in 32). Any error the
// user's model earns is fine; what breaks the property is an internal error (the panic a user
// would see), a C++ exception escaping, or work that a Ctrl-C would not stop: a watchdog raises
// the interrupt flag after `kCompileBudget`, and the compile must then end by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "model/problem.h"

namespace bq::protobuf::fuzzing {

inline constexpr std::chrono::milliseconds kCompileBudget{300};
// The round trip writes, reads and writes again, and compares the problem's short texts.
inline constexpr std::chrono::milliseconds kRoundTripBudget{1000};

// Runs `check` while a watchdog raises the interrupt flag after `budget`: what broke the
// property, or an empty text (also when the check stopped there, as Ctrl-C stops it). An
// internal error or a C++ exception escaping breaks it; a count refused as more than memory
// holds (std::bad_alloc) and a text refused as too long (support::TextTooLong), each the
// user's MemoryError, do not.
std::string check_watched(std::chrono::milliseconds budget,
                          const std::function<std::string()>& check);

// An empty text when the property holds, else what broke it. `seed` draws the data.
std::string check_decoded_problem_compiles(const model::Problem& problem, std::uint64_t seed);

}  // namespace bq::protobuf::fuzzing
