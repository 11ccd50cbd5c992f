// The reader's errors, built in one place: its own (PE 0-12) and the wrappers of what the
// model, the namespace, the type checker and value conversion refuse (whose call stacks the
// reader does not keep).
#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "ast/conversion_error.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/model_error.h"

namespace bq::protobuf {

using diagnostics::DecodeError;
template <class T>
using Decoded = std::expected<T, DecodeError>;

inline DecodeError missing_field(const char* field, const char* message) {
  return DecodeError{DecodeError::MissingField{field, message}};
}
inline DecodeError unspecified_variant(const char* enum_name, const char* message) {
  return DecodeError{DecodeError::UnspecifiedVariant{enum_name, message}};
}
inline DecodeError invalid_protobuf_message() {
  return DecodeError{DecodeError::InvalidProtobufMessage{}};
}

// The node `node_id` nests more than `maximum` levels deep.
inline DecodeError expression_too_deep(std::uint64_t node_id, std::uint64_t maximum) {
  return DecodeError{DecodeError::ExpressionTooDeep{node_id, maximum}};
}

DecodeError from_typing_error(diagnostics::TypingError error);
DecodeError from_model_error(diagnostics::ModelError error);
// A namespace refusal arrives inside a model error; it is reported as the namespace's own.
DecodeError from_namespace_refusal(diagnostics::ModelError error);
DecodeError from_conversion_error(ast::ConversionError error);

}  // namespace bq::protobuf
