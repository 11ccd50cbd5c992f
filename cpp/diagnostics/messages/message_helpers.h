// Small helpers shared by the files that turn error values and call-stack items into texts,
// codes and classes. Included by those .cpp files only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "ast/src_span.h"
#include "diagnostics/catalogue/catalogue_message.h"
#include "diagnostics/catalogue/error_identity.h"

namespace bq::diagnostics {

// The values an alternative fills its message template with.
using Args = TemplateArgs;

// An unsigned number in decimal.
inline std::string decimal(std::uint64_t n) { return std::to_string(n); }

// The text in backticks.
inline std::string ticked(const std::string& text) { return "`" + text + "`"; }

// The texts of `items`, each made by `text`, joined by `separator`.
template <class T, class Text>
std::string joined(const std::vector<T>& items, Text text, std::string_view separator = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += text(items[i]);
  }
  return out;
}

inline std::string joined(const std::vector<std::string>& items,
                          std::string_view separator = ", ") {
  return joined(
      items, [](const std::string& s) -> const std::string& { return s; }, separator);
}

// The span of a shared located value, none for a missing one.
template <class Ref>
ast::SrcSpan span_of(const Ref& ref) {
  return ref ? ref->src_span : ast::SrcSpan::none();
}

// The code of an error: an own alternative's, else what `carried_code` gives for the
// alternative that carries another error.
template <class Category, class CarriedCode>
DiagnosticCode code_of(const Category& error, CarriedCode carried_code) {
  return std::visit(
      [&](const auto& v) -> DiagnosticCode {
        using V = std::decay_t<decltype(v)>;
        if constexpr (OwnAlternative<V>) {
          return own_code<Category, V>();
        } else {
          return carried_code(v);
        }
      },
      error.value);
}

// The message: an own alternative's catalogue template filled by `args_of`, else what
// `carried_message` gives for the alternative that carries another error.
template <class Category, class ArgsOf, class CarriedMessage>
std::string message_of(const Category& error, ArgsOf args_of, CarriedMessage carried_message) {
  return std::visit(
      [&](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (OwnAlternative<V>) {
          return catalogue_message(own_code<Category, V>(), args_of(v));
        } else {
          return carried_message(v);
        }
      },
      error.value);
}

// The class: the one an alternative declares (or an own alternative's category), else what
// `carried_class` gives for the alternative that carries another error.
template <class Category, class CarriedClass>
PyExceptionKind class_of(const Category& error, CarriedClass carried_class) {
  return std::visit(
      [&](const auto& v) -> PyExceptionKind {
        using V = std::decay_t<decltype(v)>;
        if constexpr (OwnAlternative<V> || requires { V::raised_as; }) {
          return declared_class<Category, V>();
        } else {
          return carried_class(v);
        }
      },
      error.value);
}

// The code of an error whose alternatives all have catalogue rows of their own.
template <class Category>
DiagnosticCode own_code_of(const Category& error) {
  return std::visit([](const auto& v) { return own_code<Category, std::decay_t<decltype(v)>>(); },
                    error.value);
}

// The message of an error whose alternatives all have catalogue rows of their own: the row's
// template filled with what `args_of` makes of the alternative.
template <class Category, class ArgsOf>
std::string own_message_of(const Category& error, ArgsOf args_of) {
  return catalogue_message(own_code_of(error), std::visit(args_of, error.value));
}

// The class of an error whose alternatives all declare theirs or take their category's.
template <class Category>
PyExceptionKind declared_class_of(const Category& error) {
  return std::visit(
      [](const auto& v) { return declared_class<Category, std::decay_t<decltype(v)>>(); },
      error.value);
}

}  // namespace bq::diagnostics
