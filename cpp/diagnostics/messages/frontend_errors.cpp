// Messages, codes and classes of the five front-end categories.
#include <cstdint>

#include "diagnostics/records/argument_error.h"
#include "diagnostics/records/eval_input_error.h"
#include "diagnostics/records/frontend_internal_error.h"
#include "diagnostics/records/generation_hint_error.h"
#include "diagnostics/records/syntax_error.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {
namespace {

// Variants whose fields are all texts are filled field by field by name.
// --- SyntaxErrorMessage
using SE = SyntaxErrorMessage;
// Alternatives without fields still need an overload, because the shared message function calls
// frontend_args for whichever alternative is held. An empty Args means that the message is fixed
// text.
Args frontend_args(const SE::ComprehensionOutsideDecoratorApi&) { return {}; }
Args frontend_args(const SE::InvalidComprehensionLoopTarget&) { return {}; }
// The names given to with() are matched against the catalogue's text, so renaming one here means
// changing the catalogue entry as well; renaming only the struct's field does not.
Args frontend_args(const SE::MultipleForClauses& e) {
  return Args().with("construct", e.construct);
}
Args frontend_args(const SE::AsyncComprehension&) { return {}; }
Args frontend_args(const SE::IfClauseNotSupported& e) {
  return Args().with("construct", e.construct);
}
Args frontend_args(const SE::InvalidDecoratedFunction& e) { return Args().with("name", e.name); }
Args frontend_args(const SE::CannotParseDecoratedFunction& e) {
  return Args().with("name", e.name).with("error", e.error);
}
Args frontend_args(const SE::DecoratedFunctionMissingProblemArgument&) { return {}; }
Args frontend_args(const SE::DecoratedObjectNotFunction&) { return {}; }
Args frontend_args(const SE::DecoratorArgumentNotCallable&) { return {}; }
Args frontend_args(const SE::DesugaredFunctionCalled& e) { return Args().with("name", e.name); }
Args frontend_args(const SE::CategoryLabelNotIterable& e) { return Args().with("name", e.name); }
Args frontend_args(const SE::DecoratedFunctionUnknownVariable& e) {
  return Args().with("name", e.name);
}
// expected and actual are both texts, so exchanging them would still compile and merely turn the
// message around. The same care applies to src_type and dst_type further down.
Args frontend_args(const SE::DecoratedFunctionParameterKindMismatch& e) {
  return Args().with("name", e.name).with("expected", e.expected).with("actual", e.actual);
}

// --- ArgumentErrorMessage
using AE = ArgumentErrorMessage;
Args frontend_args(const AE::NotAnExpression& e) { return Args().with("type_name", e.type_name); }
Args frontend_args(const AE::InvalidTupleOfExpressions& e) {
  // Args takes texts, so the index is converted first. It is printed as stored, with no shift
  // between counting from zero and counting from one.
  return Args().with("type_name", e.type_name).with("index", std::to_string(e.index));
}
Args frontend_args(const AE::CallableWithoutArguments&) { return {}; }
Args frontend_args(const AE::InvalidAxes& e) { return Args().with("value", e.value); }
Args frontend_args(const AE::UnexpectedExtraArguments& e) {
  return Args().with("function", e.function);
}
Args frontend_args(const AE::AxisWithBinaryFold& e) { return Args().with("function", e.function); }
Args frontend_args(const AE::FoldArgumentCount& e) { return Args().with("function", e.function); }
Args frontend_args(const AE::RangeArgumentCount&) { return {}; }
Args frontend_args(const AE::InvalidPlaceholderDtype& e) {
  // Both the rejected value and its type are shown, where most of the neighbouring alternatives
  // give the type alone.
  return Args().with("value", e.value).with("type_name", e.type_name);
}
Args frontend_args(const AE::NotACallable& e) { return Args().with("type_name", e.type_name); }
Args frontend_args(const AE::InvalidDictKeyValue& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const AE::BoolCastUnsupported& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const AE::IsSameUnsupportedType& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const AE::IsSameTypeMismatch& e) {
  return Args().with("src_type", e.src_type).with("dst_type", e.dst_type);
}
// Adds the position to what IsSameTypeMismatch reports, so that a mismatch inside a sequence can
// be traced to one element. The index is again printed as stored.
Args frontend_args(const AE::IsSameElementMismatch& e) {
  return Args()
      .with("src_type", e.src_type)
      .with("dst_type", e.dst_type)
      .with("index", std::to_string(e.index));
}
// Only the longer side is named; the two lengths themselves are not part of the error.
Args frontend_args(const AE::IsSameLengthMismatch& e) { return Args().with("longer", e.longer); }
// In-place addition and in-place subtraction are separate alternatives although they hold the same
// field, which gives each a message and a code of its own.
Args frontend_args(const AE::UnsupportedIaddOperand& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const AE::UnsupportedIsubOperand& e) {
  return Args().with("type_name", e.type_name);
}

// --- EvalInputErrorMessage
using EI = EvalInputErrorMessage;
Args frontend_args(const EI::FixedVariableValueNotNumeric& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const EI::FixedVariableInvalidKey& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const EI::FixedVariableInvalidValue& e) {
  return Args().with("type_name", e.type_name);
}
// The one alternative of this category that shows the name it was given; the others report the
// type of the input they rejected.
Args frontend_args(const EI::UnknownConstraintHintName& e) { return Args().with("name", e.name); }
Args frontend_args(const EI::InvalidConstraintHintName& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const EI::InvalidConstraintDetectionConfig& e) {
  return Args().with("type_name", e.type_name);
}

// --- GenerationHintErrorMessage
using GH = GenerationHintErrorMessage;
Args frontend_args(const GH::InvalidInstanceDataHint& e) {
  return Args().with("type_name", e.type_name);
}
Args frontend_args(const GH::RangeStepNotOne& e) {
  // The step is signed, so a reversed range shows up as -1. kind supplies the word "size" or
  // "value", which lets one catalogue entry serve both sorts of range.
  return Args().with("step", std::to_string(e.step)).with("kind", e.kind);
}
Args frontend_args(const GH::InvalidSizeRange& e) { return Args().with("type_name", e.type_name); }
// The bounds arrive as one text already, so no formatting of the two ends happens here.
Args frontend_args(const GH::InvalidSizeRangeBounds& e) { return Args().with("range", e.range); }
Args frontend_args(const GH::InvalidValueRangeDict& e) { return Args().with("reason", e.reason); }
Args frontend_args(const GH::InvalidValueRange& e) { return Args().with("type_name", e.type_name); }
Args frontend_args(const GH::InvalidValueRangeBounds& e) { return Args().with("range", e.range); }
Args frontend_args(const GH::InvalidSizeRangeDict& e) { return Args().with("reason", e.reason); }

// Every alternative of these categories has a catalogue row of its own.
template <class Error>
std::string frontend_message(const Error& error) {
  // The lambda wraps the overload set so that it can be passed on. This template has to stay below
  // all frontend_args overloads: they are in the unnamed namespace, where argument-dependent
  // lookup does not reach, so one declared later would not be found. A category whose alternatives
  // carry other errors would need message_of with a forwarder instead.
  return own_message_of(error, [](const auto& v) { return frontend_args(v); });
}

}  // namespace

