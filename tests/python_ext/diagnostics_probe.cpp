// Probes of error raising and call-site capture. The extension's raising code is linked in
// (bq_python_runtime), so the probes raise through the very code the extension uses, with the
// extension's classes.
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ast/conversion_error.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/encode_error.h"
#include "diagnostics/records/eval_input_error.h"
#include "diagnostics/records/generation_hint_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/syntax_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "diagnostics/rendering/render.h"
#include "probe_registry.h"

#include "python_runtime/diagnostics/call_site.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/diagnostics/hint_warning.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/diagnostics/tuple_expressions.h"

namespace bq::testing {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;
namespace pyd = bq::python;
using support::Symbol;

// The declaration a missing-placeholder error holds: printed "Placeholder(N)".
class TextRecord final : public diagnostics::HeldRecord {
 public:
  // The two texts must stay equal: text() gives the plain form and debug() writes the same words
  // as one unit.
  std::string text() const override { return "Placeholder(N)"; }
  void debug(support::DebugWriter& w) const override { w.unit("Placeholder(N)"); }
};

// Argument conversions: the value, or nothing with the Python error set and the note naming
// the parameter.
const char* text_arg(Argument argument) {
  // The returned pointer is a UTF-8 buffer cached inside the str object, so it must not be freed
  // and stays valid while the argument is alive. A non-str argument gives nullptr with a TypeError
  // already set, to which the note is then added.
  const char* text = PyUnicode_AsUTF8(argument.object());
  if (text == nullptr) binding::note_while_processing(argument);
  return text;
}

// An empty result means that a Python error is pending, so callers return nullptr at once without
// setting another.
std::optional<Py_ssize_t> size_arg(Argument argument) {
  // PyNumber_AsSsize_t takes ints and objects with __index__. Naming OverflowError makes an
  // integer too large for Py_ssize_t raise; with a null there it would be clipped to the nearest
  // limit without an error.
  const Py_ssize_t value = PyNumber_AsSsize_t(argument.object(), PyExc_OverflowError);
  // -1 is both the error marker and a valid value, so PyErr_Occurred() tells the two apart: an
  // argument of -1 with no pending error is returned as -1.
  if (value == -1 && PyErr_Occurred()) {
    binding::note_while_processing(argument);
    return std::nullopt;
  }
  return value;
}

// The argument when it is of exactly `type` (or a subclass); otherwise the TypeError.
PyObject* typed_arg(Argument argument, PyTypeObject* type) {
  // The result is borrowed from the argument; callers must not release it. No processing note is
  // added here, since the message itself starts with the parameter's name.
  PyObject* value = argument.object();
  if (PyObject_TypeCheck(value, type)) return value;
  PyErr_Format(PyExc_TypeError, "%s must be %s, not %s", argument.name(), type->tp_name,
               Py_TYPE(value)->tp_name);
  return nullptr;
}

// An error of category E whose variant is the one at `position`, fields left empty.
template <class E>
std::optional<E> make_variant(std::size_t position) {
  using V = decltype(E{}.value);
  // E{} stands inside decltype and is never evaluated; it serves to name the variant type, whose
  // size bounds `position`.
  constexpr std::size_t n = std::variant_size_v<V>;
  // Must come before the table lookup, which has no check of its own. With n = 5, positions 0 to 4
  // pass and 5 gives an empty result, as does a negative number that a caller has cast to
  // std::size_t.
  if (position >= n) return std::nullopt;
  // std::in_place_index needs a compile-time index, but `position` is known at run time. The pack
  // expansion therefore makes one function per alternative, and the run-time position picks from
  // the table: position 2 calls the function compiled with I = 2.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    // The unary plus turns the captureless lambdas, which all have different types, into plain
    // function pointers that fit one array.
    static constexpr std::array<E (*)(), n> makers = {
        +[]() { return E{V(std::in_place_index<I>)}; }...};
    return makers[position]();
  }
  (std::make_index_sequence<n>{});
}

