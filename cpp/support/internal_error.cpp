/*
 * Builds and throws the exception out of line, so the inlined check_invariant adds only a test and
 * a call.
 */
#include "support/internal_error.h"

namespace bq::support {

void throw_internal_error(const std::string& message) { throw InternalError(message); }

}  // namespace bq::support
