/*
 * Wraps a namespace error in the compiler error's message variant and makes an evaluation error of
 * it.
 */
#include "compiler/dvar/dvar_error.h"
#include "diagnostics/records/compiler_error.h"

namespace bq::compiler {

values::EvalError dvar_error(diagnostics::DVarNamespaceError error) {
  return values::eval_error(diagnostics::CompilerErrorMessage{
      diagnostics::CompilerErrorMessage::DVarNamespaceError{std::move(error)}});
}

}  // namespace bq::compiler