// An error of category E whose own alternative declares catalogue number `code`, fields left
// empty; none when no alternative declares it.
template <class E>
std::optional<E> make_variant_with_code(std::uint32_t code) {
  using V = decltype(E{}.value);
  // The fold over the comma operator visits the alternatives in declaration order and does not
  // stop at a match, so if two declared the same code, the later one would be kept.
  std::optional<E> made;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       using Alternative = std::variant_alternative_t<I, V>;
       // The test has to be `if constexpr`: for an alternative that does not satisfy the concept
       // the branch is discarded, and its `code` is never named.
       if constexpr (diagnostics::OwnAlternative<Alternative>) {
         if (Alternative::code == code) made = E{V(std::in_place_index<I>)};
       }
     }()),
     ...);
  }
  (std::make_index_sequence<std::variant_size_v<V>>{});
  return made;
}

// Sets a ValueError and returns nullptr, so that a probe can end with `return no_such_case(...)`.
// Tests can tell this ValueError for an unknown case from the error a probe was asked to raise.
PyObject* no_such_case(const char* what) {
  PyErr_Format(PyExc_ValueError, "no such case: %s", what);
  return nullptr;
}

// A span from None or (filename, line, column, end_line, end_column).
std::optional<ast::SrcSpan> span_arg(PyObject* value) {
  // Two kinds of absence are kept apart: None gives a filled optional holding SrcSpan::none(),
  // while an empty optional means that parsing failed and a Python error is set.
  if (value == Py_None) return ast::SrcSpan::none();
  const char* filename = nullptr;
  unsigned long long l1, c1, l2, c2;
  // The K format reads into unsigned long long, which is why the four numbers have that type, and
  // it does no overflow checking. The filename pointer is borrowed from the tuple's string.
  if (!PyArg_ParseTuple(value, "sKKKK", &filename, &l1, &c1, &l2, &c2)) return std::nullopt;
  return ast::SrcSpan::real(filename, {l1, c1}, {l2, c2});
}

// Returns a new reference to a tuple in the order that span_arg reads, so a span reported by one
// probe can be passed to another unchanged.
PyObject* real_span_value(const ast::RealSrcSpan& span) {
  return Py_BuildValue("(sKKKK)", span.filename.c_str(), span.start.line, span.start.column,
                       span.end.line, span.end.column);
}

// diag_raise_frontend(category, code): raises the variant with catalogue number `code`, fields
// left empty.
constexpr Parameter kCategory{"category"}, kCode{"code"};
constexpr ParameterList kFrontendParameters{kCategory, kCode};
constexpr Signature kRaiseFrontend{"diag_raise_frontend", kFrontendParameters};
// Looks the variant up by catalogue number within the category's own message type, then hands it
// to that category's raising function. The raising functions' result is returned as it is, as the
// probe's own.
PyObject* diag_raise_frontend(const Arguments<kFrontendParameters>& bound) {
  const char* category = text_arg(bound[kCategory]);
  if (category == nullptr) return nullptr;
  const std::optional<Py_ssize_t> number = size_arg(bound[kCode]);
  if (!number) return nullptr;
  // The copy into a std::string makes the comparisons below compare text; `==` on the char pointer
  // would compare addresses.
  std::string c = category;
  auto at = static_cast<std::uint32_t>(*number);
  // The syntax error is the one category here that is raised with a span, given as none.
  // diag_raise_syntax_at covers located ones.
  if (c == "syntax") {
    if (auto e = make_variant_with_code<diagnostics::SyntaxErrorMessage>(at))
      return pyd::raise_syntax_error({ast::SrcSpan::none(), std::move(*e)});
  } else if (c == "argument") {
    if (auto e = make_variant_with_code<diagnostics::ArgumentErrorMessage>(at))
      return pyd::raise_argument_error(std::move(*e));
  } else if (c == "eval_input") {
    if (auto e = make_variant_with_code<diagnostics::EvalInputErrorMessage>(at))
      return pyd::raise_eval_input_error(std::move(*e));
  } else if (c == "generation_hint") {
    if (auto e = make_variant_with_code<diagnostics::GenerationHintErrorMessage>(at))
      return pyd::raise_generation_hint_error(std::move(*e));
  }
  // Reached for an unknown category and also for a known category without a variant of that
  // number, since a failed lookup falls out of the chain. The message names the category in both
  // cases, not the number.
  return no_such_case(category);
}

