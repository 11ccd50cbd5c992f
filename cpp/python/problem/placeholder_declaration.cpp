/*
 * Turns the model's answer to a declaration into a Python result: a refusal becomes a raised
 * exception and nullptr, a success a new object carrying the call's span.
 */
#include "python/problem/placeholder_declaration.h"

#include <utility>

#include "python/items/item_objects.h"
#include "python_runtime/diagnostics/raise_with_trace.h"

namespace bq::python {

PyObject* declare_placeholder(model::Namespace& ns, const model::PlaceholderArguments& arguments,
                              const ast::SrcSpan& call) {
  auto declared = model::namespace_infer_expr(ns, arguments, call);
  if (!declared) return raise_model_error_with_trace(std::move(declared.error()));
  return new_placeholder_object(std::move(*declared), call);
}

}  // namespace bq::python
