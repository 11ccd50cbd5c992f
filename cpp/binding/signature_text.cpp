/*
 * Writes a signature as text in one left-to-right pass: receiver, positional parameters, star,
 * keyword-only parameters, dropped keywords. The pieces share one string that starts as "(", and
 * its length tells each piece whether a separator is due.
 */
#include "binding/signature_text.h"

#include <cstring>

namespace bq::binding {
namespace {

void append_parameter(std::string& text, const Parameter& parameter) {
  // A length of 1 means only "(" is there, so the first entry gets no comma; "($self" is longer
  // and gets one.
  if (text.size() > 1) text += ", ";
  text += parameter.name;
  if (parameter.requirement == kOptional) {
    text += '=';
    text += parameter.default_text;
  }
}

}  // namespace

std::string text_signature(const Signature& signature, bool with_self) {
  std::string text = "(";
  if (with_self) text += "$self";
  const std::size_t positional = signature.positional_count();
  const std::size_t positional_only = signature.positional_only_count();
  for (std::size_t i = 0; i < positional; ++i) {
    append_parameter(text, *signature.parameters[i]);
    // A count of zero never equals `i + 1`, so no slash is written then.
    if (i + 1 == positional_only) text += ", /";
  }
  // Keyword-only parameters need a star before them even without varargs: `count` positional and
  // `flag` keyword-only give "(count, *, flag)".
  if (signature.variadic() || positional < signature.parameters.size()) {
    if (text.size() > 1) text += ", ";
    text += '*';
    if (signature.variadic()) text += signature.varargs;
  }
  for (std::size_t i = positional; i < signature.parameters.size(); ++i) {
    append_parameter(text, *signature.parameters[i]);
  }
  if (signature.dropped_keywords != nullptr) {
    if (text.size() > 1) text += ", ";
    text += "**";
    text += signature.dropped_keywords;
  }
  text += ')';
  return text;
}

std::string signature_docstring(const char* name, const Signature& signature, bool with_self,
                                const char* doc) {
  std::string text = name;
  text += text_signature(signature, with_self);
  text += "\n--\n\n";
  if (doc != nullptr) text += doc;
  return text;
}

const char* member_name(const Signature& signature) {
  // The result points into `function_name`, so it lives only as long as that text.
  const char* last_dot = std::strrchr(signature.function_name, '.');
  return last_dot != nullptr ? last_dot + 1 : signature.function_name;
}

}  // namespace bq::binding
