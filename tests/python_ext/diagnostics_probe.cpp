// Probes of error raising and call-site capture. The extension's raising code is linked in
// (bq_python_runtime), so the probes raise through the very code the extension uses, with the
// extension's classes.
#include <Python.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "binding/guard.h"
#include "binding/ref.h"
#include "diagnostics/catalogue.h"
#include "diagnostics/render.h"
#include "probe_registry.h"

#include "python_runtime/diagnostics/call_site.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/diagnostics/tuple_expressions.h"

namespace bq::testing {
namespace {

using binding::Ref;
namespace pyd = bq::py::diagnostics;
using support::Symbol;

// An error of category E whose variant is the one at `position`, fields left empty.
template <class E>
std::optional<E> make_variant(std::size_t position) {
  using V = decltype(E{}.value);
  constexpr std::size_t n = std::variant_size_v<V>;
  if (position >= n) return std::nullopt;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    static constexpr std::array<E (*)(), n> makers = {+[]() { return E{V(std::in_place_index<I>)}; }...};
    return makers[position]();
  }(std::make_index_sequence<n>{});
}

PyObject* no_such_case(const char* what) {
  PyErr_Format(PyExc_ValueError, "no such case: %s", what);
  return nullptr;
}

// A span from None or (filename, line, column, end_line, end_column).
std::optional<ast::SrcSpan> span_arg(PyObject* value) {
  if (value == Py_None) return ast::SrcSpan::none();
  const char* filename = nullptr;
  unsigned long long l1, c1, l2, c2;
  if (!PyArg_ParseTuple(value, "sKKKK", &filename, &l1, &c1, &l2, &c2)) return std::nullopt;
  return ast::SrcSpan::real(filename, {l1, c1}, {l2, c2});
}

PyObject* span_value(const ast::RealSrcSpan& span) {
  return Py_BuildValue("(sKKKK)", span.filename.c_str(), span.start.line, span.start.column,
                       span.end.line, span.end.column);
}

// diag_raise_frontend(category, position): raises the variant at `position` with empty fields.
PyObject* diag_raise_frontend(PyObject*, PyObject* args) {
  const char* category = nullptr;
  Py_ssize_t position = 0;
  if (!PyArg_ParseTuple(args, "sn", &category, &position)) return nullptr;
  std::string c = category;
  auto at = static_cast<std::size_t>(position);
  if (c == "syntax") {
    if (auto e = make_variant<diag::SyntaxErrorMessage>(at)) return pyd::raise_syntax_error({ast::SrcSpan::none(), std::move(*e)});
  } else if (c == "argument") {
    if (auto e = make_variant<diag::ArgumentErrorMessage>(at)) return pyd::raise_argument_error(std::move(*e));
  } else if (c == "eval_input") {
    if (auto e = make_variant<diag::EvalInputErrorMessage>(at)) return pyd::raise_eval_input_error(std::move(*e));
  } else if (c == "generation_hint") {
    if (auto e = make_variant<diag::GenerationHintErrorMessage>(at)) return pyd::raise_generation_hint_error(std::move(*e));
  }
  return no_such_case(category);
}

// diag_raise_syntax_at(position, span): a syntax error located at `span` (or None).
PyObject* diag_raise_syntax_at(PyObject*, PyObject* args) {
  Py_ssize_t position = 0;
  PyObject* span_object = nullptr;
  if (!PyArg_ParseTuple(args, "nO", &position, &span_object)) return nullptr;
  auto span = span_arg(span_object);
  if (!span) return nullptr;
  auto error = make_variant<diag::SyntaxErrorMessage>(static_cast<std::size_t>(position));
  if (!error) return no_such_case("syntax position");
  return pyd::raise_syntax_error({std::move(*span), std::move(*error)});
}

PyObject* diag_raise_not_an_expression(PyObject*, PyObject* args) {
  const char* type_name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &type_name)) return nullptr;
  return pyd::raise_argument_error({diag::ArgumentErrorMessage::NotAnExpression{type_name}});
}

PyObject* diag_raise_internal(PyObject*, PyObject* args) {
  const char* context = nullptr;
  if (!PyArg_ParseTuple(args, "s", &context)) return nullptr;
  return pyd::raise_frontend_internal_error(context);
}

// diag_raise_typing(expected, actual, frames): a type mismatch whose call stack holds one
// checking step per (expression, type, span-or-None) of `frames`, innermost first.
PyObject* diag_raise_typing(PyObject*, PyObject* args) {
  const char* expected = nullptr;
  const char* actual = nullptr;
  PyObject* frames = nullptr;
  if (!PyArg_ParseTuple(args, "ssO!", &expected, &actual, &PyList_Type, &frames)) return nullptr;
  auto error = diag::TypingError::wrap(diag::TypeErrorMessage{
      diag::TypeErrorMessage::TypeMismatch{expected, actual, std::nullopt, {}}});
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(frames); ++i) {
    const char* expression = nullptr;
    const char* type = nullptr;
    PyObject* span_object = nullptr;
    if (!PyArg_ParseTuple(PyList_GET_ITEM(frames, i), "ssO", &expression, &type, &span_object)) return nullptr;
    auto span = span_arg(span_object);
    if (!span) return nullptr;
    error.push_item({diag::TypingFrame::CheckTerm{expression, type, std::move(*span)}});
  }
  return pyd::raise_typing_error_with_trace(std::move(error));
}

