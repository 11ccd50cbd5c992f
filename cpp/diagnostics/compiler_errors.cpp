// Messages, codes, internal flags and classes of the instance compiler's error and of the
// errors it carries (arrays, namespaces, constraint detection, generation).
#include <algorithm>

#include "diagnostics/carried_errors.h"
#include "diagnostics/catalogue.h"
#include "diagnostics/catalogue_message.h"
#include "diagnostics/compiler_error.h"
#include "diagnostics/record_members.h"
#include "support/float_text.h"
#include "support/name_list.h"

#include "diagnostics/message_helpers.h"

namespace bq::diagnostics {

// The record's out-of-line members are compiled here, so this line must appear in just one source
// file.
BQ_DEFINE_RECORD_MEMBERS(CompilerErrorMessage);

namespace {

using A = TemplateArgs;

// Shared by the list of expected names and the list of undefined fixed variables, so both are laid
// out the same way.
std::string sorted_ticked(const std::vector<std::string>& names) {
  return support::sorted_join_names(names);
}

// The components as messages list them: 1, "a".
std::string subscript_parts(const support::Subscript& subscript, std::string_view separator) {
  // The caller picks the separator: "," for an out-of-range subscript, ", " in the other messages.
  return joined(subscript.items, support::subscript_item_text, separator);
}

// --- DVarNamespaceError
using DV = DVarNamespaceError;
// Each args_of overload turns one alternative into template values: `then` fills the next "{}" and
// `with` fills a named placeholder. The names and the number of positional values must match the
// catalogue template, since fill_template throws when a placeholder has no value.
A args_of(const DV::UnknownId& e) { return A().then(decimal(e.id)); }
A args_of(const DV::UnknownName& e) { return A().then(e.name); }
A args_of(const DV::AlreadyRegisteredName& e) { return A().then(std::string(e.name.text())); }
A args_of(const DV::SubscriptOutOfRange& e) {
  // The parentheses are part of the value: items 1 and 2 give "(1,2)".
  return A()
      .with("subscript", "(" + subscript_parts(e.subscript, ",") + ")")
      .with("name", e.name)
      .with("what", e.what)
      .with("shape", e.shape.message);
}
A args_of(const DV::BoundError& e) { return A().then(e.message); }
A args_of(const DV::InvalidDecisionVar& e) {
  std::string label(e.name.text());
  // Name x with items 0 and 1 gives "x[0, 1]"; without items the label stays "x", with no empty
  // brackets.
  if (!e.subscript.items.empty()) label += "[" + subscript_parts(e.subscript, ", ") + "]";
  return A().then(label).with("error", e.error);
}

// --- ConstraintNamespaceErrorMessage
using CN = ConstraintNamespaceErrorMessage;
A args_of(const CN::UnknownId& e) { return A().then(decimal(e.id)); }
A args_of(const CN::UnknownName& e) { return A().then(e.name); }
A args_of(const CN::ConflictingDefinition& e) {
  return A()
      .with("name", e.name)
      .with("subscript", held_text(e.subscript))
      .with("existing", held_text(e.existing))
      .with("new", held_text(e.new_));
}
A args_of(const CN::SubscriptSizeError& e) {
  // `got` is positional, and named values do not advance the positional counter, so it fills the
  // first "{}" wherever that stands among the named placeholders.
  return A()
      .with("name", e.name)
      .with("expected", decimal(e.expected))
      .with("subscript", held_text(e.subscript))
      .then(decimal(e.got));
}

// --- ConstraintDetectionErrorMessage
using CD = ConstraintDetectionErrorMessage;
A args_of(const CD::ConstraintOutOfDomain& e) {
  return A().with("subs", e.subs).with("name", e.name);
}

// --- InstanceGenerationErrorMessage
using IG = InstanceGenerationErrorMessage;
A args_of(const IG::EmptyRangeNatTypeInRandomGeneration& e) {
  // The trailing space belongs to the value, so a missing expression leaves no gap in the
  // sentence. The empty string must still be passed, because a "{}" without a value throws.
  return A().then(e.expression ? ticked(*e.expression) + " " : "");
}
A args_of(const IG::EmptyCategoryLabelTypeInRandomGeneration& e) {
  return A().with("name", e.name);
}
A args_of(const IG::EmptyValueRangeInRandomGeneration& e) {
  return A().with("dtype", held_text(e.dtype)).with("range", held_text(e.range));
}
A args_of(const IG::EmptySizeRangeInRandomGeneration& e) {
  return A().with("range", held_text(e.range));
}
A args_of(const IG::MissingPlaceholderSchema& e) {
  return A().with("name", std::string(e.name.text())).with("spec", held_text(e.spec));
}

// --- CompilerErrorMessage (own variants)
using CE = CompilerErrorMessage;
// The variable as "bvar(N)", N its binder index, as the typing error shows it.
A args_of(const CE::DanglingBoundVariable& e) {
  // Binder index 0 is shown as "bvar(0)".
  return A().with("index", "bvar(" + decimal(e.index.binder_index) + ")");
}
A args_of(const CE::MissingPlaceholderValue& e) {
  return A().with("name", std::string(e.name.text())).with("spec", held_text(e.spec));
}
A args_of(const CE::UndefinedInstanceValue& e) {
  // With no candidates a list would end in nothing after "expected one of: ", so that case gets a
  // full explanation instead.
  return A()
      .with("name", std::string(e.name.text()))
      .then(e.candidates.empty()
                ? "the model declares no placeholders or category labels, so it accepts no "
                  "instance data"
                : "expected one of: " + sorted_ticked(e.candidates));
}
A args_of(const CE::MissingCategoryLabel& e) { return A().with("name", e.name); }
A args_of(const CE::ConflictingNameWithNonPlaceholder& e) {
  return A()
      .with("name", std::string(e.name.text()))
      .with("kind", std::string(namespace_item_kind_text(e.kind)));
}
A args_of(const CE::CyclicParameterDependency& e) {
  // Items a, b, a give a -> b -> a, each name ticked. Nothing is added to close the loop, so the
  // first item shows again at the end only if the vector repeats it.
  return A().then(joined(
      e.cycle, [](const ItemRef& item) { return ticked(std::string(item.name.text())); }, " -> "));
}
A args_of(const CE::InvalidApplication& e) { return A().with("head", held_text(e.head)); }
A args_of(const CE::Impossible& e) { return A().with("message", e.message); }
A args_of(const CE::IndexOutOfBound& e) {
  // The index is signed and may be negative, -1 printing as "-1"; the dimension and the size are
  // counts.
  return A()
      .with("index", std::to_string(e.index))
      .with("dim", decimal(e.dim))
      .with("size", decimal(e.size));
}
A args_of(const CE::JaggedSubscriptOutOfBound& e) {
  return A().then(joined(e.subscripts, held_text));
}
A args_of(const CE::StepCannotBeZero& e) { return A().with("construct", e.construct); }
A args_of(const CE::EmptyFold& e) {
  return A().with("operator", ast::fold_op_notation(e.operator_).text);
}
A args_of(const CE::JsonSerializeError& e) { return A().then(e.text); }
A args_of(const CE::OmmxError& e) { return A().then(e.text); }
A args_of(const CE::LenAtExceedsDimension& e) {
  return A().with("index", decimal(e.index)).with("shape_len", decimal(e.shape_len));
}
A args_of(const CE::PositiveLenAtOnJaggedArray& e) { return A().with("index", decimal(e.index)); }
A args_of(const CE::InvalidDictKey& e) { return A().with("value", held_text(e.value)); }
A args_of(const CE::UndefinedFixedVariable& e) { return A().then(sorted_ticked(e.names)); }
A args_of(const CE::FixedValueOutOfDomain& e) {
  // Two positional values: the subscript fills the first "{}" and the domain the second. Swapping
  // the calls would still compile and fill the template, but with the texts exchanged.
  return A()
      .with("value", support::plain_float_text(e.value))
      .with("name", e.name)
      .then(subscript_parts(e.subscript, ", "))
      .then(e.domain.message);
}
A args_of(const CE::OmmxConstraintHintError& e) { return A().then(e.text); }
A args_of(const CE::ScalarFixedValueForIndexedVariable& e) {
  // The domain is the only positional value, as there is no subscript to show.
  return A()
      .with("value", support::plain_float_text(e.value))
      .with("name", e.name)
      .then(e.domain.message);
}
A args_of(const CE::SubscriptedFixedValueForScalarVariable& e) {
  return A()
      .with("value", support::plain_float_text(e.value))
      .with("name", e.name)
      .then(subscript_parts(e.subscript, ", "));
}

// Wraps the overload set in one object, because an overloaded name cannot be passed to a template
// by itself. New args_of overloads must stand above this line: they live in the unnamed namespace,
// which argument-dependent lookup does not search when the lambda is instantiated later.
constexpr auto kCompilerArgs = [](const auto& v) { return args_of(v); };

}  // namespace

// --- arrays

std::string delayed_array_error_message(const DelayedArrayError& error) {
  A args;
  // The two shapes fill the placeholders in order, left then right. Any alternative other than
  // ShapeMismatch is read as ShapeError, and std::get throws std::bad_variant_access if it is not
  // one.
  if (const auto* m = std::get_if<DelayedArrayError::ShapeMismatch>(&error.value)) {
    args.then(joined(m->lhs, decimal)).then(joined(m->rhs, decimal));
  } else {
    args.then(std::get<DelayedArrayError::ShapeError>(error.value).reason);
  }
  // The template is looked up by the same code that callers are given, so text and code cannot
  // disagree.
  return catalogue_message(delayed_array_error_code(error), args);
}
DiagnosticCode delayed_array_error_code(const DelayedArrayError& error) {
  return own_code_of(error);
}
std::string jagged_array_error_message(const JaggedArrayError& error) {
  // This error is a single record with no alternatives, so its dimensions go straight in as the
  // one positional value.
  return catalogue_message(jagged_array_error_code(error), A().then(joined(error.dims, decimal)));
}

// --- decision-variable namespace

std::string dvar_namespace_error_message(const DVarNamespaceError& error) {
  // The two callables cover the two kinds of alternative: kCompilerArgs supplies template values
  // for one with its own catalogue row, and carried_message gives the text of a wrapped error.
  return message_of(error, kCompilerArgs, carried_message);
}
DiagnosticCode dvar_namespace_error_code(const DVarNamespaceError& error) {
  return code_of(error, carried_code);
}
PyExceptionKind dvar_namespace_error_kind(const DVarNamespaceError& error) {
  // Unlike the class functions further down, this passes no carried_class, so the class comes from
  // what the records declare and not from a wrapped error.
  return declared_class_of(error);
}

// --- constraint namespace

std::string constraint_namespace_error_message(const ConstraintNamespaceErrorMessage& error) {
  // The own_ routines take no handler for wrapped errors. An alternative that carries one would
  // need message_of and code_of here, as the neighbouring errors use.
  return own_message_of(error, kCompilerArgs);
}
DiagnosticCode constraint_namespace_error_code(const ConstraintNamespaceErrorMessage& error) {
  return own_code_of(error);
}

// --- constraint detection

std::string constraint_detection_error_message(const ConstraintDetectionErrorMessage& error) {
  return message_of(error, kCompilerArgs, carried_message);
}
DiagnosticCode constraint_detection_error_code(const ConstraintDetectionErrorMessage& error) {
  return code_of(error, carried_code);
}
PyExceptionKind constraint_detection_error_kind(const ConstraintDetectionErrorMessage& error) {
  // carried_class is consulted for an alternative that wraps another error and declares no class
  // itself.
  return class_of(error, carried_class);
}

// --- generation

std::string instance_generation_error_message(const InstanceGenerationErrorMessage& error) {
  return message_of(error, kCompilerArgs, carried_message);
}
DiagnosticCode instance_generation_error_code(const InstanceGenerationErrorMessage& error) {
  return code_of(error, carried_code);
}
PyExceptionKind instance_generation_error_kind(const InstanceGenerationErrorMessage& error) {
  return class_of(error, carried_class);
}

std::string generation_item_text(const GenerationCallStackItem& item) {
  using G = GenerationCallStackItem;
  // The explicit std::string return type is required: some branches return literals and others
  // built strings, while std::visit needs one type for every alternative.
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // The type is decayed first because `v` is a const reference and would match none of the
        // names. The final else takes whatever is not listed, so a new alternative needs its own
        // branch before it to avoid the dictionary-keys text.
        if constexpr (std::is_same_v<V, G::GenerateRandomData>)
          return "generating random instance data";
        else if constexpr (std::is_same_v<V, G::GenerateCategoryLabel>)
          return "generating category label `" + v.name + "`";
        else if constexpr (std::is_same_v<V, G::GeneratePlaceholderValue>)
          return "generating placeholder value";
        else if constexpr (std::is_same_v<V, G::GenerateElement>)
          return "generating value of type `" + held_text(v.type_) + "`";
        else if constexpr (std::is_same_v<V, G::GenerateArray>)
          return "generating array value";
        else if constexpr (std::is_same_v<V, G::GenerateJaggedArray>)
          return "generating jagged array value";
        else if constexpr (std::is_same_v<V, G::GeneratePartialDict>)
          return "generating partial dictionary value";
        else if constexpr (std::is_same_v<V, G::GenerateTotalDict>)
          return "generating total dictionary value";
        else
          return "generating dictionary keys";
      },
      item.value);
}

// --- compiler

std::string compiler_error_message(const CompilerErrorMessage& error) {
  // A wrapped error keeps its own wording here; the compiler adds no text around it.
  return message_of(error, kCompilerArgs, carried_message);
}
DiagnosticCode compiler_error_code(const CompilerErrorMessage& error) {
  return code_of(error, carried_code);
}
bool compiler_error_is_internal(const CompilerErrorMessage& error) {
  // Goes through the code function, so a wrapped error is judged by its own code and not by the
  // compiler's prefix.
  return is_internal(compiler_error_code(error));
}
PyExceptionKind compiler_error_category(const CompilerErrorMessage& error) {
  return class_of(error, carried_class);
}

}  // namespace bq::diagnostics
