// The errors of reading a serialized problem (PE 0-12) and of the layers the reader rebuilds the
// model through (model, namespace, typing, conversion), which keep their own codes. Every one is
// raised as the module's ProtobufError, so the alternatives declare codes only.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"

namespace bq::diagnostics {

struct DecodeError {
  static constexpr char prefix[] = "PE";
  struct InvalidExpressionReference {
    static constexpr std::uint32_t code = 0;
    std::uint64_t node_id;
  };
  struct UnsupportedSchemaVersion {
    static constexpr std::uint32_t code = 1;
    std::uint64_t version = 0;
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
  };
  struct UnspecifiedVariant {
    static constexpr std::uint32_t code = 2;
    const char* enum_name = "";
    const char* message_name = "";
  };
  struct MissingField {
    static constexpr std::uint32_t code = 3;
    const char* expected_field_name = "";
    const char* message_name = "";
  };
  struct InvalidVariant {
    static constexpr std::uint32_t code = 4;
    std::string enum_type;
    std::string variant;
    std::string expected;
  };
  struct NoObjectiveFunction {
    static constexpr std::uint32_t code = 5;
  };
  struct EmptyBody {
    static constexpr std::uint32_t code = 6;
  };
  struct InvalidProtobufMessage {
    static constexpr std::uint32_t code = 7;
  };
  struct ConflictingAxesFields {
    static constexpr std::uint32_t code = 8;
  };
  struct InvalidAxisExpression {
    static constexpr std::uint32_t code = 9;
    std::string actual;
  };
  struct IllScopedExpression {
    static constexpr std::uint32_t code = 10;
  };
  // An expression of more distinct nodes than the reader makes cells for.
  struct ExpressionTooLarge {
    static constexpr std::uint32_t code = 11;
    std::uint64_t maximum = 0;
  };
  // An expression nested deeper, in nodes no compact sum keeps, than every later pass walks.
  struct ExpressionTooDeep {
    static constexpr std::uint32_t code = 12;
    std::uint64_t node_id = 0;
    std::uint64_t maximum = 0;
  };
  struct ModelError {
    Carried<ModelErrorMessage> error;
  };
  struct NamespaceError {
    Carried<NamespaceErrorMessage> error;
  };
  struct TypeError {
    Carried<TypeErrorMessage> error;
  };
  struct ConversionError {
    Carried<ast::ConversionError> error;
  };

  std::variant<InvalidExpressionReference, UnsupportedSchemaVersion, UnspecifiedVariant,
               MissingField, InvalidVariant, NoObjectiveFunction, EmptyBody, InvalidProtobufMessage,
               ConflictingAxesFields, InvalidAxisExpression, IllScopedExpression,
               ExpressionTooLarge, ExpressionTooDeep, ModelError, NamespaceError, TypeError,
               ConversionError>
      value;
};

std::string decode_error_message(const DecodeError& error);
DiagnosticCode protobuf_error_code(const DecodeError& error);
bool protobuf_error_is_internal(const DecodeError& error);

}  // namespace bq::diagnostics
