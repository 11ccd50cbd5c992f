// Process-wide string interner: each distinct text gets a 32-bit symbol, numbered in the
// order texts are first interned. Texts are never freed, so a resolved view stays valid.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace bq::support {

class Symbol {
 public:
  constexpr Symbol() = default;
  static Symbol intern(std::string_view text);
  // The symbol of a text already interned, or an invalid symbol (no interning happens).
  static Symbol find(std::string_view text);
  static constexpr Symbol from_index(std::uint32_t index) { return Symbol(index); }

  std::string_view text() const;
  constexpr std::uint32_t index() const { return index_; }
  constexpr bool valid() const { return index_ != kInvalid; }

  friend constexpr bool operator==(Symbol, Symbol) = default;
  // Orders by first-intern order, not by text.
  friend constexpr auto operator<=>(Symbol, Symbol) = default;

 private:
  static constexpr std::uint32_t kInvalid = 0xffffffffu;
  constexpr explicit Symbol(std::uint32_t index) : index_(index) {}
  std::uint32_t index_ = kInvalid;
};

}  // namespace bq::support

template <>
struct std::hash<bq::support::Symbol> {
  std::size_t operator()(bq::support::Symbol s) const noexcept { return s.index(); }
};
