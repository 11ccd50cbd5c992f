#pragma once
// S-expressions of the command language as the lexer reads them, with their line numbers.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "eqsat/error.h"

namespace eqsat {

struct Sexp {
  enum class Kind : uint8_t { List, Symbol, String, Int, Float };
  Kind kind = Kind::List;
  std::string text;  // symbol or string contents
  int64_t int_value = 0;
  double float_value = 0;
  std::vector<Sexp> items;
  int line = 0;

  bool is_symbol(std::string_view s) const { return kind == Kind::Symbol && text == s; }
  bool is_list() const { return kind == Kind::List; }
};

Error parse_error(int line, const std::string& message);

// Reads every item of a text; lists nest at most 3000 deep.
std::expected<std::vector<Sexp>, Error> read_sexps(std::string_view text);

}  // namespace eqsat
