// Walks the alternatives of an error category, each default-constructed, and names them as
// declared, so that tests key their cases by variant names instead of positions.
#pragma once

#include <cxxabi.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/records/carried.h"

namespace bq::diagnostics::testing {

template <class T>
struct CarriedRecord {};
template <class R>
struct CarriedRecord<Carried<R>> {
  using type = R;
};

// The record an alternative carries (in `error`, `item` or `frame`), when it can be built empty.
template <class A>
concept CarriesEmptyRecord = requires {
  typename CarriedRecord<decltype(A::error)>::type;
}
&&std::is_default_constructible_v<typename CarriedRecord<decltype(A::error)>::type>;
template <class A>
concept CarriesEmptyItem = requires {
  typename CarriedRecord<decltype(A::item)>::type;
}
&&std::is_default_constructible_v<typename CarriedRecord<decltype(A::item)>::type>;
template <class A>
concept CarriesEmptyFrame = requires {
  typename CarriedRecord<decltype(A::frame)>::type;
}
&&std::is_default_constructible_v<typename CarriedRecord<decltype(A::frame)>::type>;

// Calls `visit(error)` once per alternative of the category that can be built empty: every own
// alternative, and each carrying one around an empty carried record (not one that carries a
// conversion error, which has no empty value).
template <class Error, class Visit>
void for_each_variant(Visit&& visit) {
  using V = decltype(std::declval<Error&>().value);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using A = std::variant_alternative_t<I, V>;
          if constexpr (std::is_default_constructible_v<A>) {
            visit(Error{V(std::in_place_index<I>)});
          } else if constexpr (CarriesEmptyRecord<A>) {
            visit(Error{V(A{typename CarriedRecord<decltype(A::error)>::type{}})});
          } else if constexpr (CarriesEmptyItem<A>) {
            visit(Error{V(A{typename CarriedRecord<decltype(A::item)>::type{}})});
          } else if constexpr (CarriesEmptyFrame<A>) {
            visit(Error{V(A{typename CarriedRecord<decltype(A::frame)>::type{}})});
          }
        }(),
        ...);
  }
  (std::make_index_sequence<std::variant_size_v<V>>{});
}

// The last component of a type's qualified name: "TypeMismatch" for
// bq::diagnostics::TypeErrorMessage::TypeMismatch.
inline std::string declared_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> full(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 ? full.get() : type.name();
  return name.substr(name.rfind("::") + 2);
}

template <class Category>
std::string category_name() {
  return declared_name(typeid(Category));
}

// The name of the alternative the error holds.
template <class Error>
std::string variant_name(const Error& error) {
  return std::visit([](const auto& v) { return declared_name(typeid(v)); }, error.value);
}

// Whether the error holds an alternative with a catalogue row of its own (one that carries no
// other error).
template <class Error>
bool holds_own_alternative(const Error& error) {
  return std::visit([](const auto& v) { return OwnAlternative<std::decay_t<decltype(v)>>; },
                    error.value);
}

}  // namespace bq::diagnostics::testing
