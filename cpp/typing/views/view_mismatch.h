// The one form of the views' own errors: a TypeMismatch on an empty call stack that names
// what was expected, prints the actual type, and shows an expression with its span.
#pragma once

#include <string>

#include "typing/inference/failure.h"

namespace bq::typing {

TypingError view_mismatch(std::string expected, const Type& actual, const ExprRef& shown);

}  // namespace bq::typing
