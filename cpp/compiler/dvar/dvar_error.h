// The namespace's errors as the compiler carries them: the DVarNamespaceError variant of the
// compiler error, with an empty call stack.
#pragma once

#include "diagnostics/records/dvar_namespace_error.h"
#include "values/value.h"

namespace bq::compiler {

values::EvalError dvar_error(diagnostics::DVarNamespaceError error);

template <class Variant>
values::EvalError dvar_error(Variant variant) {
  return dvar_error(diagnostics::DVarNamespaceError{std::move(variant)});
}

}  // namespace bq::compiler
