// Messages, codes, internal flags and classes of the instance compiler's error and of the
// errors it carries (arrays, namespaces, constraint detection, generation).
#include <algorithm>

#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/catalogue/catalogue_message.h"
#include "diagnostics/messages/carried_errors.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/record_members.h"
#include "support/float_text.h"
#include "support/name_list.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {

BQ_DEFINE_RECORD_MEMBERS(CompilerErrorMessage);

namespace {

std::string sorted_ticked(const std::vector<std::string>& names) {
  return support::sorted_join_names(names);
}

// The components as messages list them: 1, "a".
std::string subscript_parts(const support::Subscript& subscript, std::string_view separator) {
  // The separator is the caller's choice: SubscriptOutOfRange passes a bare comma, the other
  // callers a comma and a space.
  return joined(subscript.items, support::subscript_item_text, separator);
}

// --- DVarNamespaceError
using DV = DVarNamespaceError;
// Each compiler_args overload supplies the values for one alternative's message. with() gives a
// value a name, while then() adds it without one, so several then() calls must keep their order.
Args compiler_args(const DV::UnknownId& e) { return Args().then(decimal(e.id)); }
Args compiler_args(const DV::UnknownName& e) { return Args().then(e.name); }
Args compiler_args(const DV::AlreadyRegisteredName& e) {
  return Args().then(std::string(e.name.text()));
}
Args compiler_args(const DV::SubscriptOutOfRange& e) {
  // The parentheses are added here, not by subscript_parts: components 1 and "a" become (1,"a"),
  // and an empty subscript becomes ().
  return Args()
      .with("subscript", std::string("(").append(subscript_parts(e.subscript, ",")).append(")"))
      .with("name", e.name)
      .with("what", e.what)
      .with("shape", e.shape.message);
}
Args compiler_args(const DV::BoundError& e) { return Args().then(e.message); }
Args compiler_args(const DV::InvalidDecisionVar& e) {
  // Builds the variable as a user would write it: x with components 1 and 2 becomes x[1, 2]. A
  // scalar variable has an empty subscript and stays x, without an empty pair of brackets.
  std::string label(e.name.text());
  if (!e.subscript.items.empty())
    label.append("[").append(subscript_parts(e.subscript, ", ")).append("]");
  return Args().then(label).with("error", e.error);
}

// --- ConstraintNamespaceErrorMessage
using CN = ConstraintNamespaceErrorMessage;
Args compiler_args(const CN::UnknownId& e) { return Args().then(decimal(e.id)); }
Args compiler_args(const CN::UnknownName& e) { return Args().then(e.name); }
Args compiler_args(const CN::ConflictingDefinition& e) {
  return Args()
      .with("name", e.name)
      .with("subscript", held_text(e.subscript))
      .with("existing", held_text(e.existing))
      .with("new", held_text(e.new_));
}
// got is the one value without a name here, so its place among the named ones does not matter.
Args compiler_args(const CN::SubscriptSizeError& e) {
  return Args()
      .with("name", e.name)
      .with("expected", decimal(e.expected))
      .with("subscript", held_text(e.subscript))
      .then(decimal(e.got));
}

// --- ConstraintDetectionErrorMessage
using CD = ConstraintDetectionErrorMessage;
Args compiler_args(const CD::ConstraintOutOfDomain& e) {
  return Args().with("subs", e.subs).with("name", e.name);
}

// --- InstanceGenerationErrorMessage
using IG = InstanceGenerationErrorMessage;
Args compiler_args(const IG::EmptyRangeNatTypeInRandomGeneration& e) {
  // The expression is optional. When present it brings its own trailing space, and when absent an
  // empty text is still passed, so the unnamed value is supplied either way and no stray space is
  // left in the message.
  return Args().then(e.expression ? ticked(*e.expression) + " " : "");
}
Args compiler_args(const IG::EmptyCategoryLabelTypeInRandomGeneration& e) {
  return Args().with("name", e.name);
}
Args compiler_args(const IG::EmptyValueRangeInRandomGeneration& e) {
  return Args().with("dtype", held_text(e.dtype)).with("range", held_text(e.range));
}
Args compiler_args(const IG::EmptySizeRangeInRandomGeneration& e) {
  return Args().with("range", held_text(e.range));
}
Args compiler_args(const IG::MissingPlaceholderSchema& e) {
  return Args().with("name", std::string(e.name.text())).with("spec", held_text(e.spec));
}
Args compiler_args(const IG::UnboundedDictKeysInRandomGeneration& e) {
  return Args().with("name", std::string(e.name.text())).with("keys", e.keys);
}

// --- CompilerErrorMessage (own variants)
using CE = CompilerErrorMessage;
// The variable as "bvar(N)", N its binder index, as the typing error shows it.
Args compiler_args(const CE::DanglingBoundVariable& e) {
  return Args().with("index", "bvar(" + decimal(e.index.binder_index) + ")");
}
Args compiler_args(const CE::MissingPlaceholderValue& e) {
  return Args().with("name", std::string(e.name.text())).with("spec", held_text(e.spec));
}
Args compiler_args(const CE::UndefinedInstanceValue& e) {
  // An empty candidate list would leave "expected one of:" with nothing after it, so that case
  // gets a sentence of its own saying that the model accepts no instance data. Otherwise the
  // candidates follow as a sorted list.
  return Args()
      .with("name", std::string(e.name.text()))
      .then(e.candidates.empty()
                ? "the model declares no placeholders or category labels, so it accepts no "
                  "instance data"
                : "expected one of: " + sorted_ticked(e.candidates));
}
Args compiler_args(const CE::MissingCategoryLabel& e) { return Args().with("name", e.name); }
Args compiler_args(const CE::ConflictingNameWithNonPlaceholder& e) {
  return Args()
      .with("name", std::string(e.name.text()))
      .with("kind", std::string(namespace_item_kind_text(e.kind)));
}
Args compiler_args(const CE::CyclicParameterDependency& e) {
  // The items appear in the order of e.cycle and nothing is added to close the loop. For n, m, n
  // the text runs n -> m -> n, with each name ticked, so the repeated name at the end has to be in
  // the list already.
  return Args().then(joined(
      e.cycle, [](const ItemRef& item) { return ticked(std::string(item.name.text())); }, " -> "));
}
Args compiler_args(const CE::InvalidApplication& e) {
  return Args().with("head", held_text(e.head));
}
Args compiler_args(const CE::Impossible& e) { return Args().with("message", e.message); }
Args compiler_args(const CE::IndexOutOfBound& e) {
  // dim says which dimension was indexed and size how long it is; both are needed to make sense of
  // index, and both are passed by name so they cannot be swapped by order.
  return Args()
      .with("index", std::to_string(e.index))
      .with("dim", decimal(e.dim))
      .with("size", decimal(e.size));
}
// Each subscript is rendered by held_text and the list uses the default separator of joined, a
// comma and a space. No brackets are added here.
Args compiler_args(const CE::JaggedSubscriptOutOfBound& e) {
  return Args().then(joined(e.subscripts, held_text));
}
Args compiler_args(const CE::StepCannotBeZero& e) { return Args().with("construct", e.construct); }
Args compiler_args(const CE::EmptyFold& e) {
  return Args().with("operator", ast::fold_op_notation(e.operator_).text);
}
// This alternative, like OmmxError and OmmxConstraintHintError, carries a text made beforehand,
// which is passed on unchanged as the single unnamed value.
Args compiler_args(const CE::JsonSerializeError& e) { return Args().then(e.text); }
Args compiler_args(const CE::OmmxError& e) { return Args().then(e.text); }
Args compiler_args(const CE::LenAtExceedsDimension& e) {
  return Args().with("index", decimal(e.index)).with("shape_len", decimal(e.shape_len));
}
Args compiler_args(const CE::PositiveLenAtOnJaggedArray& e) {
  return Args().with("index", decimal(e.index));
}
Args compiler_args(const CE::InvalidDictKey& e) { return Args().with("value", held_text(e.value)); }
// The names are sorted, so the message does not depend on the order in which they were collected.
Args compiler_args(const CE::UndefinedFixedVariable& e) {
  return Args().then(sorted_ticked(e.names));
}
// The two unnamed values are the subscript first and the domain's message second; exchanging the
// calls would exchange them in the message. The subscript goes in without brackets, as 1, 2.
Args compiler_args(const CE::FixedValueOutOfDomain& e) {
  return Args()
      .with("value", support::plain_float_text(e.value))
      .with("name", e.name)
      .then(subscript_parts(e.subscript, ", "))
      .then(e.domain.message);
}
Args compiler_args(const CE::OmmxConstraintHintError& e) { return Args().then(e.text); }
// With no subscript to show, the domain's message is the first unnamed value here, whereas in
// FixedValueOutOfDomain it is the second.
Args compiler_args(const CE::ScalarFixedValueForIndexedVariable& e) {
  return Args()
      .with("value", support::plain_float_text(e.value))
      .with("name", e.name)
      .then(e.domain.message);
}
// The reverse case: the subscript is the only unnamed value and no domain is reported.
Args compiler_args(const CE::SubscriptedFixedValueForScalarVariable& e) {
  return Args()
      .with("value", support::plain_float_text(e.value))
      .with("name", e.name)
      .then(subscript_parts(e.subscript, ", "));
}

// An overload set cannot be passed as an argument, so this lambda stands for it. It must stay
// below every compiler_args overload: they live in the unnamed namespace, which argument-dependent
// lookup does not search, so only those declared above are found. Alternatives that carry another
// error have no overload and go through carried_message instead.
constexpr auto kCompilerArgs = [](const auto& v) { return compiler_args(v); };

}  // namespace

