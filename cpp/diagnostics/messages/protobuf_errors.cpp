// Messages and codes of the serialization errors.
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/catalogue/catalogue_message.h"
#include "diagnostics/messages/carried_errors.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/encode_error.h"
#include "support/internal_error.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {
namespace {

using A = TemplateArgs;
using DE = DecodeError;

A args_of(const DE::InvalidExpressionReference& e) { return A().then(decimal(e.node_id)); }
A args_of(const DE::UnsupportedSchemaVersion& e) {
  return A()
      .with("version", decimal(e.version))
      .with("minimum", decimal(e.minimum))
      .with("maximum", decimal(e.maximum));
}
A args_of(const DE::UnspecifiedVariant& e) {
  return A().with("enum_name", e.enum_name).with("message_name", e.message_name);
}
A args_of(const DE::MissingField& e) {
  return A()
      .with("expected_field_name", e.expected_field_name)
      .with("message_name", e.message_name);
}
A args_of(const DE::InvalidVariant& e) {
  return A().with("enum_type", e.enum_type).with("variant", e.variant).with("expected", e.expected);
}
A args_of(const DE::InvalidAxisExpression& e) { return A().with("actual", e.actual); }
template <class Empty>
A args_of(const Empty&) {
  return {};
}

template <class P>
const auto& wrapped(const P& ptr) {
  if (!ptr) support::throw_internal_error("a serialization error wraps no error");
  return *ptr;
}

}  // namespace

// The carried errors are held by shared pointer.
std::string decode_error_message(const DecodeError& error) {
  return message_of(
      error, [](const auto& v) { return args_of(v); },
      [](const auto& carried) { return diagnostic_message(wrapped(carried.error)); });
}

DiagnosticCode protobuf_error_code(const DecodeError& error) {
  return code_of(error,
                 [](const auto& carried) { return diagnostic_code(wrapped(carried.error)); });
}

bool protobuf_error_is_internal(const DecodeError& error) {
  return is_internal(protobuf_error_code(error));
}

std::string encode_error_message(const EncodeError& error) {
  A args;
  if (const auto* e = std::get_if<EncodeError::SerializationUnsupported>(&error.value)) {
    args.then(e->construct != nullptr ? e->construct : "");
  } else if (const auto* e = std::get_if<EncodeError::InsufficientBufferCapacity>(&error.value)) {
    args.then("failed to encode Protobuf message; insufficient buffer capacity (required: " +
              decimal(e->required) + ", remaining: " + decimal(e->remaining) + ")");
  }
  return catalogue_message(encode_error_code(error), args);
}

DiagnosticCode encode_error_code(const EncodeError& error) { return own_code_of(error); }

bool encode_error_is_internal(const EncodeError& error) {
  return is_internal(encode_error_code(error));
}

}  // namespace bq::diagnostics
