/*
 * Turns refusals from the e-graph layer into detection errors, so that a run has one error type to
 * pass up; an engine error is first made a conversion error, then wrapped like the rest.
 */
#include "constraint_detection/detection_error.h"

#include <utility>

namespace bq::constraint_detection {

DetectionError wrap_egraph_error(egraph::ConversionError error) {
  using M = diagnostics::ConstraintDetectionErrorMessage;
  return DetectionError::wrap(M{M::EgglogError{std::move(error)}});
}

DetectionStep detection_step(egraph::Declared declared) {
  if (!declared) return std::unexpected(wrap_egraph_error(std::move(declared.error())));
  return {};
}

DetectionStep detection_step(egraph::EngineResult result) {
  if (!result)
    return std::unexpected(
        wrap_egraph_error(egraph::egglog_error_from_engine_error(std::move(result.error()))));
  return {};
}

}  // namespace bq::constraint_detection
