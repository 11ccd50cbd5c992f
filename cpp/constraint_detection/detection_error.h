// The error of a detection run: a detection error message with the steps it passed through
// (empty for engine refusals; `RegisterConstraint` for a constraint being loaded).
#pragma once

#include <expected>

#include "diagnostics/constraint_detection_error.h"
#include "diagnostics/with_call_stack.h"
#include "egraph/conversion.h"

namespace bq::constraint_detection {

using DetectionError = diagnostics::WithCallStack<diagnostics::ConstraintDetectionErrorMessage,
                                                  diagnostics::ConstraintDetectionCallStackItem>;
template <class T>
using DetectionResult = std::expected<T, DetectionError>;
using DetectionStep = DetectionResult<void>;

// `EgglogError` around a conversion or engine error, with an empty call stack.
DetectionError wrap_egraph_error(egraph::ConversionError error);
// A declaration step's outcome as a detection step.
DetectionStep detection_step(egraph::Declared declared);
DetectionStep detection_step(egraph::EngineResult result);

}  // namespace bq::constraint_detection
