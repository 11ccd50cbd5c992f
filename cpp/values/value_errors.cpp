#include "values/value_errors.h"

#include "values/value_debug.h"

namespace bq::values {

diagnostics::ValueText value_text(const Value& v) {
  return {support::debug_string(v), support::debug_string_alternate(v)};
}

EvalError invalid_application_error(const Value& head, ast::SrcSpan loc) {
  return eval_error({diagnostics::CompilerErrorMessage::InvalidApplication{value_text(head), loc}});
}

EvalError invalid_dict_key_error(const Value& key) {
  return eval_error({diagnostics::CompilerErrorMessage::InvalidDictKey{value_text(key)}});
}

std::vector<diagnostics::ValueText> subscript_value_texts(std::span<const Value> subscripts) {
  std::vector<diagnostics::ValueText> texts;
  texts.reserve(subscripts.size());
  for (const Value& s : subscripts) texts.push_back(value_text(s));
  return texts;
}

}  // namespace bq::values
