// What the tests of the views share: a model's scalar names, and the outcome of building a
// view (or of a check returning the typed expression) as one text.
// (The bodies are compiled once, in view_testing.cpp.)
#pragma once

#include <string>
#include <type_traits>

#include "latex_trees.h"
#include "typed_trees.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"

namespace bq::typing::testing {

// N a natural placeholder, q and r float placeholders, x an integer and y a float decision
// variable.
TypingEnv scalar_model_env();

// "ok: " and the recorded type, or the error's message followed by its frames.
template <class T>
std::string view_outcome(const TypingResult<T>& result) {
  if (const auto* error = std::get_if<TypingError>(&result)) {
    std::string out = diagnostics::type_error_message(*error->error);
    for (const std::string& frame : testing_latex::frames_of(*error)) out += " | " + frame;
    return out;
  }
  if constexpr (std::is_same_v<T, ExprRef>) {
    return "ok: " + text(recorded_type(*std::get<T>(result)));
  } else {
    return "ok: " + text(recorded_type(*std::get<T>(result).expr()));
  }
}

}  // namespace bq::typing::testing