// diag_raise_syntax_at(position, span): a syntax error located at `span` (or None).
constexpr Parameter kPosition{"position"}, kSpan{"span"};
constexpr ParameterList kSyntaxAtParameters{kPosition, kSpan};
constexpr Signature kRaiseSyntaxAt{"diag_raise_syntax_at", kSyntaxAtParameters};
// Unlike in diag_raise_frontend, the number is the index of the alternative in the variant, not
// its catalogue number, so reordering the alternatives changes what a position selects.
PyObject* diag_raise_syntax_at(const Arguments<kSyntaxAtParameters>& bound) {
  const std::optional<Py_ssize_t> position = size_arg(bound[kPosition]);
  if (!position) return nullptr;
  auto span = span_arg(bound[kSpan].object());
  if (!span) return nullptr;
  // The span has already been converted by now, so a malformed span is reported before an unknown
  // position. A negative position becomes a huge std::size_t and ends as "no such case".
  auto error = make_variant<diagnostics::SyntaxErrorMessage>(static_cast<std::size_t>(*position));
  if (!error) return no_such_case("syntax position");
  return pyd::raise_syntax_error({std::move(*span), std::move(*error)});
}

constexpr Parameter kTypeName{"type_name"};
constexpr Signature kRaiseNotAnExpression{"diag_raise_not_an_expression", kOnly<kTypeName>};
// Here the field is filled in, where diag_raise_frontend leaves fields empty, so the type name
// given by the test can be seen in the message.
PyObject* diag_raise_not_an_expression(const Arguments<kOnly<kTypeName>>& bound) {
  const char* type_name = text_arg(bound[kTypeName]);
  if (type_name == nullptr) return nullptr;
  return pyd::raise_argument_error({diagnostics::ArgumentErrorMessage::NotAnExpression{type_name}});
}

constexpr Parameter kContext{"context"};
constexpr Signature kRaiseInternal{"diag_raise_internal", kOnly<kContext>};
PyObject* diag_raise_internal(const Arguments<kOnly<kContext>>& bound) {
  const char* context = text_arg(bound[kContext]);
  if (context == nullptr) return nullptr;
  return pyd::raise_frontend_internal_error(context);
}

// diag_raise_typing(expected, actual, frames): a type mismatch whose call stack holds one
// checking step per (expression, type, span-or-None) of `frames`, innermost first.
constexpr Parameter kExpected{"expected"}, kActual{"actual"}, kFrames{"frames"};
constexpr ParameterList kTypingParameters{kExpected, kActual, kFrames};
constexpr Signature kRaiseTyping{"diag_raise_typing", kTypingParameters};
PyObject* diag_raise_typing(const Arguments<kTypingParameters>& bound) {
  const char* expected = text_arg(bound[kExpected]);
  // The conversions are chained: a failed one turns the rest into nullptr without running them.
  // The single check on `frames` thus covers all three arguments, and the first failure's error is
  // the one left pending.
  const char* actual = expected != nullptr ? text_arg(bound[kActual]) : nullptr;
  // The list check is needed because PyList_GET_SIZE and PyList_GET_ITEM below do not check the
  // type of their argument.
  PyObject* frames = actual != nullptr ? typed_arg(bound[kFrames], &PyList_Type) : nullptr;
  if (frames == nullptr) return nullptr;
  auto error = diagnostics::TypingError::wrap(diagnostics::TypeErrorMessage{
      diagnostics::TypeErrorMessage::TypeMismatch{expected, actual, std::nullopt, {}}});
  // Items are pushed in list order, so the first tuple becomes the first checking step. An empty
  // list raises the mismatch with no steps pushed.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(frames); ++i) {
    const char* expression = nullptr;
    const char* type = nullptr;
    PyObject* span_object = nullptr;
    // The two strings and the span object are borrowed from the tuple, so nothing has to be
    // released when a later step fails. A malformed entry ends the probe with the parsing error,
    // and the typing error is not raised.
    if (!PyArg_ParseTuple(PyList_GET_ITEM(frames, i), "ssO", &expression, &type, &span_object))
      return nullptr;
    auto span = span_arg(span_object);
    if (!span) return nullptr;
    error.push_item({diagnostics::TypingFrame::CheckTerm{expression, type, std::move(*span)}});
  }
  return pyd::raise_typing_error_with_trace(std::move(error));
}

