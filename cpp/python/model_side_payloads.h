// Stored model-side expressions handed back to Python as Expression payloads. Trees stored in
// the LaTeX phase are the payload form already and are shared; typed trees (bounds and other
// values the type checker fixed) first drop their types, keeping spans and LaTeX metadata.
#pragma once

#include "ast/expr.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

// A stored LaTeX-phase tree as a payload: the same cells, nothing copied.
inline ExpressionTree model_expr_to_payload(ExpressionTree stored) { return stored; }

// A typed tree as a payload. Needs the conversion of typed trees into the metadata phase,
// which this build does not have yet: it raises an internal error naming it.
ExpressionTree typed_expr_to_payload(const ast::ExprRef<ast::TypedPhase>& typed);

}  // namespace bq::python