// These public functions only fix the category; the template is instantiated once for each of
// them, and a new alternative without a frontend_args overload stops the build there.
std::string syntax_error_message(const SyntaxErrorMessage& error) {
  return frontend_message(error);
}
DiagnosticCode syntax_error_code(const SyntaxErrorMessage& error) { return own_code_of(error); }
PyExceptionKind syntax_error_kind(const SyntaxErrorMessage& error) {
  return declared_class_of(error);
}
// Any span already in the error is overwritten. The error is taken and returned by value, so a
// caller that passes a named object keeps it unchanged and must use the result.
LocatedSyntaxError error_at_span(LocatedSyntaxError error, ast::SrcSpan span) {
  error.span = std::move(span);
  return error;
}

std::string argument_error_message(const ArgumentErrorMessage& error) {
  return frontend_message(error);
}
DiagnosticCode argument_error_code(const ArgumentErrorMessage& error) { return own_code_of(error); }
PyExceptionKind argument_error_kind(const ArgumentErrorMessage& error) {
  return declared_class_of(error);
}

std::string eval_input_error_message(const EvalInputErrorMessage& error) {
  return frontend_message(error);
}
DiagnosticCode eval_input_error_code(const EvalInputErrorMessage& error) {
  return own_code_of(error);
}
PyExceptionKind eval_input_error_kind(const EvalInputErrorMessage& error) {
  return declared_class_of(error);
}

std::string generation_hint_error_message(const GenerationHintErrorMessage& error) {
  return frontend_message(error);
}
DiagnosticCode generation_hint_error_code(const GenerationHintErrorMessage& error) {
  return own_code_of(error);
}
PyExceptionKind generation_hint_error_kind(const GenerationHintErrorMessage& error) {
  return declared_class_of(error);
}

std::string frontend_internal_error_message(const FrontendInternalErrorMessage& error) {
  // context sits directly on this error and there is no alternative to choose between, so the
  // catalogue is asked straight away, without frontend_args or own_message_of.
  return catalogue_message(frontend_internal_error_code(error),
                           Args().with("context", error.context));
}

}  // namespace bq::diagnostics
