/*
 * Any call ends in a thrown internal error; the parameter is unnamed because its tree is never
 * read.
 */
#include "python/model_side_payloads.h"

#include "support/internal_error.h"

namespace bq::python {

ExpressionTree typed_expr_to_payload(const ast::ExprRef<ast::TypedPhase>&) {
  support::throw_internal_error(
      "typed_expr_to_payload: the conversion of typed trees into the metadata phase "
      "(expr_to_annotated) is not "
      "part of this build yet");
}

}  // namespace bq::python
