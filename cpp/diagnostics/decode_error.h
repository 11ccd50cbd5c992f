// The errors of reading a serialized problem (PE 0-10) and of the layers the reader rebuilds the
// model through (model, namespace, typing, conversion), which keep their own codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "ast/conversion_error.h"
#include "diagnostics/diagnostic_code.h"
#include "diagnostics/model_error.h"
#include "diagnostics/namespace_error.h"
#include "diagnostics/type_error.h"

namespace bq::diag {

struct DecodeError {
  struct InvalidExpressionReference { std::uint64_t node_id; };
  struct UnsupportedSchemaVersion { std::uint64_t version = 0; std::uint64_t minimum = 0; std::uint64_t maximum = 0; };
  struct UnspecifiedVariant { const char* enum_name = ""; const char* message_name = ""; };
  struct MissingField { const char* expected_field_name = ""; const char* message_name = ""; };
  struct InvalidVariant { std::string enum_type; std::string variant; std::string expected; };
  struct NoObjectiveFunction {};
  struct EmptyBody {};
  struct InvalidProtobufMessage {};
  struct ConflictingAxesFields {};
  struct InvalidAxisExpression { std::string actual; };
  struct IllScopedExpression {};
  struct ModelError { std::shared_ptr<const ModelErrorMessage> error; };
  struct NamespaceError { std::shared_ptr<const NamespaceErrorMessage> error; };
  struct TypeError { std::shared_ptr<const TypeErrorMessage> error; };
  struct ConversionError { std::shared_ptr<const ast::ConversionError> error; };

  std::variant<InvalidExpressionReference, UnsupportedSchemaVersion, UnspecifiedVariant,
               MissingField, InvalidVariant, NoObjectiveFunction, EmptyBody,
               InvalidProtobufMessage, ConflictingAxesFields, InvalidAxisExpression,
               IllScopedExpression, ModelError, NamespaceError, TypeError, ConversionError>
      value;
};

std::string decode_error_message(const DecodeError& error);
DiagnosticCode protobuf_error_code(const DecodeError& error);
bool protobuf_error_is_internal(const DecodeError& error);

}  // namespace bq::diag
