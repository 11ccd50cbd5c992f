// The named expressions a problem saves in OMMX, evaluated and registered as named functions:
// one per scalar, per array element (row-major, the index as subscript and keys) or per
// dictionary entry (its position as subscript, its key as keys).
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/state/compiler_state.h"
#include "model/namespace.h"

namespace bq::compiler {

// In the order of their names' symbols; returns the ids registered, in that order. The state
// is changed through its handle (copied first when shared).
values::EvalResult<std::vector<std::uint64_t>> register_saved_named_functions(
    StateHandle& state, const model::Namespace& ns);

}  // namespace bq::compiler
