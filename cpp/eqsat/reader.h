#pragma once
// Reader of the s-expression command language.

#include <expected>
#include <string_view>
#include <vector>

#include "eqsat/error.h"
#include "eqsat/program.h"

namespace eqsat {

std::expected<std::vector<Command>, Error> parse_program(std::string_view text);
std::expected<Expr, Error> parse_expr(std::string_view text);

}  // namespace eqsat
