// The third part of the fuzzed property: a problem the reader accepted is shown as a user would
// see it, as its printed text (repr) and its LaTeX (a notebook's display), each under the
// budget the user's call has. Either ends in its text, in the refusal of a text too long (the
// user's MemoryError), or stopped by the watchdog (a Ctrl-C); an internal error or any other
// C++ exception breaks the property.
#pragma once

#include <chrono>
#include <string>

#include "model/problem.h"

namespace bq::protobuf::fuzzing {

// A text within its budget may still take long to write (tens of millions of characters): the
// watchdog stops what is left of it.
inline constexpr std::chrono::milliseconds kRenderBudget{500};

// An empty text when the property holds, else what broke it.
std::string check_decoded_problem_renders(const model::Problem& problem);

}  // namespace bq::protobuf::fuzzing
