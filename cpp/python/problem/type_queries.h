// The type queries shared by `Problem` and `Namespace`: the type of an expression and the
// declared type of a named item, under a namespace, as new `Type` objects located at the
// caller's line.
#pragma once

#include <Python.h>

#include "binding/arguments.h"
#include "model/namespace.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

// The module's TypeError with the typing steps when the expression does not type.
PyObject* infer_type_object(const model::Namespace& ns, const ExpressionTree& expr,
                            const ast::SrcSpan& call);

// `None` for a category label; ModelingError E-MD0100 listing the declared names for an
// unknown one. `name` must be a `str`, else the TypeError with the note naming its parameter.
PyObject* type_of_object(const model::Namespace& ns, binding::Argument name,
                         const ast::SrcSpan& call);

}  // namespace bq::python
