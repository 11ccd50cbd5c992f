// Process-wide string interner: each distinct text gets a 32-bit symbol, numbered in the
// order texts are first interned. Texts are never freed, so a resolved view stays valid; the
// exception are leased symbols (below), made up by the caller to be fresh, which are freed and
// their numbers reused once nothing leases them any more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace bq::support {

class SymbolLease;

class Symbol {
 public:
  constexpr Symbol() = default;
  static Symbol intern(std::string_view text);
  // intern of each text in order, into `out` (as long), the table locked once for all: a list
  // of 10^6 labels is read in chunks of a few thousand.
  static void intern_all(std::span<const std::string_view> texts, std::span<Symbol> out);
  // The symbol of a text already interned, or an invalid symbol (no interning happens).
  static Symbol find(std::string_view text);
  static constexpr Symbol from_index(std::uint32_t index) { return Symbol(index); }
  // A symbol for a text the caller made up to be fresh (a lambda parameter's name with a
  // random suffix, made for every lambda built, millions of times in a long session). It lives
  // as long as a lease of it does: then its text is freed and its number reused, so whatever
  // keeps the symbol must keep a lease too. None when the text is interned already (the caller
  // draws another). Interning the same text with `intern` makes it permanent.
  static std::optional<SymbolLease> intern_leased(std::string_view text);

  std::string_view text() const;
  constexpr std::uint32_t index() const { return index_; }
  constexpr bool valid() const { return index_ != kInvalid; }

  friend constexpr bool operator==(Symbol, Symbol) = default;
  // Orders by first-intern order, not by text (a reused number orders as its first user).
  friend constexpr auto operator<=>(Symbol, Symbol) = default;

 private:
  static constexpr std::uint32_t kInvalid = 0xffffffffu;
  constexpr explicit Symbol(std::uint32_t index) : index_(index) {}
  std::uint32_t index_ = kInvalid;
};

// A share of a leased symbol's life; copies share it. Leases take no part in the comparisons
// of what holds them.
class SymbolLease {
 public:
  SymbolLease() = default;
  Symbol symbol() const;
  explicit operator bool() const { return entry_ != nullptr; }
  friend bool operator==(const SymbolLease&, const SymbolLease&) { return true; }

  struct Entry;

 private:
  friend class Symbol;
  explicit SymbolLease(std::shared_ptr<const Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<const Entry> entry_;
};

}  // namespace bq::support

template <>
struct std::hash<bq::support::Symbol> {
  std::size_t operator()(bq::support::Symbol s) const noexcept { return s.index(); }
};
