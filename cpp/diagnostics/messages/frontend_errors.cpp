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
using A = TemplateArgs;

// --- SyntaxErrorMessage
using SE = SyntaxErrorMessage;
A args_of(const SE::ComprehensionOutsideDecoratorApi&) { return {}; }
A args_of(const SE::InvalidComprehensionLoopTarget&) { return {}; }
A args_of(const SE::MultipleForClauses& e) { return A().with("construct", e.construct); }
A args_of(const SE::AsyncComprehension&) { return {}; }
A args_of(const SE::IfClauseNotSupported& e) { return A().with("construct", e.construct); }
A args_of(const SE::InvalidDecoratedFunction& e) { return A().with("name", e.name); }
A args_of(const SE::CannotParseDecoratedFunction& e) {
  return A().with("name", e.name).with("error", e.error);
}
A args_of(const SE::DecoratedFunctionMissingProblemArgument&) { return {}; }
A args_of(const SE::DecoratedObjectNotFunction&) { return {}; }
A args_of(const SE::DecoratorArgumentNotCallable&) { return {}; }
A args_of(const SE::DesugaredFunctionCalled& e) { return A().with("name", e.name); }
A args_of(const SE::CategoryLabelNotIterable& e) { return A().with("name", e.name); }
A args_of(const SE::DecoratedFunctionUnknownVariable& e) { return A().with("name", e.name); }
A args_of(const SE::DecoratedFunctionParameterKindMismatch& e) {
  return A().with("name", e.name).with("expected", e.expected).with("actual", e.actual);
}

// --- ArgumentErrorMessage
using AE = ArgumentErrorMessage;
A args_of(const AE::NotAnExpression& e) { return A().with("type_name", e.type_name); }
A args_of(const AE::InvalidTupleOfExpressions& e) {
  return A().with("type_name", e.type_name).with("index", std::to_string(e.index));
}
A args_of(const AE::CallableWithoutArguments&) { return {}; }
A args_of(const AE::InvalidAxes& e) { return A().with("value", e.value); }
A args_of(const AE::UnexpectedExtraArguments& e) { return A().with("function", e.function); }
A args_of(const AE::AxisWithBinaryFold& e) { return A().with("function", e.function); }
A args_of(const AE::FoldArgumentCount& e) { return A().with("function", e.function); }
A args_of(const AE::RangeArgumentCount&) { return {}; }
A args_of(const AE::InvalidPlaceholderDtype& e) {
  return A().with("value", e.value).with("type_name", e.type_name);
}
A args_of(const AE::NotACallable& e) { return A().with("type_name", e.type_name); }
A args_of(const AE::InvalidDictKeyValue& e) { return A().with("type_name", e.type_name); }
A args_of(const AE::BoolCastUnsupported& e) { return A().with("type_name", e.type_name); }
A args_of(const AE::IsSameUnsupportedType& e) { return A().with("type_name", e.type_name); }
A args_of(const AE::IsSameTypeMismatch& e) {
  return A().with("src_type", e.src_type).with("dst_type", e.dst_type);
}
A args_of(const AE::IsSameElementMismatch& e) {
  return A()
      .with("src_type", e.src_type)
      .with("dst_type", e.dst_type)
      .with("index", std::to_string(e.index));
}
A args_of(const AE::IsSameLengthMismatch& e) { return A().with("longer", e.longer); }
A args_of(const AE::UnsupportedIaddOperand& e) { return A().with("type_name", e.type_name); }
A args_of(const AE::UnsupportedIsubOperand& e) { return A().with("type_name", e.type_name); }

// --- EvalInputErrorMessage
using EI = EvalInputErrorMessage;
A args_of(const EI::FixedVariableValueNotNumeric& e) { return A().with("type_name", e.type_name); }
A args_of(const EI::FixedVariableInvalidKey& e) { return A().with("type_name", e.type_name); }
A args_of(const EI::FixedVariableInvalidValue& e) { return A().with("type_name", e.type_name); }
A args_of(const EI::UnknownConstraintHintName& e) { return A().with("name", e.name); }
A args_of(const EI::InvalidConstraintHintName& e) { return A().with("type_name", e.type_name); }
A args_of(const EI::InvalidConstraintDetectionConfig& e) {
  return A().with("type_name", e.type_name);
}

// --- GenerationHintErrorMessage
using GH = GenerationHintErrorMessage;
A args_of(const GH::InvalidInstanceDataHint& e) { return A().with("type_name", e.type_name); }
A args_of(const GH::RangeStepNotOne& e) {
  return A().with("step", std::to_string(e.step)).with("kind", e.kind);
}
A args_of(const GH::InvalidSizeRange& e) { return A().with("type_name", e.type_name); }
A args_of(const GH::InvalidSizeRangeBounds& e) { return A().with("range", e.range); }
A args_of(const GH::InvalidValueRangeDict& e) { return A().with("reason", e.reason); }
A args_of(const GH::InvalidValueRange& e) { return A().with("type_name", e.type_name); }
A args_of(const GH::InvalidValueRangeBounds& e) { return A().with("range", e.range); }
A args_of(const GH::InvalidSizeRangeDict& e) { return A().with("reason", e.reason); }

// Every alternative of these categories has a catalogue row of its own.
template <class Error>
std::string frontend_message(const Error& error) {
  return own_message_of(error, [](const auto& v) { return args_of(v); });
}

}  // namespace

std::string syntax_error_message(const SyntaxErrorMessage& error) {
  return frontend_message(error);
}
DiagnosticCode syntax_error_code(const SyntaxErrorMessage& error) { return own_code_of(error); }
PyExceptionKind syntax_error_kind(const SyntaxErrorMessage& error) {
  return declared_class_of(error);
}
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
  return catalogue_message(frontend_internal_error_code(error), A().with("context", error.context));
}

}  // namespace bq::diagnostics
