// The message, code and class of every error that an alternative of another category may carry,
// each under one name, so that a carrying alternative forwards to it whatever its category.
// Included by the .cpp files that build messages, codes and classes.
#pragma once

#include <string>

#include "ast/conversion_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/type_error.h"

namespace bq::diagnostics {

// The overload is picked at compile time by the type of the carried error. Overloads must stand
// above the forwarders at the end of the file: for an error type from another namespace,
// argument-dependent lookup would not find one declared later.
inline std::string diagnostic_message(const ast::ConversionError& e) {
  return ast::conversion_error_message(e);
}
inline std::string diagnostic_message(const TypeErrorMessage& e) { return type_error_message(e); }
inline std::string diagnostic_message(const NamespaceErrorMessage& e) {
  return namespace_error_message(e);
}
inline std::string diagnostic_message(const EgglogConversionError& e) {
  return egglog_conversion_error_message(e);
}
inline std::string diagnostic_message(const ModelErrorMessage& e) { return model_error_message(e); }
inline std::string diagnostic_message(const DelayedArrayError& e) {
  return delayed_array_error_message(e);
}
inline std::string diagnostic_message(const JaggedArrayError& e) {
  return jagged_array_error_message(e);
}
inline std::string diagnostic_message(const DVarNamespaceError& e) {
  return dvar_namespace_error_message(e);
}
inline std::string diagnostic_message(const ConstraintNamespaceErrorMessage& e) {
  return constraint_namespace_error_message(e);
}
inline std::string diagnostic_message(const ConstraintDetectionErrorMessage& e) {
  return constraint_detection_error_message(e);
}
inline std::string diagnostic_message(const InstanceGenerationErrorMessage& e) {
  return instance_generation_error_message(e);
}

// These give the code of the carried error itself, so a typing error inside a compiler error is
// reported under its typing code and not under a number made from the position of the carrying
// alternative.
inline DiagnosticCode diagnostic_code(const ast::ConversionError& e) {
  return conversion_error_code(e);
}
// The function behind this overload is named typing_error_code, while its message counterpart is
// type_error_message; callers that use the shared names need not know the difference.
inline DiagnosticCode diagnostic_code(const TypeErrorMessage& e) { return typing_error_code(e); }
inline DiagnosticCode diagnostic_code(const NamespaceErrorMessage& e) {
  return namespace_error_code(e);
}
inline DiagnosticCode diagnostic_code(const EgglogConversionError& e) {
  return egglog_conversion_error_code(e);
}
inline DiagnosticCode diagnostic_code(const ModelErrorMessage& e) { return model_error_code(e); }
inline DiagnosticCode diagnostic_code(const DelayedArrayError& e) {
  return delayed_array_error_code(e);
}
inline DiagnosticCode diagnostic_code(const JaggedArrayError& e) {
  return jagged_array_error_code(e);
}
inline DiagnosticCode diagnostic_code(const DVarNamespaceError& e) {
  return dvar_namespace_error_code(e);
}
inline DiagnosticCode diagnostic_code(const ConstraintNamespaceErrorMessage& e) {
  return constraint_namespace_error_code(e);
}
inline DiagnosticCode diagnostic_code(const ConstraintDetectionErrorMessage& e) {
  return constraint_detection_error_code(e);
}
inline DiagnosticCode diagnostic_code(const InstanceGenerationErrorMessage& e) {
  return instance_generation_error_code(e);
}

// Only the categories whose class depends on the alternative; the carrying alternatives of the
// others declare the class themselves.
inline PyExceptionKind raised_class(const ast::ConversionError& e) {
  return conversion_error_kind(e);
}
// No overload here takes a type, namespace, egglog conversion, array or constraint namespace
// error, so carried_class cannot be applied to an alternative that carries one of those.
inline PyExceptionKind raised_class(const ModelErrorMessage& e) { return model_error_kind(e); }
inline PyExceptionKind raised_class(const DVarNamespaceError& e) {
  return dvar_namespace_error_kind(e);
}
inline PyExceptionKind raised_class(const ConstraintDetectionErrorMessage& e) {
  return constraint_detection_error_kind(e);
}
inline PyExceptionKind raised_class(const InstanceGenerationErrorMessage& e) {
  return instance_generation_error_kind(e);
}

// The forwarders for message_of, code_of and class_of (message_helpers.h).
inline constexpr auto carried_message = [](const auto& alternative) {
  // The error member is dereferenced without a check, so a carrying alternative must point at an
  // error before its message is asked for. Being generic, the lambda serves every alternative that
  // has such a member.
  return diagnostic_message(*alternative.error);
};
inline constexpr auto carried_code = [](const auto& alternative) {
  // Same precondition as for the message: the error member must be set.
  return diagnostic_code(*alternative.error);
};
inline constexpr auto carried_class = [](const auto& alternative) {
  // Nesting resolves step by step: a carried InstanceGenerationErrorMessage finds its class
  // through class_of with this same forwarder, so the class can come from an error several levels
  // down.
  return raised_class(*alternative.error);
};

}  // namespace bq::diagnostics