// --- arrays

std::string delayed_array_error_message(const DelayedArrayError& error) {
  Args args;
  // A mismatch supplies two unnamed values, the left shape and then the right, so shapes 2 by 3
  // and 3 by 2 give "2, 3" and "3, 2". Anything else must be a ShapeError, since std::get throws
  // std::bad_variant_access otherwise.
  if (const auto* m = std::get_if<DelayedArrayError::ShapeMismatch>(&error.value)) {
    args.then(joined(m->lhs, decimal)).then(joined(m->rhs, decimal));
  } else {
    args.then(std::get<DelayedArrayError::ShapeError>(error.value).reason);
  }
  // The code selects the catalogue entry, so the number and the kind of values collected above
  // have to fit the entry of that same alternative.
  return catalogue_message(delayed_array_error_code(error), args);
}
DiagnosticCode delayed_array_error_code(const DelayedArrayError& error) {
  return own_code_of(error);
}
std::string jagged_array_error_message(const JaggedArrayError& error) {
  return catalogue_message(jagged_array_error_code(error),
                           Args().then(joined(error.dims, decimal)));
}

// --- decision-variable namespace

std::string dvar_namespace_error_message(const DVarNamespaceError& error) {
  // An alternative of this category's own is filled from kCompilerArgs, while one that carries
  // another error returns that error's message through carried_message. The code function below
  // splits the alternatives in the same way, which keeps message and code from describing
  // different errors.
  return message_of(error, kCompilerArgs, carried_message);
}
DiagnosticCode dvar_namespace_error_code(const DVarNamespaceError& error) {
  return code_of(error, carried_code);
}
PyExceptionKind dvar_namespace_error_kind(const DVarNamespaceError& error) {
  // Takes no forwarder, unlike the class functions for detection and generation: here the class is
  // the one declared on the alternative, even where message and code come from a carried error.
  return declared_class_of(error);
}

