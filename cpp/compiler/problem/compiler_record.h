// The compiler behind one Python `Compiler` object: where it was created, its shared state
// (decision variables with their ids, instance data, named values and named functions) and
// its own constraint namespace, which hands out constraint ids for the life of the object.
#pragma once

#include <optional>

#include "ast/src_span.h"
#include "compiler/namespace/constraint/constraint_namespace.h"
#include "compiler/state/compiler_state.h"

namespace bq::compiler {

struct Compiler {
  std::optional<ast::SrcSpan> creation_loc;
  StateHandle state;
  ConstraintNamespace constraints;
};

}  // namespace bq::compiler