// diag_raise_layer(case): one error of the model, compiler and lookup families.
constexpr Parameter kCase{"case"};
constexpr Signature kRaiseLayer{"diag_raise_layer", kOnly<kCase>};
// Picks a hand-built error by name and raises it through the function of its family. The names are
// the contract with the tests; a new case needs a branch that returns, before the final
// no_such_case.
PyObject* diag_raise_layer(const Arguments<kOnly<kCase>>& bound) {
  using ME = diagnostics::ModelErrorMessage;
  using CE = diagnostics::CompilerErrorMessage;
  const char* name = text_arg(bound[kCase]);
  if (name == nullptr) return nullptr;
  std::string c = name;
  // Shared by two cases that raise the same conversion error by different routes: "divide_by_zero"
  // wraps it in a compiler error, while "conversion_divide_by_zero" raises it directly.
  const ast::ConversionError divide_by_zero = ast::ConversionError::DivideByZero{"x"};
  // The pushed item gives the error a one-step call stack, with a constraint name but no source
  // position. "model_plain" raises the same message without the stack.
  if (c == "named_expr_not_storable") {
    auto error = diagnostics::ModelError::wrap(ME{ME::NamedExprNotOmmxStorable{"n", "str"}});
    error.push_item({diagnostics::ModelCallStackItem::AddConstraint{"c1", ast::SrcSpan::none()}});
    return pyd::raise_model_error_with_trace(std::move(error));
  }
  // Nests a type error message inside a model error, so a model-level raise has to deal with a
  // message that belongs to another family.
  if (c == "wrapped_dangling") {
    return pyd::raise_model_error_with_trace(diagnostics::ModelError::wrap(ME{ME::TypeError{
        diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::DanglingBoundVar{}}}}));
  }
  // The wrapped form of the error that "conversion_constraint_sense" raises directly; both carry
  // the Neq operator.
  if (c == "invalid_constraint_sense") {
    return pyd::raise_model_error_with_trace(
        diagnostics::ModelError::wrap(ME{ME::ConversionError{ast::ConversionError{
            ast::ConversionError::InvalidConstraintSense{ast::ComparisonOp::Neq}}}}));
  }
  if (c == "divide_by_zero") {
    return pyd::raise_compiler_error_with_trace(
        diagnostics::CompilerError::wrap(CE{CE::ConversionError{divide_by_zero}}));
  }
  if (c == "json") {
    return pyd::raise_compiler_error_with_trace(
        diagnostics::CompilerError::wrap(CE{CE::JsonSerializeError{"bad"}}));
  }
  // The error holds its declaration as a shared record, for which TextRecord stands in, so no real
  // placeholder has to be built.
  if (c == "missing_placeholder") {
    return pyd::raise_compiler_error_with_trace(diagnostics::CompilerError::wrap(CE{
        CE::MissingPlaceholderValue{Symbol::intern("N"), std::make_shared<const TextRecord>()}}));
  }
  if (c == "undefined_parameter") {
    return pyd::raise_namespace_error_with_trace(diagnostics::NamespaceError::wrap(
        diagnostics::NamespaceErrorMessage{diagnostics::NamespaceErrorMessage::UndefinedParameter{
            Symbol::intern("y"), {}, {}, {}, {}}}));
  }
  if (c == "constraint_unknown_name") {
    return pyd::raise_constraint_lookup_error(
        diagnostics::ConstraintLookupError::wrap(diagnostics::ConstraintNamespaceErrorMessage{
            diagnostics::ConstraintNamespaceErrorMessage::UnknownName{"c"}}));
  }
  // The variable name comes with a subscript list of one integer, 0, and a reason text;
  // "dvar_unknown_name" covers the lookup failure that has just a name.
  if (c == "dvar_invalid") {
    return pyd::raise_dvar_lookup_error(diagnostics::DVarLookupError::wrap(
        diagnostics::DVarNamespaceError{diagnostics::DVarNamespaceError::InvalidDecisionVar{
            Symbol::intern("x"), {{support::SubscriptItem::integer(0)}}, "bad"}}));
  }
  if (c == "dvar_unknown_name") {
    return pyd::raise_dvar_lookup_error(diagnostics::DVarLookupError::wrap(
        diagnostics::DVarNamespaceError{diagnostics::DVarNamespaceError::UnknownName{"x"}}));
  }
  if (c == "model_plain") {
    return pyd::raise_model_error(ME{ME::NamedExprNotOmmxStorable{"n", "str"}});
  }
  if (c == "conversion_could_not_convert") {
    return pyd::raise_conversion_error(
        ast::ConversionError::CouldNotConvertValue{"tuple", "subscript item"});
  }
  if (c == "conversion_divide_by_zero") return pyd::raise_conversion_error(divide_by_zero);
  if (c == "conversion_constraint_sense") {
    return pyd::raise_conversion_error(
        ast::ConversionError::InvalidConstraintSense{ast::ComparisonOp::Neq});
  }
  if (c == "decode_version") {
    return pyd::raise_decode_error({diagnostics::DecodeError::UnsupportedSchemaVersion{3, 1, 2}});
  }
  // A namespace message nested in a decode error: the inner message is built complete, then
  // wrapped.
  if (c == "decode_namespace") {
    return pyd::raise_decode_error(
        {diagnostics::DecodeError::NamespaceError{diagnostics::NamespaceErrorMessage{
            diagnostics::NamespaceErrorMessage::UndefinedCategoryLabel{Symbol::intern("L"), {}}}}});
  }
  if (c == "encode_unsupported") {
    return pyd::raise_encode_error(
        {diagnostics::EncodeError::SerializationUnsupported{"Expression::Sig"}});
  }
  // This case has no record: the exception kind, the code and the finished message text are passed
  // separately.
  if (c == "protobuf_plain") {
    return pyd::raise_plain_error(
        diagnostics::PyExceptionKind::ProtobufError, diagnostics::error_code("PE", 100),
        "Internal error: cannot serialize `Expression::Sig` to protobuf.");
  }
  return no_such_case(name);
}

