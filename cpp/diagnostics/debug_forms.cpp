#include "diagnostics/debug_forms.h"

#include "diagnostics/model_error.h"

namespace bq::diag {

void debug_problem_sense(support::DebugWriter& w, std::uint8_t sense) {
  w.unit(problem_sense_name(sense));
}

}  // namespace bq::diag
