// Messages and codes of the serialization errors.
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/catalogue/catalogue_message.h"
#include "diagnostics/messages/carried_errors.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/encode_error.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {
namespace {

using DE = DecodeError;

// The node id is the single value and is passed by position, without a name.
Args decode_args(const DE::InvalidExpressionReference& e) {
  return Args().then(decimal(e.node_id));
}
Args decode_args(const DE::UnsupportedSchemaVersion& e) {
  return Args()
      .with("version", decimal(e.version))
      .with("minimum", decimal(e.minimum))
      .with("maximum", decimal(e.maximum));
}
Args decode_args(const DE::UnspecifiedVariant& e) {
  return Args().with("enum_name", e.enum_name).with("message_name", e.message_name);
}
Args decode_args(const DE::MissingField& e) {
  return Args()
      .with("expected_field_name", e.expected_field_name)
      .with("message_name", e.message_name);
}
Args decode_args(const DE::InvalidVariant& e) {
  return Args()
      .with("enum_type", e.enum_type)
      .with("variant", e.variant)
      .with("expected", e.expected);
}
Args decode_args(const DE::InvalidAxisExpression& e) { return Args().with("actual", e.actual); }
Args decode_args(const DE::ExpressionTooLarge& e) {
  return Args().with("maximum", decimal(e.maximum));
}
// The template name is "node" although the field is node_id; the string has to match the template,
// not the member.
Args decode_args(const DE::ExpressionTooDeep& e) {
  return Args().with("node", decimal(e.node_id)).with("maximum", decimal(e.maximum));
}
// Catch-all for alternatives without values. The overloads above win for their own types because a
// non-template is preferred on an equal match. A new alternative that does carry values also
// compiles through here with no arguments, so it needs its own overload for them to appear.
template <class Empty>
Args decode_args(const Empty&) {
  return {};
}

}  // namespace

std::string decode_error_message(const DecodeError& error) {
  return message_of(
      error, [](const auto& v) { return decode_args(v); }, carried_message);
}

DiagnosticCode protobuf_error_code(const DecodeError& error) {
  return code_of(error, carried_code);
}

// Judged by the code alone, so an alternative that wraps another error is classed by the code
// carried_code returns for it.
bool protobuf_error_is_internal(const DecodeError& error) {
  return is_internal(protobuf_error_code(error));
}

std::string encode_error_message(const EncodeError& error) {
  Args args;
  // Only two alternatives contribute a value; for any other the argument set stays empty.
  if (const auto* e = std::get_if<EncodeError::SerializationUnsupported>(&error.value)) {
    // The construct may be null, and a string must not be built from a null pointer, so an empty
    // text takes its place.
    args.then(e->construct != nullptr ? e->construct : "");
  } else if (const auto* e = std::get_if<EncodeError::InsufficientBufferCapacity>(&error.value)) {
    // The whole sentence is one unnamed value. With 128 bytes required and 64 remaining it ends in
    // "(required: 128, remaining: 64)".
    args.then("failed to encode Protobuf message; insufficient buffer capacity (required: " +
              decimal(e->required) + ", remaining: " + decimal(e->remaining) + ")");
  }
  return catalogue_message(encode_error_code(error), args);
}

// Encode errors wrap no other error, so the code always comes from the alternative's own catalogue
// row.
DiagnosticCode encode_error_code(const EncodeError& error) { return own_code_of(error); }

bool encode_error_is_internal(const EncodeError& error) {
  return is_internal(encode_error_code(error));
}

}  // namespace bq::diagnostics
