// The second half of the fuzzed property: a problem the reader accepted goes on as a user's
// would, through random instance data and a compile (with constraint detection for one input
// in 32). Any error the
// user's model earns is fine; what breaks the property is an internal error (the panic a user
// would see), a C++ exception escaping, or work that a Ctrl-C would not stop: a watchdog raises
// the interrupt flag after `kCompileBudget`, and the compile must then end by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "model/problem.h"

namespace bq::protobuf::fuzzing {

inline constexpr std::chrono::milliseconds kCompileBudget{300};

// An empty text when the property holds, else what broke it. `seed` draws the data.
std::string check_decoded_problem_compiles(const model::Problem& problem, std::uint64_t seed);

}  // namespace bq::protobuf::fuzzing
