// Construction of a compiler's state from a problem's namespace, its instance data and the
// values given for decision variables. In order: the category labels are taken out of the
// instance data, data naming nothing a user may supply is refused, the items are ordered by
// their dependencies, and in that order each decision variable gets its domain, bounds, fixed
// values and ids, each placeholder its checked value, and each named expression a value
// computed on first use. Decision-variable ids are handed out only here.
#pragma once

#include "compiler/construction/instance_data.h"
#include "compiler/state/compiler_state.h"
#include "model/namespace.h"

namespace bq::compiler {

// Consumes the instance data and the fixed variables; the first failing step ends
// construction and nothing built so far is kept.
values::EvalResult<StateHandle> build_compiler(const model::Namespace& ns, InstanceData data,
                                               FixedVariables fixed);

}  // namespace bq::compiler
