/*
 * Joins an error's code and message into one string, so that a single comparison checks both.
 */
#include "model_test_support.h"

namespace bq::model::testing {

std::string error_text(const diagnostics::ModelError& error) {
  return diagnostics::code_text(diagnostics::model_error_code(*error.error)) + ": " +
         diagnostics::model_error_message(*error.error);
}

}  // namespace bq::model::testing