// diag_raise_layer(case): one error of the model, compiler and lookup families.
PyObject* diag_raise_layer(PyObject*, PyObject* args) {
  using ME = diag::ModelErrorMessage;
  using CE = diag::CompilerErrorMessage;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  std::string c = name;
  const ast::ConversionError divide_by_zero = ast::ConversionError::DivideByZero{"x"};
  if (c == "named_expr_not_storable") {
    auto error = diag::ModelError::wrap(ME{ME::NamedExprNotOmmxStorable{"n", "str"}});
    error.push_item({diag::ModelCallStackItem::AddConstraint{"c1", ast::SrcSpan::none()}});
    return pyd::raise_model_error_with_trace(std::move(error));
  }
  if (c == "wrapped_dangling") {
    return pyd::raise_model_error_with_trace(diag::ModelError::wrap(
        ME{ME::TypeError{diag::TypeErrorMessage{diag::TypeErrorMessage::DanglingBoundVar{}}}}));
  }
  if (c == "invalid_constraint_sense") {
    return pyd::raise_model_error_with_trace(diag::ModelError::wrap(
        ME{ME::ConversionError{ast::ConversionError::InvalidConstraintSense{ast::ComparisonOp::Neq}}}));
  }
  if (c == "divide_by_zero") {
    return pyd::raise_compiler_error_with_trace(diag::CompilerError::wrap(CE{CE::ConversionError{divide_by_zero}}));
  }
  if (c == "json") {
    return pyd::raise_compiler_error_with_trace(diag::CompilerError::wrap(CE{CE::JsonSerializeError{"bad"}}));
  }
  if (c == "missing_placeholder") {
    return pyd::raise_compiler_error_with_trace(
        diag::CompilerError::wrap(CE{CE::MissingPlaceholderValue{Symbol::intern("N"), "Placeholder(N)"}}));
  }
  if (c == "undefined_parameter") {
    return pyd::raise_namespace_error_with_trace(diag::NamespaceError::wrap(diag::NamespaceErrorMessage{
        diag::NamespaceErrorMessage::UndefinedParameter{Symbol::intern("y"), {}, {}, {}, {}}}));
  }
  if (c == "constraint_unknown_name") {
    return pyd::raise_constraint_lookup_error(diag::ConstraintLookupError::wrap(
        diag::ConstraintNamespaceErrorMessage{diag::ConstraintNamespaceErrorMessage::UnknownName{"c"}}));
  }
  if (c == "dvar_invalid") {
    return pyd::raise_dvar_lookup_error(diag::DVarLookupError::wrap(
        diag::DVarNamespaceError{diag::DVarNamespaceError::InvalidDecisionVar{Symbol::intern("x"), {"0"}, "bad"}}));
  }
  if (c == "dvar_unknown_name") {
    return pyd::raise_dvar_lookup_error(
        diag::DVarLookupError::wrap(diag::DVarNamespaceError{diag::DVarNamespaceError::UnknownName{"x"}}));
  }
  if (c == "model_plain") {
    return pyd::raise_model_error(ME{ME::NamedExprNotOmmxStorable{"n", "str"}});
  }
  if (c == "conversion_could_not_convert") {
    return pyd::raise_conversion_error(ast::ConversionError::CouldNotConvertValue{"tuple", "subscript item"});
  }
  if (c == "conversion_divide_by_zero") return pyd::raise_conversion_error(divide_by_zero);
  if (c == "conversion_constraint_sense") {
    return pyd::raise_conversion_error(ast::ConversionError::InvalidConstraintSense{ast::ComparisonOp::Neq});
  }
  if (c == "decode_version") {
    return pyd::raise_decode_error({diag::DecodeError::UnsupportedSchemaVersion{3, 1, 2}});
  }
  if (c == "decode_namespace") {
    return pyd::raise_decode_error({diag::DecodeError::NamespaceError{std::make_shared<const diag::NamespaceErrorMessage>(
        diag::NamespaceErrorMessage{diag::NamespaceErrorMessage::UndefinedCategoryLabel{Symbol::intern("L"), {}}})}});
  }
  if (c == "encode_unsupported") {
    return pyd::raise_encode_error({diag::EncodeError::SerializationUnsupported{"Expression::Sig"}});
  }
  if (c == "protobuf_plain") {
    return pyd::raise_plain_error(diag::PyExceptionKind::ProtobufError, diag::error_code("PE", 100),
                                  "Internal error: cannot serialize `Expression::Sig` to protobuf.");
  }
  return no_such_case(name);
}

