// "Class.member" as a compile-time constant, for the signatures of methods that several
// classes share: binding errors name the method as its signature does.
#pragma once

#include <array>
#include <cstddef>

namespace bq::python {

namespace detail {
constexpr std::size_t text_length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}
}  // namespace detail

template <const char* Class, const char* Member>
struct QualifiedName {
  static constexpr std::size_t kClassLength = detail::text_length(Class);
  static constexpr std::size_t kMemberLength = detail::text_length(Member);
  static constexpr std::array<char, kClassLength + kMemberLength + 2> kText = [] {
    std::array<char, kClassLength + kMemberLength + 2> out{};
    for (std::size_t i = 0; i < kClassLength; ++i) out[i] = Class[i];
    out[kClassLength] = '.';
    for (std::size_t i = 0; i < kMemberLength; ++i) out[kClassLength + 1 + i] = Member[i];
    return out;
  }();
  static constexpr const char* value = kText.data();
};

}  // namespace bq::python
