#include "model/constraint_definitions.h"

#include "ast/debug/debug_forms.h"

namespace bq::model {

void debug_fmt(support::DebugWriter& w, const ConstraintDefinitions& definitions) {
  w.list().entries(definitions);
}

}  // namespace bq::model