// diag_tuple_of_ints(tuple): the elements as integers, standing in for expressions; any other
// element raises the tuple-element argument error.
PyObject* diag_tuple_of_ints(PyObject*, PyObject* args) {
  PyObject* tuple = nullptr;
  if (!PyArg_ParseTuple(args, "O!", &PyTuple_Type, &tuple)) return nullptr;
  auto values = pyd::collect_tuple_expressions<long long>(tuple, [](PyObject* element) -> std::optional<long long> {
    if (!PyLong_Check(element)) {
      PyErr_SetString(PyExc_TypeError, "not an expression");
      return std::nullopt;
    }
    return PyLong_AsLongLong(element);
  });
  if (!values) return nullptr;
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (long long v : *values) {
    Ref item = Ref::steal(PyLong_FromLongLong(v));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* diag_capture_span(PyObject*, PyObject*) {
  ast::SrcSpan span = pyd::capture_call_site_span();
  if (const ast::RealSrcSpan* real = span.get_if()) return span_value(*real);
  Py_RETURN_NONE;
}

PyObject* diag_caller_filename(PyObject*, PyObject*) {
  auto name = pyd::caller_frame_filename();
  if (!name) return nullptr;
  return PyUnicode_FromStringAndSize(name->data(), static_cast<Py_ssize_t>(name->size()));
}

// diag_index_spans(span, count): the per-index spans of the subscript at `span`, or None.
PyObject* diag_index_spans(PyObject*, PyObject* args) {
  PyObject* span_object = nullptr;
  Py_ssize_t count = 0;
  if (!PyArg_ParseTuple(args, "On", &span_object, &count)) return nullptr;
  auto span = span_arg(span_object);
  if (!span) return nullptr;
  auto spans = pyd::subscript_index_spans(*span, static_cast<std::size_t>(count));
  if (!spans) Py_RETURN_NONE;
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const ast::RealSrcSpan& s : *spans) {
    Ref item = Ref::steal(span_value(s));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* diag_source_excerpt(PyObject*, PyObject* args) {
  PyObject* span_object = nullptr;
  if (!PyArg_ParseTuple(args, "O", &span_object)) return nullptr;
  auto span = span_arg(span_object);
  if (!span) return nullptr;
  if (!span->is_real()) return no_such_case("excerpt without a span");
  std::string text = pyd::source_excerpt(span->get());
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* diag_header(PyObject*, PyObject* args) {
  const char* prefix = nullptr;
  unsigned int number = 0;
  if (!PyArg_ParseTuple(args, "sI", &prefix, &number)) return nullptr;
  // The prefix must outlive the code: take it from the catalogue.
  const diag::ErrorCatalogueEntry* entry = diag::find_entry_by_code(prefix, number);
  if (entry == nullptr) return no_such_case(prefix);
  std::string text = diag::diagnostic_header(entry->diagnostic_code(), pyd::current_render_style());
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* diag_in_notebook(PyObject*, PyObject*) { return PyBool_FromLong(pyd::in_notebook()); }

PyMethodDef defs[] = {
    {"diag_raise_frontend", entry<&diag_raise_frontend>(), METH_VARARGS, nullptr},
    {"diag_raise_syntax_at", entry<&diag_raise_syntax_at>(), METH_VARARGS, nullptr},
    {"diag_raise_not_an_expression", entry<&diag_raise_not_an_expression>(), METH_VARARGS, nullptr},
    {"diag_raise_internal", entry<&diag_raise_internal>(), METH_VARARGS, nullptr},
    {"diag_raise_typing", entry<&diag_raise_typing>(), METH_VARARGS, nullptr},
    {"diag_raise_layer", entry<&diag_raise_layer>(), METH_VARARGS, nullptr},
    {"diag_capture_span", entry<&diag_capture_span>(), METH_NOARGS, nullptr},
    {"diag_caller_filename", entry<&diag_caller_filename>(), METH_NOARGS, nullptr},
    {"diag_index_spans", entry<&diag_index_spans>(), METH_VARARGS, nullptr},
    {"diag_source_excerpt", entry<&diag_source_excerpt>(), METH_VARARGS, nullptr},
    {"diag_header", entry<&diag_header>(), METH_VARARGS, nullptr},
    {"diag_in_notebook", entry<&diag_in_notebook>(), METH_NOARGS, nullptr},
    {"diag_tuple_of_ints", entry<&diag_tuple_of_ints>(), METH_VARARGS, nullptr},
};

RegisterProbe r0(defs[0]), r1(defs[1]), r2(defs[2]), r3(defs[3]), r4(defs[4]), r5(defs[5]),
    r6(defs[6]), r7(defs[7]), r8(defs[8]), r9(defs[9]), r10(defs[10]), r11(defs[11]),
    r12(defs[12]);

}  // namespace
}  // namespace bq::testing
