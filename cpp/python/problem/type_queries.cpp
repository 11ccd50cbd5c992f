/*
 * Answers two type questions under a namespace: infer_type_object types an expression tree, and
 * type_of_object looks up a name given as a Python argument. Both results end in type_object_at,
 * which annotates the type, locates it at the call's span and wraps it as a Python object.
 * Failures go to the raising helpers, whose result is returned to the interpreter.
 */
#include "python/problem/type_queries.h"

#include <optional>
#include <string>
#include <utility>

#include "binding/arguments.h"
#include "binding/extract.h"
#include "python/problem/argument_notes.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/type_object.h"
#include "typing/inference/typing.h"
#include "typing/phase_mapping.h"

namespace bq::python {
namespace {

PyObject* type_object_at(const typing::Type& type, const ast::SrcSpan& call) {
  return wrap_type(ast::located_type<ast::LatexPhase>(typing::type_to_annotated(type), call));
}

}  // namespace

PyObject* infer_type_object(const model::Namespace& ns, const ExpressionTree& expr,
                            const ast::SrcSpan& call) {
  typing::TypingEnv env = ns.typing_env();
  auto typed = typing::infer_type(env, expr);
  if (auto* error = std::get_if<typing::TypingError>(&typed)) {
    return raise_typing_error_with_trace(std::move(*error));
  }
  // The typed tree already records its type, so it is read from the root, not inferred again.
  return type_object_at(typing::recorded_type(*std::get<typing::ExprRef>(typed)), call);
}

PyObject* type_of_object(const model::Namespace& ns, binding::Argument name,
                         const ast::SrcSpan& call) {
  std::optional<std::string> text = binding::extract_text(name.object());
  if (!text) return noted_null(name);
  auto found = ns.type_of(support::Symbol::intern(*text));
  if (!found) return raise_model_error_with_trace(std::move(found.error()));
  // An item can be found and have no type, so this test must precede the dereference below.
  if (!found->type) Py_RETURN_NONE;
  return type_object_at((*found->type)->inner, call);
}

}  // namespace bq::python
