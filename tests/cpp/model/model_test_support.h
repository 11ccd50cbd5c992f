// What the model tests read from results: an error's code and message as users see them.
// (The bodies are compiled once, in model_test_support.cpp.)
#pragma once

#include <string>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/records/model_error.h"

namespace bq::model::testing {

// "E-MD0009: <message>".
std::string error_text(const diagnostics::ModelError& error);

}  // namespace bq::model::testing
