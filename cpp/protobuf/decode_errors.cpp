/*
 * Wraps what the type checker, the model, the namespace and value conversion refuse in a
 * DecodeError, holding each message through a shared pointer to const, so copies of the error
 * share one message.
 */
#include "protobuf/decode_errors.h"

#include <memory>
#include <variant>

namespace bq::protobuf {

DecodeError from_typing_error(diagnostics::TypingError error) {
  return DecodeError{DecodeError::TypeError{
      std::shared_ptr<const diagnostics::TypeErrorMessage>(std::move(error.error))}};
}

DecodeError from_model_error(diagnostics::ModelError error) {
  return DecodeError{DecodeError::ModelError{
      std::shared_ptr<const diagnostics::ModelErrorMessage>(std::move(error.error))}};
}

DecodeError from_namespace_refusal(diagnostics::ModelError error) {
  using ME = diagnostics::ModelErrorMessage;
  // Only the inner namespace message is carried on, without the model error around it; other
  // refusals pass whole to from_model_error.
  if (auto* refusal = std::get_if<ME::Namespace>(&error.error->value)) {
    return DecodeError{DecodeError::NamespaceError{
        std::make_shared<const diagnostics::NamespaceErrorMessage>(std::move(refusal->error))}};
  }
  return from_model_error(std::move(error));
}

DecodeError from_conversion_error(ast::ConversionError error) {
  return DecodeError{
      DecodeError::ConversionError{std::make_shared<const ast::ConversionError>(std::move(error))}};
}

}  // namespace bq::protobuf
