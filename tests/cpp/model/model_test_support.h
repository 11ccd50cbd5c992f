// What the model tests read from results: an error's code and message as users see them.
#pragma once

#include <string>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/records/model_error.h"

namespace bq::model::testing {

// "E-MD0009: <message>".
inline std::string error_text(const diagnostics::ModelError& error) {
  return diagnostics::code_text(diagnostics::model_error_code(*error.error)) + ": " +
         diagnostics::model_error_message(*error.error);
}

}  // namespace bq::model::testing