// --- constraint namespace

std::string constraint_namespace_error_message(const ConstraintNamespaceErrorMessage& error) {
  // None of these alternatives carries another error, so neither this function nor the code
  // function is given a forwarder.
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
  // The forwarder is needed because an alternative may leave its class to the error it carries.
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
  // The explicit return type matters: some branches yield a literal and others a std::string, and
  // std::visit requires one result type for all alternatives.
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // The chain ends in a plain else, so an alternative without a branch of its own compiles
        // and is described as "generating dictionary keys". Add a branch here whenever
        // GenerationCallStackItem gains a kind.
        if constexpr (std::is_same_v<V, G::GenerateRandomData>)
          return "generating random instance data";
        else if constexpr (std::is_same_v<V, G::GenerateCategoryLabel>)
          return "generating category label `" + v.name + "`";
        else if constexpr (std::is_same_v<V, G::GeneratePlaceholderValue>)
          return "generating placeholder value";
        else if constexpr (std::is_same_v<V, G::GenerateElement>)
          return "generating value of type `" + item_held_text(v.type_) + "`";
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
  // Forwarding can go through several levels: a carried generation error runs message_of again
  // with the same forwarder, so the text shown is that of the innermost error.
  return message_of(error, kCompilerArgs, carried_message);
}
DiagnosticCode compiler_error_code(const CompilerErrorMessage& error) {
  return code_of(error, carried_code);
}
bool compiler_error_is_internal(const CompilerErrorMessage& error) {
  // Derived from the code and not from the alternative, so a compiler error that carries another
  // one is internal exactly when the carried error's code is.
  return is_internal(compiler_error_code(error));
}
// Despite the name, the result is the Python exception class to raise, found in the same way as by
// the functions named kind.
PyExceptionKind compiler_error_category(const CompilerErrorMessage& error) {
  return class_of(error, carried_class);
}

}  // namespace bq::diagnostics