// diag_tuple_of_ints(tuple): the elements as integers, standing in for expressions; any other
// element raises the tuple-element argument error.
constexpr Parameter kTuple{"tuple"};
constexpr Signature kTupleOfInts{"diag_tuple_of_ints", kOnly<kTuple>};
PyObject* diag_tuple_of_ints(const Arguments<kOnly<kTuple>>& bound) {
  PyObject* tuple = typed_arg(bound[kTuple], &PyTuple_Type);
  if (tuple == nullptr) return nullptr;
  // The callback follows the converter convention used here: a value on success, or an empty
  // optional with a Python error set. The error it sets is a generic TypeError, from which the
  // tuple-element argument error of this probe has to be made by collect_tuple_expressions.
  auto values = pyd::collect_tuple_expressions<long long>(
      tuple, [](PyObject* element) -> std::optional<long long> {
        // bool is a subclass of int, so True passes this check and comes back as 1.
        if (!PyLong_Check(element)) {
          PyErr_SetString(PyExc_TypeError, "not an expression");
          return std::nullopt;
        }
        return PyLong_AsLongLong(element);
      });
  if (!values) return nullptr;
  // Ref::steal takes over the new reference, so the early returns below release the list without
  // further code.
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (long long v : *values) {
    Ref item = Ref::steal(PyLong_FromLongLong(v));
    // PyList_Append adds a reference of its own, so `item` still has to drop its reference at the
    // end of the iteration. The null test comes first because the append needs a real object.
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  // release() gives the reference to the caller; returning get() would leave a pointer to a list
  // that the Ref then frees.
  return list.release();
}

constexpr Signature kCaptureSpan{"diag_capture_span"};
// A capture that finds no real span is a valid outcome and is shown as None, not as an error.
PyObject* diag_capture_span() {
  ast::SrcSpan span = pyd::capture_call_site_span();
  if (const ast::RealSrcSpan* real = span.get_if()) return real_span_value(*real);
  Py_RETURN_NONE;
}

constexpr Signature kCallerFilename{"diag_caller_filename"};
PyObject* diag_caller_filename() {
  auto name = pyd::caller_frame_filename();
  // Returning nullptr to Python requires a pending exception, so an empty name has to come with
  // one already set.
  if (!name) return nullptr;
  return PyUnicode_FromStringAndSize(name->data(), static_cast<Py_ssize_t>(name->size()));
}

// diag_index_spans(span, count): the per-index spans of the subscript at `span`, or None.
constexpr Parameter kSpanCount{"count"};
constexpr ParameterList kIndexSpansParameters{kSpan, kSpanCount};
constexpr Signature kDiagIndexSpans{"diag_index_spans", kIndexSpansParameters};
// Two empty results mean different things here: an empty `span` or `count` is a failed conversion
// and gives nullptr, while empty `spans` is an answer and gives None.
PyObject* diag_index_spans(const Arguments<kIndexSpansParameters>& bound) {
  auto span = span_arg(bound[kSpan].object());
  if (!span) return nullptr;
  const std::optional<Py_ssize_t> count = size_arg(bound[kSpanCount]);
  if (!count) return nullptr;
  auto spans = pyd::subscript_index_spans(*span, static_cast<std::size_t>(*count));
  if (!spans) Py_RETURN_NONE;
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const ast::SrcSpan& s : *spans) {
    // get() is called without an is_real() test, so this relies on the spans in the list being
    // located ones.
    Ref item = Ref::steal(real_span_value(s.get()));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

constexpr Signature kSourceExcerpt{"diag_source_excerpt", kOnly<kSpan>};
PyObject* diag_source_excerpt(const Arguments<kOnly<kSpan>>& bound) {
  auto span = span_arg(bound[kSpan].object());
  if (!span) return nullptr;
  // None is a valid argument for span_arg but has no file or lines to quote, so it is turned away
  // with a ValueError before get() is called.
  if (!span->is_real()) return no_such_case("excerpt without a span");
  std::string text = pyd::source_excerpt(span->get());
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

constexpr Parameter kPrefix{"prefix"}, kNumber{"number"};
constexpr ParameterList kHeaderParameters{kPrefix, kNumber};
constexpr Signature kHeader{"diag_header", kHeaderParameters};
PyObject* diag_header(const Arguments<kHeaderParameters>& bound) {
  const char* prefix = text_arg(bound[kPrefix]);
  if (prefix == nullptr) return nullptr;
  const std::optional<Py_ssize_t> code = size_arg(bound[kNumber]);
  if (!code) return nullptr;
  // The range check has to precede the cast, which would wrap: 4294967296 would become 0 and could
  // find another entry. 0 and 4294967295 are the accepted limits; -1 is refused.
  if (*code < 0 || *code > 0xFFFFFFFF) return no_such_case(prefix);
  const auto number = static_cast<unsigned int>(*code);
  // The prefix must outlive the code: take it from the catalogue.
  const diagnostics::ErrorCatalogueEntry* entry = diagnostics::find_entry_by_code(prefix, number);
  // A prefix and number that are not in the catalogue end in the same ValueError as a number out
  // of range, naming the prefix.
  if (entry == nullptr) return no_such_case(prefix);
  // The header is made for the render style in force at the time of the call, so the same code can
  // give different texts in different environments.
  std::string text =
      diagnostics::diagnostic_header(entry->diagnostic_code(), pyd::current_render_style());
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

constexpr Signature kInNotebook{"diag_in_notebook"};
PyObject* diag_in_notebook() { return PyBool_FromLong(pyd::in_notebook()); }

// diag_warn_dropped_hint(constraint): the warning of a one-hot hint of `constraint` (None: a
// failed detection run) left out for an out-of-domain subscript; None, or NULL when the
// warning was turned into an exception.
constexpr Parameter kConstraint{"constraint"};
constexpr Signature kWarnDroppedHint{"diag_warn_dropped_hint", kOnly<kConstraint>};
PyObject* diag_warn_dropped_hint(const Arguments<kOnly<kConstraint>>& bound) {
  using CE = diagnostics::CompilerErrorMessage;
  using M = diagnostics::ConstraintDetectionErrorMessage;
  // Stays empty for None, which must not go through text_arg: that would raise a TypeError because
  // None is not a str.
  std::optional<std::string> constraint;
  if (bound[kConstraint].object() != Py_None) {
    const char* name = text_arg(bound[kConstraint]);
    if (name == nullptr) return nullptr;
    constraint = name;
  }
  // The error record needs a name even when the constraint is None, so it falls back to "c", while
  // the warning function receives the optional itself. For None the record says "c" and the
  // function sees no constraint; for "k" both get "k".
  auto error = diagnostics::CompilerError::wrap(
      CE{CE::ConstraintDetectionError{M{M::ConstraintOutOfDomain{constraint.value_or("c"), "7"}}}});
  // A negative result means that a warnings filter turned the warning into an exception, which is
  // pending and must be passed on as NULL.
  if (pyd::warn_of_dropped_hint(constraint, ast::ConstraintHintName::OneHot, error) < 0)
    return nullptr;
  Py_RETURN_NONE;
}

// These objects are constructed when the test module is loaded, and each ties a probe function to
// its signature at compile time. A new probe needs an object of its own here, or nothing passes it
// to the registry.
RegisterProbe raise_frontend_record(function<&diag_raise_frontend, kRaiseFrontend>());
RegisterProbe raise_syntax_at_record(function<&diag_raise_syntax_at, kRaiseSyntaxAt>());
RegisterProbe raise_not_an_expression_record(
    function<&diag_raise_not_an_expression, kRaiseNotAnExpression>());
RegisterProbe raise_internal_record(function<&diag_raise_internal, kRaiseInternal>());
RegisterProbe raise_typing_record(function<&diag_raise_typing, kRaiseTyping>());
RegisterProbe raise_layer_record(function<&diag_raise_layer, kRaiseLayer>());
RegisterProbe capture_span_record(function<&diag_capture_span, kCaptureSpan>());
RegisterProbe caller_filename_record(function<&diag_caller_filename, kCallerFilename>());
RegisterProbe index_spans_record(function<&diag_index_spans, kDiagIndexSpans>());
RegisterProbe source_excerpt_record(function<&diag_source_excerpt, kSourceExcerpt>());
RegisterProbe header_record(function<&diag_header, kHeader>());
RegisterProbe in_notebook_record(function<&diag_in_notebook, kInNotebook>());
RegisterProbe tuple_of_ints_record(function<&diag_tuple_of_ints, kTupleOfInts>());
RegisterProbe warn_dropped_hint_record(function<&diag_warn_dropped_hint, kWarnDroppedHint>());

}  // namespace
}  // namespace bq::testing
