// Messages and codes of the serialization errors.
#include "diagnostics/catalogue.h"
#include "diagnostics/catalogue_message.h"
#include "diagnostics/decode_error.h"
#include "diagnostics/encode_error.h"
#include "support/internal_error.h"

namespace bq::diag {
namespace {

using A = TemplateArgs;
using DE = DecodeError;
std::string u(std::uint64_t n) { return std::to_string(n); }

// The node id goes in through `then`, without a name, while the overloads below name each value
// with `with`. The catalogue text has to refer to each argument in the same way.
A args_of(const DE::InvalidExpressionReference& e) { return A().then(u(e.node_id)); }
A args_of(const DE::UnsupportedSchemaVersion& e) {
  return A().with("version", u(e.version)).with("minimum", u(e.minimum)).with("maximum", u(e.maximum));
}
A args_of(const DE::UnspecifiedVariant& e) {
  return A().with("enum_name", e.enum_name).with("message_name", e.message_name);
}
A args_of(const DE::MissingField& e) {
  return A().with("expected_field_name", e.expected_field_name).with("message_name", e.message_name);
}
A args_of(const DE::InvalidVariant& e) {
  return A().with("enum_type", e.enum_type).with("variant", e.variant).with("expected", e.expected);
}
A args_of(const DE::InvalidAxisExpression& e) { return A().with("actual", e.actual); }
// Fallback for alternatives without an overload above, which yields no arguments. A non-template
// overload wins over this template on an equal match, so an alternative that gains a field still
// compiles here but its value stays out of the message until it gets an overload.
template <class Empty>
A args_of(const Empty&) {
  return {};
}

template <class P>
const auto& wrapped(const P& ptr) {
  // The check must precede the dereference, since dereferencing a null pointer is undefined
  // behaviour.
  if (!ptr) support::throw_internal_error("a serialization error wraps no error");
  return *ptr;
}

}  // namespace

// Alternatives that wrap another layer's error return that error's own message; the others combine
// the code from `protobuf_error_code` with `args_of`. Both functions must single out the same four
// wrappers, or text and code would disagree.
std::string decode_error_message(const DecodeError& error) {
  return std::visit(
      [&](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // `if constexpr` is required because only the wrappers have an `error` member to read;
        // discarded branches are not instantiated.
        if constexpr (std::is_same_v<V, DE::ModelError>) return model_error_message(wrapped(v.error));
        else if constexpr (std::is_same_v<V, DE::NamespaceError>) return namespace_error_message(wrapped(v.error));
        else if constexpr (std::is_same_v<V, DE::TypeError>) return type_error_message(wrapped(v.error));
        else if constexpr (std::is_same_v<V, DE::ConversionError>) return ast::conversion_error_message(wrapped(v.error));
        else return catalogue_message(protobuf_error_code(error), args_of(v));
      },
      error.value);
}

// An unwrapped error takes its number from its position in the variant: the alternative at index 3
// becomes PE 3. Reordering or inserting alternatives in `DecodeError` therefore renumbers the
// codes after that point.
DiagnosticCode protobuf_error_code(const DecodeError& error) {
  return std::visit(
      [&](const auto& v) -> DiagnosticCode {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, DE::ModelError>) return model_error_code(wrapped(v.error));
        else if constexpr (std::is_same_v<V, DE::NamespaceError>) return namespace_error_code(wrapped(v.error));
        else if constexpr (std::is_same_v<V, DE::TypeError>) return typing_error_code(wrapped(v.error));
        else if constexpr (std::is_same_v<V, DE::ConversionError>) return conversion_error_code(wrapped(v.error));
        else return error_code("PE", static_cast<std::uint32_t>(error.value.index()));
      },
      error.value);
}

// Goes through the code, so a wrapped error is judged by its own layer's code and not by a PE one.
bool protobuf_error_is_internal(const DecodeError& error) { return is_internal(protobuf_error_code(error)); }

std::string encode_error_message(const EncodeError& error) {
  A args;
  if (const auto* e = std::get_if<EncodeError::SerializationUnsupported>(&error.value)) {
    // A null `construct` is replaced by empty text before it reaches the arguments.
    args.then(e->construct != nullptr ? e->construct : "");
  } else if (const auto* e = std::get_if<EncodeError::InsufficientBufferCapacity>(&error.value)) {
    // The whole sentence is one argument: required 16 and remaining 10 end it with "(required: 16,
    // remaining: 10)".
    args.then("failed to encode Protobuf message; insufficient buffer capacity (required: " +
              u(e->required) + ", remaining: " + u(e->remaining) + ")");
  }
  return catalogue_message(encode_error_code(error), args);
}

// Encoding codes start at 100 to stay apart from the decoding codes, which count from 0 under the
// same prefix: index 1 gives PE 101. The order of alternatives matters here too.
DiagnosticCode encode_error_code(const EncodeError& error) {
  return error_code("PE", 100 + static_cast<std::uint32_t>(error.value.index()));
}

bool encode_error_is_internal(const EncodeError& error) { return is_internal(encode_error_code(error)); }

}  // namespace bq::diag
